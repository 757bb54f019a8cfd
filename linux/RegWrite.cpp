// The registry writer. What it writes follows Wine's server/registry.c: save_subkeys writes a key
// as "[path] SECONDS" and "#time=TICKS" (the key's last change: set_value touches the key it
// changes and no other), dump_value a REG_DWORD as "dword:%08x"; load_keys takes a line that
// starts (after blanks) with '[' for a key, '"' or '@' for a value and '#' for an option, and
// reads a hex value on over the lines that end in a backslash.

#include "linux/RegWrite.h"

#include "linux/RegFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace regwrite {

namespace {

constexpr uint64_t TicksPerSecond = 10000000;
// From 1601-01-01 to 1970-01-01 in ticks, as Wine counts it.
constexpr uint64_t Ticks1601To1970 = 86400ULL * (369 * 365 + 89) * TicksPerSecond;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

size_t FirstNonBlank(std::string_view text, size_t at = 0) {
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return at;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// A value line as the loader reads it: its name and where its data begins, after the '='.
struct ParsedValue {
    std::string name;
    size_t nameEnd = 0; // just past the name's closing quote (or the '@')
    size_t data = 0;
};

bool ParseValueLine(std::string_view body, size_t first, ParsedValue& value) {
    size_t at = first + 1;
    value.name.clear();
    if (body[first] == '"' && !regfile::ReadEscaped(body, at, '"', value.name)) return false;
    value.nameEnd = at;
    at = FirstNonBlank(body, at);
    if (at >= body.size() || body[at] != '=') return false;
    value.data = FirstNonBlank(body, at + 1);
    return true;
}

std::string Hex(uint64_t number, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(number));
    return text;
}

} // namespace

uint64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * TicksPerSecond +
           static_cast<uint64_t>(now.tv_nsec) / 100 + Ticks1601To1970;
}

Editor::Editor(std::vector<Target> targets, uint64_t stamp)
    : m_targets(std::move(targets)), m_found(m_targets.size()), m_placed(m_targets.size()) {
    for (Target& target : m_targets) {
        if (target.keyPath.starts_with('\\')) target.keyPath.erase(0, 1);
        std::string written;
        for (char c : target.keyPath)
            (written += c == '\\' ? "\\" : "") += c;
        m_written.push_back(written);
    }
    m_seconds = std::to_string(static_cast<unsigned>((stamp - Ticks1601To1970) / TicksPerSecond));
    // "%x%08x" of the two halves, as Wine prints it.
    m_time = "#time=" + Hex(stamp >> 32, 1) + Hex(stamp & 0xFFFFFFFF, 8);
}

std::string Editor::ValueLine(const std::string& before, uint32_t value) const {
    return before + "=dword:" + Hex(value, 8) + m_eol;
}

std::string Editor::Pending(bool lineEnded) {
    std::string text;
    if (m_needTime) text += m_time + m_eol;
    m_needTime = false;
    if (!m_placed[m_block]) {
        std::string quoted = "\"";
        for (char c : m_targets[m_block].valueName)
            (quoted += c == '\\' || c == '"' ? "\\" : "") += c;
        text += ValueLine(quoted + "\"", m_targets[m_block].value);
        m_placed[m_block] = true;
    }
    return text.empty() || lineEnded ? text : "\n" + text;
}

void Editor::EndBlock(uint64_t at, bool lineEnded, std::vector<Change>& changes) {
    if (m_block < 0) return;
    if (std::string text = Pending(lineEnded); !text.empty()) changes.push_back({at, 0, text});
    m_block = -1;
}

bool Editor::KeyIs(std::string_view body, size_t at, size_t target, size_t& close) const {
    // Told from the raw text as far as it is the path as Wine writes a plain one (each
    // backslash doubled): where it differs outside an escape, the path differs.
    const std::string& raw = m_written[target];
    const std::string_view text = body.substr(at);
    size_t k = 0;
    while (k < raw.size() && k < text.size() && Lower(text[k]) == Lower(raw[k]))
        ++k;
    if (k == raw.size() && k < text.size() && text[k] == ']') {
        close = at + k + 1;
        return true;
    }
    size_t backslashes = 0;
    while (backslashes < k && text[k - 1 - backslashes] == '\\')
        ++backslashes;
    if (backslashes % 2 == 0 && (k == text.size() || text[k] != '\\')) return false;
    std::string path;
    close = at;
    return regfile::ReadEscaped(body, close, ']', path) &&
           SameNoCase(path, m_targets[target].keyPath);
}

