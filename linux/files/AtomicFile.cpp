#include "linux/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace atomicfile {

std::string Apply(std::string_view text, const std::vector<Change>& changes) {
    std::string out;
    uint64_t from = 0;
    for (const Change& change : changes) {
        out.append(text.substr(from, change.from - from));
        out += change.text;
        from = change.from + change.length;
    }
    out.append(text.substr(from));
    return out;
}

namespace {

// A file descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) close(m_fd);
    }
    int get() const { return m_fd; }
    void reset(int fd) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

std::string Reason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Up to size bytes at offset; fewer only at the end of the file. -1 on an error.
ssize_t ReadAt(int fd, char* data, size_t size, uint64_t offset) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

constexpr size_t BufferSize = 1 << 20;

// Writes through a fixed buffer.
class Output {
public:
    explicit Output(int fd) : m_fd(fd), m_buffer(new char[BufferSize]) {}
    bool Put(std::string_view data) {
        if (m_used + data.size() > BufferSize && !Flush()) return false;
        if (data.size() > BufferSize) return WriteAll(m_fd, data.data(), data.size());
        std::memcpy(m_buffer.get() + m_used, data.data(), data.size());
        m_used += data.size();
        return true;
    }
    bool Flush() {
        const bool ok = WriteAll(m_fd, m_buffer.get(), m_used);
        m_used = 0;
        return ok;
    }
    int Fd() const { return m_fd; }

private:
    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
};

// Copies in to out with the editor's changes (none without an editor), which are kept for the
// check: the editor reads the file's lines first (with only, those that begin in its stretches),
// then the file is copied with its changes. Each pass reads the file once in blocks: the time goes
// with the file's size and the memory with the buffers and the changes, however long a line is.
bool CopyLines(int in, Output& out, LineEditor* editor, const std::vector<inputfile::Stretch>* only,
               std::vector<Change>& changes, std::string& error) {
    if (editor) {
        struct stat st {};
        if (fstat(in, &st) != 0) {
            error = Reason("read error");
            return false;
        }
        const std::vector<inputfile::Stretch> whole = {{0, static_cast<uint64_t>(st.st_size)}};
        for (const inputfile::Stretch& stretch : only ? *only : whole) {
            inputfile::Lines lines(in, stretch.from);
            while (lines.Next() && lines.Start() < stretch.to)
                editor->Line(lines, changes);
            if (!lines.Error().empty()) {
                error = "read error: " + lines.Error();
                return false;
            }
        }
        editor->End(static_cast<uint64_t>(st.st_size), changes);
    }
    const std::unique_ptr<char[]> buffer(new char[BufferSize]);
    uint64_t offset = 0; // in the old file
    // The kernel copies unchanged stretches where the file system allows, without them passing
    // through this program; where it does not, they go through the buffer.
    bool kernel = true;
    const auto KernelCopy = [&](uint64_t to) {
        if (!kernel || offset >= to) return;
        if (!out.Flush()) return; // said by the write that follows
        while (offset < to) {
            loff_t from = static_cast<loff_t>(offset);
            const ssize_t n = copy_file_range(in, &from, out.Fd(), nullptr, to - offset, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) { // not here (another file system, an old kernel), or the file shrank
                kernel = false;
                return;
            }
            offset += static_cast<uint64_t>(n);
        }
    };
    // The old file's bytes from offset up to to, or up to its end.
    const auto CopyTo = [&](uint64_t to, bool end) {
        struct stat st {};
        if (end && fstat(in, &st) == 0) KernelCopy(static_cast<uint64_t>(st.st_size));
        if (!end) KernelCopy(to);
        while (end || offset < to) {
            const size_t want = end ? BufferSize : std::min<uint64_t>(BufferSize, to - offset);
            const ssize_t got = ReadAt(in, buffer.get(), want, offset);
            if (got < 0) {
                error = Reason("read error");
                return false;
            }
            if (got == 0 && end) return true;
            if (got == 0) {
                error = "read error: the file grew shorter while it was read";
                return false;
            }
            if (!out.Put(std::string_view(buffer.get(), static_cast<size_t>(got)))) {
                error = Reason("cannot write the new file");
                return false;
            }
            offset += static_cast<uint64_t>(got);
        }
        return true;
    };
    for (const Change& change : changes) {
        if (!CopyTo(change.from, false)) return false;
        if (!out.Put(change.text)) {
            error = Reason("cannot write the new file");
            return false;
        }
        offset = change.from + change.length;
    }
    if (!CopyTo(0, true)) return false;
    if (!out.Flush()) {
        error = Reason("cannot write the new file");
        return false;
    }
    return true;
}

