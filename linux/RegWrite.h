#pragma once
// The one place that writes to a prefix: a REG_DWORD value set in an existing key of a registry
// file (user.reg) while no wineserver holds it, as Wine itself would save the change. Every byte
// but the value's line (or lines) and its key's modification stamp is copied through unchanged;
// the new file is written beside the old, flushed and renamed over it, so that the file is the
// old one or the new one whatever happens, never a mix.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace regwrite {

// A value to set: valueName in the key keyPath (below the file's root, with or without a leading
// backslash, compared without regard to ASCII case as Wine does) becomes a REG_DWORD.
struct Target {
    std::string keyPath;
    std::string valueName;
    uint32_t value = 0;
};

// Now as Wine stamps a key it changes: 100-nanosecond ticks since 1601-01-01 (UTC).
uint64_t Now();

// One change to the original bytes: [from, from + length) becomes text; length 0 inserts.
struct Change {
    uint64_t from = 0;
    uint64_t length = 0;
    std::string text;
};

// Finds the changes line by line, as Wine's loader reads the lines: in each block of a target's
// key, the value's line and the continuation lines of a multi-line hex value become one
// `"Name"=dword:xxxxxxxx` line; where the key lacks the value, that line goes in before the first
// value whose name sorts after it (Wine keeps a key's values sorted by name), else after the
// key's last value. The key's line gets the stamp's seconds after its ']' and its "#time=" line
// the stamp in ticks, as Wine's save writes them (one is added where the key has none).
class Editor {
public:
    Editor(std::vector<Target> targets, uint64_t stamp);

    // Each line in order, with its '\n' where it has one; at is its offset in the file. The
    // line's changes (a replacement of the whole line, insertions before it) are appended.
    void Line(std::string_view line, uint64_t at, std::vector<Change>& changes);
    // The end of the file, size bytes long.
    void End(uint64_t size, std::vector<Change>& changes);

    // Whether each target's key was found in the file.
    const std::vector<bool>& Found() const { return m_found; }

private:
    // What the block still lacks: the "#time=" line after the key's, the value; lineEnded: the
    // line before it ended with '\n'.
    std::string Pending(bool lineEnded);
    void EndBlock(uint64_t at, bool lineEnded, std::vector<Change>& changes);
    std::string ValueLine(const std::string& before, uint32_t value) const;
    // Whether the key line's path (from at, past the '[') is the target's; close: past its ']'.
    bool KeyIs(std::string_view body, size_t at, size_t target, size_t& close) const;

    std::vector<Target> m_targets;
    std::vector<std::string> m_written; // each target's key path as Wine writes it
    std::vector<bool> m_found;
    std::vector<bool> m_placed; // the value set (or added) in one block of the key
    std::string m_seconds;      // the stamp as the key line has it
    std::string m_time;         // "#time=..." without its line end
    int m_block = -1;           // the target whose key's block the lines are in
    bool m_needTime = false;    // the key line was just seen: a "#time=" line may follow
    bool m_continued = false;   // the next line continues a hex value
    bool m_dropping = false;    // ... of the value being replaced
    std::string m_eol = "\n";   // the line end of the block's key line
    bool m_endsInLine = true;   // the last line seen ended with '\n'
};

// text with the changes an Editor gave for it made.
std::string Apply(std::string_view text, const std::vector<Change>& changes);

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

// The name of the new file while it is written, in the folder of the registry file: Wine reads
// no file of that name, and one left by a run that was killed is removed by the next.
inline constexpr const char* NewFileName = "user.reg.quorvel-new";

// Sets the targets in the registry file at path (a symbolic link is followed: its target is
// replaced). The new file gets the old one's mode and, where this user may give them, its owner
// and group; it is flushed to disk, read back and compared with the old one and the changes,
// and renamed over the old one only when expected is still the old file's identity and
// beforeRename (called last) gives no reason to stop; the folder is then flushed. Two writers of
// one folder take turns. Changed or Failed, with the reason in error and the file as it was, when
// the file is no longer the one expected (it was written meanwhile), or when a key is not in the
// file (a key is never created) or anything else fails.
enum class Written { Done, Changed, Failed };
Written Write(const std::string& path, const std::vector<Target>& targets, uint64_t stamp,
              const FileId& expected, const std::function<std::string()>& beforeRename,
              std::string& error);

} // namespace regwrite