void Editor::Line(std::string_view line, uint64_t at, std::vector<Change>& changes) {
    std::string_view body = line;
    if (body.ends_with('\n')) body.remove_suffix(1);
    if (body.ends_with('\r')) body.remove_suffix(1);
    const std::string_view eol = line.substr(body.size());
    m_endsInLine = line.ends_with('\n');
    // A hex value goes on: its lines belong to it whatever they hold.
    if (m_continued) {
        m_continued = regfile::HexGoesOn(body, false);
        if (m_dropping) changes.push_back({at, line.size(), ""});
        return;
    }
    m_dropping = false;
    const size_t first = FirstNonBlank(body);
    const char kind = first < body.size() ? body[first] : '\0';
    // Outside the targets' keys only the first line of a hex value that goes on needs reading,
    // and such a line holds "hex" and a backslash.
    const bool isValueLine = kind == '"' || kind == '@';
    const bool mayGoOn = isValueLine && body.find("hex") != std::string_view::npos &&
                         body.find('\\') != std::string_view::npos;
    ParsedValue value;
    const bool isValue =
        isValueLine && (m_block >= 0 || mayGoOn) && ParseValueLine(body, first, value);
    if (isValue && mayGoOn) m_continued = regfile::HexGoesOn(body.substr(value.data), true);

    if (kind == '[') {
        EndBlock(at, true, changes);
        size_t close = 0;
        for (size_t t = 0; t < m_targets.size(); ++t) {
            if (!KeyIs(body, first + 1, t, close)) continue;
            m_block = static_cast<int>(t);
            m_found[t] = true;
            m_eol = eol.empty() ? "\n" : std::string(eol);
            // The stamp replaces the number after the ']' (or goes in there); the rest stays.
            size_t rest = FirstNonBlank(body, close);
            const size_t digits = rest;
            while (rest < body.size() && body[rest] >= '0' && body[rest] <= '9')
                ++rest;
            if (rest == digits) rest = close;
            changes.push_back({at, line.size(),
                               std::string(body.substr(0, close)) + " " + m_seconds +
                                   std::string(body.substr(rest)) + m_eol});
            m_needTime = true;
            break;
        }
        return;
    }
    if (m_block < 0) return;
    const Target& target = m_targets[m_block];
    const bool isTime = kind == '#' && body.substr(first).starts_with("#time=");
    if (isTime) {
        changes.push_back({at, line.size(), std::string(body.substr(0, first)) + m_time + m_eol});
        m_needTime = false;
        return;
    }
    if (m_needTime) {
        changes.push_back({at, 0, m_time + m_eol});
        m_needTime = false;
    }
    if (kind == '#') return;
    if (isValue && SameNoCase(value.name, target.valueName)) {
        // The name as it was written (Wine keeps the name a value was made with).
        changes.push_back(
            {at, line.size(), ValueLine(std::string(body.substr(0, value.nameEnd)), target.value)});
        m_placed[m_block] = true;
        m_dropping = m_continued;
        return;
    }
    const bool sortsAfter = isValue && regfile::File::NoCase()(target.valueName, value.name);
    // Another value before it in Wine's order: the new one comes later.
    if (isValue && !sortsAfter) return;
    // A value that sorts after it, or the end of the key's values (a blank line, a comment).
    if (!m_placed[m_block]) changes.push_back({at, 0, Pending(true)});
}

void Editor::End(uint64_t size, std::vector<Change>& changes) {
    EndBlock(size, m_endsInLine, changes);
}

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

private:
    int m_fd;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
};

