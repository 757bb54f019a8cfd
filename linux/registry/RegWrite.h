#pragma once
// Wine's registry format, for the one change quorvel-wine makes in a prefix: a REG_DWORD value
// set in an existing key of a registry file (user.reg) while no wineserver holds it, as Wine
// itself would save the change. Every byte but the value's line (or lines) and its key's
// modification stamp is copied through unchanged; AtomicFile puts the new file in place whole.

#include "linux/files/AtomicFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace regwrite {

using atomicfile::Change;
using atomicfile::FileId;
using atomicfile::Written;

// A value to set: valueName in the key keyPath (below the file's root, with or without a leading
// backslash, compared without regard to ASCII case as Wine does) becomes a REG_DWORD.
struct Target {
    std::string keyPath;
    std::string valueName;
    uint32_t value = 0;
};

// Now as Wine stamps a key it changes: 100-nanosecond ticks since 1601-01-01 (UTC).
uint64_t Now();

// Finds the changes line by line, as Wine's loader reads the lines: in each block of a target's
// key, the value's line and the continuation lines of a multi-line hex value become one
// `"Name"=dword:xxxxxxxx` line; where the key lacks the value, that line goes in before the first
// value whose name sorts after it (Wine keeps a key's values sorted by name), else after the
// key's last value. The key's line gets the stamp's seconds after its ']' and its "#time=" line
// the stamp in ticks, as Wine's save writes them (one is added where the key has none).
class Editor : public atomicfile::LineEditor {
public:
    Editor(std::vector<Target> targets, uint64_t stamp);

    // Each line in order, its cursor at its start; it is read once, as far as needed, and
    // nothing of it is held but a key path or value name as long as a target's. The line's
    // changes are appended.
    void Line(inputfile::Lines& line, std::vector<Change>& changes) override;
    // The end of the file, size bytes long.
    void End(uint64_t size, std::vector<Change>& changes) override;

    // Whether each target's key was found in the file.
    const std::vector<bool>& Found() const { return m_found; }

private:
    // What the block still lacks: the "#time=" line after the key's, the value; lineEnded: the
    // line before it ended with '\n'.
    std::string Pending(bool lineEnded);
    void EndBlock(uint64_t at, bool lineEnded, std::vector<Change>& changes);
    // A key line at at, its cursor past the '['.
    void KeyLine(inputfile::Lines& line, uint64_t at, std::vector<Change>& changes);
    // Any other line in a target's block: first is the offset of its first non-blank byte, kind
    // that byte; a value line's name (as far as read) and the offset past it.
    void BlockLine(inputfile::Lines& line, uint64_t at, uint64_t first, int kind,
                   const std::string* name, uint64_t nameEnd, std::vector<Change>& changes);
    // The bytes [from, to) become text; a removal right after a change joins it.
    void Replace(uint64_t from, uint64_t to, std::string text, std::vector<Change>& changes);

    std::vector<Target> m_targets;
    size_t m_longestPath = 0; // of the targets' key paths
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

// Sets the targets in the registry file at path (a symbolic link is followed: its target is
// replaced), as one atomic replacement (AtomicFile.h): renamed over the old file only when expected
// is still the old file's identity, every target's key is in the file (a key is never created) and
// beforeRename (called last) gives no reason to stop. Changed or Failed, with the reason in error
// and the file as it was, when the file is no longer the one expected (it was written meanwhile),
// or when anything else stops it.
Written Write(const std::string& path, const std::vector<Target>& targets, uint64_t stamp,
              const FileId& expected, const std::function<std::string()>& beforeRename,
              std::string& error);

} // namespace regwrite
