#pragma once
// Wine's registry format, for the one change quorvel-wine makes in a prefix: a REG_DWORD value
// set in an existing key of a registry file (user.reg) while no wineserver holds it, as Wine
// itself would save the change. Every byte but the value's line (or lines) and its key's
// modification stamp is copied through unchanged; AtomicFile puts the new file in place whole.

#include "linux/files/AtomicFile.h"

#include <cstdint>
#include <functional>
#include <optional>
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

// Finds the changes line by line, as Wine's loader reads the lines. The blocks of a target's key
// (its path spelled any way KeyPath names it) are one key to Wine, which takes the key's stamp
// from the first block and a value from the last line that sets it: that value's line, and the
// continuation lines of a multi-line hex value, become one `"Name"=dword:xxxxxxxx` line. Where
// no block has the value, that line goes in the last block, before the first value whose name
// sorts after it (Wine keeps a key's values sorted by name), else after the block's last value
// (or option) line. The first block's key line gets the stamp's seconds after its ']' and its
// first "#time=" line the stamp in ticks, as Wine's save writes them (one is added after the key
// line where the block has none). Comments, blank lines and every other line stay as they are.
class Editor : public atomicfile::LineEditor {
public:
    Editor(std::vector<Target> targets, uint64_t stamp);

    // Each line in order, its cursor at its start; it is read once, as far as needed, and
    // nothing of it is held but a key path or value name as long as a target's. The changes
    // are known at the end only: none is appended here.
    void Line(inputfile::Lines& line, std::vector<Change>& changes) override;
    // The end of the file, size bytes long: every change is appended, in order.
    void End(uint64_t size, std::vector<Change>& changes) override;

    // Whether each target's key was found in the file.
    const std::vector<bool>& Found() const { return m_found; }

private:
    // Where a target's value goes when no block has it.
    struct Place {
        uint64_t at = 0;
        bool lineEnded = true; // the line before it ended with '\n'
        std::string eol = "\n";
    };
    // The end of the current block.
    void EndBlock();
    // A key line at at, its cursor past the '['.
    void KeyLine(inputfile::Lines& line, uint64_t at);
    // Any other line in a target's block: first is the offset of its first non-blank byte, kind
    // that byte; a value line's name (as far as read) and the offset past it.
    void BlockLine(inputfile::Lines& line, uint64_t at, uint64_t first, int kind,
                   const std::string* name, uint64_t nameEnd);

    std::vector<Target> m_targets;
    size_t m_longestPath = 0; // of the targets' key paths
    std::vector<bool> m_found;
    std::vector<std::optional<Change>> m_value; // the last line setting each target's value
    std::vector<Place> m_place;                 // ... or where it goes
    std::vector<Change> m_stamps;               // the first blocks' stamps, in order
    std::string m_seconds;                      // the stamp as the key line has it
    std::string m_time;                         // "#time=..." without its line end
    int m_block = -1;                           // the target whose key's block the lines are in
    bool m_needTime = false;  // ... the key's first, and no "#time=" line was met in it yet
    uint64_t m_timeAt = 0;    // where one goes if none comes: after the key line
    bool m_sorted = false;    // a value that sorts after the target's was met in the block
    std::string m_eol = "\n"; // the line end of the block's key line
    bool m_continued = false; // the next line continues a hex value
    bool m_dropping = false;  // ... of the value being replaced
    bool m_before = false;    // ... of a value that sorts before the target's
};

// Sets the targets in the registry file at path (a symbolic link is followed: its target is
// replaced), as one atomic replacement (AtomicFile.h): renamed over the old file only when expected
// is still the old file's identity, every target's key is in the file (a key is never created) and
// beforeRename (called last) gives no reason to stop. Changed or Failed, with the reason in error
// and the file as it was, when the file is no longer the one expected (it was written meanwhile),
// or when anything else stops it.
// With held, the folder's lock is already this caller's (the file was read under it). With
// keyBlocks, the blocks of the targets' keys in the expected file as the reader found them
// (regfile::File::keptBlocks of a file that is not damaged), only their lines are read.
Written Write(const std::string& path, const std::vector<Target>& targets, uint64_t stamp,
              const FileId& expected, const std::function<std::string()>& beforeRename,
              std::string& error, const atomicfile::Lock* held = nullptr,
              const std::vector<inputfile::Stretch>* keyBlocks = nullptr);

} // namespace regwrite