// Copies in to out line by line, with the editor's changes; the changes are kept for the check.
bool Copy(int in, Output& out, Editor& editor, std::vector<Change>& changes, std::string& error) {
    const std::unique_ptr<char[]> buffer(new char[BufferSize]);
    std::string carry; // the start of a line that goes on past the buffer
    uint64_t offset = 0;
    size_t seen = 0;
    const auto Emit = [&](std::string_view line, uint64_t at) {
        editor.Line(line, at, changes);
        bool replaced = false;
        for (; seen < changes.size(); ++seen) {
            const Change& change = changes[seen];
            if (!out.Put(change.text)) return false;
            replaced = replaced || change.length > 0;
        }
        return replaced || out.Put(line);
    };
    for (;;) {
        const ssize_t got = read(in, buffer.get(), BufferSize);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = Reason("read error");
            return false;
        }
        if (got == 0) break;
        const char* at = buffer.get();
        const char* const end = at + got;
        while (const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
            std::string_view line(at, newline + 1 - at);
            const uint64_t start = offset - carry.size();
            if (!carry.empty()) {
                carry.append(line);
                line = carry;
            }
            if (!Emit(line, start)) {
                error = Reason("cannot write the new file");
                return false;
            }
            offset += newline + 1 - at;
            carry.clear();
            at = newline + 1;
        }
        carry.append(at, end);
        offset += end - at;
    }
    bool ok = carry.empty() || Emit(carry, offset - carry.size());
    editor.End(offset, changes);
    for (; ok && seen < changes.size(); ++seen)
        ok = out.Put(changes[seen].text);
    if (!ok || !out.Flush()) {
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

bool IdOf(const struct stat& st, FileId& id) {
    id = {st.st_dev, st.st_ino, st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

} // namespace

bool Identify(const std::string& path, FileId& id, std::string& error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return IdOf(st, id);
}

Written Write(const std::string& path, const std::vector<Target>& targets, uint64_t stamp,
              const FileId& expected, const std::function<std::string()>& beforeRename,
              std::string& error) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = Reason(path);
        return Written::Failed;
    }
    const std::string real = resolved;
    std::free(resolved);
    const size_t slash = real.rfind('/');
    const std::string dir = real.substr(0, slash + 1), name = real.substr(slash + 1);

    const Fd folder(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || flock(folder.get(), LOCK_EX) != 0) {
        error = Reason(dir);
        return Written::Failed;
    }
    // A new file left by a run that was killed before its rename.
    unlinkat(folder.get(), NewFileName, 0);

    const Fd old(openat(folder.get(), name.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    FileId id;
    if (old.get() < 0 || fstat(old.get(), &st) != 0) {
        error = Reason(real);
        return Written::Failed;
    }
    if (IdOf(st, id), !(id == expected)) {
        error = real + " changed since it was read (did a Wine start?)";
        return Written::Changed;
    }
    // Unnamed until it is complete, where the file system allows: a run killed before then
    // leaves nothing behind.
    bool named = false;
    Fd fd(openat(folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.get() < 0 && errno != EACCES && errno != EROFS && errno != ENOSPC && errno != EDQUOT) {
        named = true;
        fd.reset(openat(folder.get(), NewFileName, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
    }
    if (fd.get() < 0) {
        error = Reason("cannot write in " + dir);
        return Written::Failed;
    }
    bool ok = false, changed = false;
    {
        // Its owner and group where this user may give them (root, or a group of its own).
        if (fchown(fd.get(), st.st_uid, st.st_gid) != 0) (void)fchown(fd.get(), -1, st.st_gid);
        Editor editor(targets, stamp);
        std::vector<Change> changes;
        Output out(fd.get());
        if (fchmod(fd.get(), st.st_mode & 07777) != 0) {
            error = Reason("cannot write the new file");
        } else if (Copy(old.get(), out, editor, changes, error)) {
            const auto missing = std::find(editor.Found().begin(), editor.Found().end(), false);
            if (missing != editor.Found().end()) {
                error = "no key " + targets[missing - editor.Found().begin()].keyPath + " in " +
                        real + " (it is not created)";
            } else if (fsync(fd.get()) != 0) {
                error = Reason("cannot write the new file");
            } else if (SameAsChanged(old.get(), fd.get(), changes, error)) {
                ok = true;
            }
        }
    }
    // The last checks, as late as can be: the caller's, then the old file's identity.
    std::string stop;
    if (ok && !(stop = beforeRename ? beforeRename() : "").empty()) {
        error = stop;
        ok = false;
    }
    FileId now;
    if (ok && !Identify(real, now, error)) {
        ok = false;
    } else if (ok && !(now == expected)) {
        error = real + " changed while it was written (did a Wine start?)";
        changed = true;
        ok = false;
    }
    if (ok && !named) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        ok = linkat(AT_FDCWD, self.c_str(), folder.get(), NewFileName, AT_SYMLINK_FOLLOW) == 0;
        if (!ok) error = Reason("cannot write in " + dir);
        named = ok;
    }
    if (ok && renameat(folder.get(), NewFileName, folder.get(), name.c_str()) != 0) {
        error = Reason("cannot replace " + real);
        ok = false;
    }
    if (!ok) {
        if (named) unlinkat(folder.get(), NewFileName, 0);
        return changed ? Written::Changed : Written::Failed;
    }
    if (fsync(folder.get()) != 0) {
        error = Reason("the folder " + dir + " was not flushed");
        return Written::Failed;
    }
    return Written::Done;
}

} // namespace regwrite