// Whether the file written (fd) is the old one (old) with the changes, byte for byte.
bool SameAsChanged(int old, int fd, const std::vector<Change>& changes, std::string& error) {
    const std::unique_ptr<char[]> a(new char[BufferSize]), b(new char[BufferSize]);
    uint64_t from = 0, to = 0; // offsets in the old file and the new one
    // Compares length bytes of the old file at from (or of text, when given) with the new one.
    const auto Same = [&](uint64_t length, const std::string* text) {
        while (length > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(length, BufferSize));
            const ssize_t got = ReadAt(fd, b.get(), n, to);
            if (got != static_cast<ssize_t>(n)) return false;
            if (text) {
                if (std::memcmp(b.get(), text->data() + (text->size() - length), n) != 0)
                    return false;
            } else {
                if (ReadAt(old, a.get(), n, from) != static_cast<ssize_t>(n) ||
                    std::memcmp(a.get(), b.get(), n) != 0)
                    return false;
                from += n;
            }
            to += n;
            length -= n;
        }
        return true;
    };
    struct stat st {};
    bool same = fstat(old, &st) == 0;
    for (const Change& change : changes) {
        if (!same) break;
        same = Same(change.from - from, nullptr) && Same(change.text.size(), &change.text);
        from += change.length;
    }
    same = same && Same(static_cast<uint64_t>(st.st_size) - from, nullptr) &&
           ReadAt(fd, b.get(), 1, to) == 0;
    if (!same) error = "the new file did not read back as written";
    return same;
}

FileId IdOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Takes the lock of the folder open as fd, waiting up to wait for another holder to let it go
// (polled: flock itself would wait for ever). false with errno EWOULDBLOCK when it is still held.
bool LockWithin(int fd, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause(5);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= left.zero()) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

// A wait for people: "10 s", "250 ms".
std::string WaitText(std::chrono::milliseconds wait) {
    return wait.count() % 1000 == 0 ? std::to_string(wait.count() / 1000) + " s"
                                    : std::to_string(wait.count()) + " ms";
}

// Why the lock of dir was not taken within wait, after LockWithin.
std::string LockFailure(const std::string& dir, std::chrono::milliseconds wait) {
    return errno == EWOULDBLOCK ? "another program holds the lock of " + dir + " (waited " +
                                      WaitText(wait) + " for it)"
                                : Reason(dir);
}

