#pragma once
// Writing a file beside the old one and putting it in place whole, as git keeps its lock file and
// temporary file apart from every format it writes: the folder locked against other writers, the
// new file unnamed while it is written (where the file system allows), written, flushed, read back
// and checked, then renamed over the old one (or linked under a new name), and the folder flushed.
// A reader sees the old file or the new one, never a mix, whatever happens meanwhile. It knows no
// format: a format's editor says which bytes change.

#include "linux/files/InputFile.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace atomicfile {

// One change to the old file's bytes: [from, from + length) becomes text; length 0 inserts.
struct Change {
    uint64_t from = 0;
    uint64_t length = 0;
    std::string text;
};

// text with the changes made; changes in order of from, not overlapping.
std::string Apply(std::string_view text, const std::vector<Change>& changes);

// Says what changes in a file read line by line: each line's changes are appended in order.
class LineEditor {
public:
    virtual ~LineEditor() = default;
    // Each line in order, its cursor at its start (line.Start() is its offset in the file).
    virtual void Line(inputfile::Lines& line, std::vector<Change>& changes) = 0;
    // The end of the file, size bytes long.
    virtual void End(uint64_t size, std::vector<Change>& changes) = 0;
};

// The identity of a file as it was read: a file that differs in any of these was changed.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};
// The identity of the file at path, or false with the system's reason in error.
bool Identify(const std::string& path, FileId& id, std::string& error);

// The name of a new file while it is written, where it cannot be unnamed: beside the file, with
// this after its name; one left by a run that was killed is removed by the next.
inline constexpr const char* NewSuffix = ".quorvel-new";

enum class Written { Done, Changed, Failed };

// How long a writer waits for the folder's lock before it gives up. Anybody who can read a
// folder can lock it (flock), and keep it: a writer must not wait for ever.
inline constexpr std::chrono::milliseconds LockWait = std::chrono::seconds(10);

// The lock of a folder against the writers of its files, as Replace takes it; held until it goes.
// Taken before a file is read, it makes the reading and the writing one turn.
class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();
    // The lock of the folder holding the file at path (a symbolic link followed: its target's
    // folder), waiting up to wait for another holder; false with the reason in error.
    bool Take(const std::string& path, std::chrono::milliseconds wait, std::string& error);
    int Folder() const { return m_fd; }
    const std::string& Dir() const { return m_dir; }

private:
    int m_fd = -1;
    std::string m_dir;
};

// Replaces the file at path (a symbolic link is followed: its target is replaced) by its bytes
// with the editor's changes. The new file gets the old one's mode and, where this user may give
// them, its owner and group; it is flushed, read back and compared with the old file and the
// changes, and renamed over the old one only when ready (called last, as late as can be) gives no
// reason to stop and the old file is still expected; the folder is then flushed. Two writers of
// one folder take turns; a lock held longer than lockWait stops it ("another program holds the
// lock of FOLDER"). Changed, with the reason in error and the file as it was, when the file is no
// longer the one expected (it was written meanwhile); Failed when anything else stops it. With
// held (the lock of the file's folder), the lock is already the caller's. With only, the editor
// is given the lines that begin in those stretches of the expected file (in order, not
// overlapping) and no others: the caller knows that no other line changes.
Written Replace(const std::string& path, const FileId& expected, LineEditor& editor,
                const std::function<std::string()>& ready, std::string& error,
                std::chrono::milliseconds lockWait = LockWait, const Lock* held = nullptr,
                const std::vector<inputfile::Stretch>* only = nullptr);

// A copy of the file at path beside it, under the first name that is free of name(1), name(2),
// ..., with the file's mode; written, flushed and checked the same way, so that the copy is whole
// or not there. Its path, or "" with the reason in error.
std::string Copy(const std::string& path, const std::function<std::string(int)>& name,
                 std::string& error);

} // namespace atomicfile