// The old file and its folder, locked against other writers, and the new file written beside
// it. A new file that was named and not put in place goes when this does.
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile() {
        if (m_named) unlinkat(m_folder.get(), m_newName.c_str(), 0);
    }

    // The file name in the folder dir: the folder locked (waiting up to wait for another
    // writer), a new file left by a run that was killed removed, the old file opened.
    // With held, the folder's lock is the caller's already.
    bool Open(const std::string& dir, const std::string& name, std::chrono::milliseconds wait,
              std::string& error, const Lock* held = nullptr) {
        m_dir = dir;
        m_name = name;
        m_newName = name + NewSuffix;
        // The held lock's own open folder: locking it again is no wait.
        m_folder.reset(held && held->Dir() == dir
                           ? fcntl(held->Folder(), F_DUPFD_CLOEXEC, 0)
                           : open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (m_folder.get() < 0) {
            error = Reason(dir);
            return false;
        }
        if (!LockWithin(m_folder.get(), wait)) {
            error = LockFailure(dir, wait);
            return false;
        }
        unlinkat(m_folder.get(), m_newName.c_str(), 0);
        // Without blocking, a regular file only: a FIFO in its place is refused, not waited on.
        int old = -1;
        uint64_t size = 0;
        std::string why;
        if (inputfile::OpenAt(m_folder.get(), name, old, size, why) != inputfile::Status::Read) {
            error = Path() + ": " + (why.empty() ? std::strerror(ENOENT) : why);
            return false;
        }
        m_old.reset(old);
        if (fstat(m_old.get(), &m_stat) != 0) {
            error = Reason(Path());
            return false;
        }
        return true;
    }

    std::string Path() const { return m_dir + "/" + m_name; }
    FileId OldId() const { return IdOf(m_stat); }

    // The new file: the old one's bytes with the editor's changes, with its mode (and owner and
    // group where this user may give them), flushed, read back and compared.
    bool Write(LineEditor* editor, std::string& error,
               const std::vector<inputfile::Stretch>* only = nullptr) {
        // Unnamed until it is complete, where the file system allows: a run killed before then
        // leaves nothing behind.
        m_fd.reset(openat(m_folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (m_fd.get() < 0 && errno != EACCES && errno != EROFS && errno != ENOSPC &&
            errno != EDQUOT) {
            m_fd.reset(openat(m_folder.get(), m_newName.c_str(),
                              O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
            m_named = m_fd.get() >= 0;
        }
        if (m_fd.get() < 0) {
            error = Reason("cannot write in " + m_dir);
            return false;
        }
        if (fchown(m_fd.get(), m_stat.st_uid, m_stat.st_gid) != 0)
            (void)fchown(m_fd.get(), -1, m_stat.st_gid);
        if (fchmod(m_fd.get(), m_stat.st_mode & 07777) != 0) {
            error = Reason("cannot write the new file");
            return false;
        }
        std::vector<Change> changes;
        Output out(m_fd.get());
        if (!CopyLines(m_old.get(), out, editor, only, changes, error)) return false;
        // The read-back compares what the page cache holds, which the flush writes out: the two
        // go side by side.
        int flushed = -1, flushError = 0;
        const auto Flush = [&] {
            flushed = fsync(m_fd.get());
            flushError = errno;
        };
        std::thread flusher;
        try {
            flusher = std::thread(Flush);
        } catch (const std::system_error&) {
            Flush(); // no thread to be had: one after the other
        }
        const bool same = SameAsChanged(m_old.get(), m_fd.get(), changes, error);
        // A file replaced has its pages freed when it goes, which takes a while for a large one:
        // freed here, they go while the flush waits for the disk. Should the new file not be put
        // in place after all, the old one is only read from the disk again.
        if (editor && same) posix_fadvise(m_old.get(), 0, 0, POSIX_FADV_DONTNEED);
        if (flusher.joinable()) flusher.join();
        if (flushed != 0) {
            errno = flushError;
            error = Reason("cannot write the new file");
            return false;
        }
        return same;
    }

    // Renames the new file over the old one.
    bool ReplaceOld(std::string& error) {
        if (!m_named) {
            if (linkat(AT_FDCWD, Self().c_str(), m_folder.get(), m_newName.c_str(),
                       AT_SYMLINK_FOLLOW) != 0) {
                error = Reason("cannot write in " + m_dir);
                return false;
            }
            m_named = true;
        }
        if (renameat(m_folder.get(), m_newName.c_str(), m_folder.get(), m_name.c_str()) != 0) {
            error = Reason("cannot replace " + Path());
            return false;
        }
        m_named = false;
        return true;
    }

    // Gives the new file the name, when no file has it; false with errno EEXIST when one has.
    bool LinkAs(const std::string& name) {
        return m_named
                   ? linkat(m_folder.get(), m_newName.c_str(), m_folder.get(), name.c_str(), 0) == 0
                   : linkat(AT_FDCWD, Self().c_str(), m_folder.get(), name.c_str(),
                            AT_SYMLINK_FOLLOW) == 0;
    }

    bool FlushFolder(std::string& error) {
        if (fsync(m_folder.get()) == 0) return true;
        error = Reason("the folder " + m_dir + " was not flushed");
        return false;
    }

private:
    std::string Self() const { return "/proc/self/fd/" + std::to_string(m_fd.get()); }

    std::string m_dir, m_name, m_newName;
    Fd m_folder, m_old, m_fd;
    struct stat m_stat {};
    bool m_named = false; // the new file has m_newName
};

} // namespace

bool Identify(const std::string& path, FileId& id, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    id = IdOf(st);
    return true;
}

namespace {

// The file at path with its links followed, and its folder; false with the reason in error.
bool Resolve(const std::string& path, std::string& real, std::string& dir, std::string& error) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = Reason(path);
        return false;
    }
    real = resolved;
    std::free(resolved);
    const size_t slash = real.rfind('/');
    dir = slash ? real.substr(0, slash) : "/";
    return true;
}

} // namespace

Lock::~Lock() {
    if (m_fd >= 0) close(m_fd);
}

bool Lock::Take(const std::string& path, std::chrono::milliseconds wait, std::string& error) {
    std::string real;
    if (!Resolve(path, real, m_dir, error)) return false;
    m_fd = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        error = Reason(m_dir);
        return false;
    }
    if (LockWithin(m_fd, wait)) return true;
    error = LockFailure(m_dir, wait);
    close(m_fd);
    m_fd = -1;
    return false;
}

Written Replace(const std::string& path, const FileId& expected, LineEditor& editor,
                const std::function<std::string()>& ready, std::string& error,
                std::chrono::milliseconds lockWait, const Lock* held,
                const std::vector<inputfile::Stretch>* only) {
    std::string real, dir;
    if (!Resolve(path, real, dir, error)) return Written::Failed;
    NewFile file;
    if (!file.Open(dir, real.substr(real.rfind('/') + 1), lockWait, error, held))
        return Written::Failed;
    if (!(file.OldId() == expected)) {
        error = real + " changed since it was read";
        return Written::Changed;
    }
    if (!file.Write(&editor, error, only)) return Written::Failed;
    // The last checks, as late as can be: the caller's, then the old file's identity.
    if (const std::string stop = ready ? ready() : ""; !stop.empty()) {
        error = stop;
        return Written::Failed;
    }
    FileId now;
    if (!Identify(real, now, error)) return Written::Failed;
    if (!(now == expected)) {
        error = real + " changed while it was written";
        return Written::Changed;
    }
    if (!file.ReplaceOld(error) || !file.FlushFolder(error)) return Written::Failed;
    return Written::Done;
}

std::string Copy(const std::string& path, const std::function<std::string(int)>& name,
                 std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash ? path.substr(0, slash) : "/";
    NewFile file;
    if (!file.Open(dir, path.substr(slash + 1), LockWait, error) || !file.Write(nullptr, error))
        return "";
    for (int n = 1;; ++n) {
        const std::string copy = name(n);
        if (file.LinkAs(copy)) return file.FlushFolder(error) ? dir + "/" + copy : "";
        if (errno != EEXIST) {
            error = Reason(dir + "/" + copy);
            return "";
        }
    }
}

} // namespace atomicfile
