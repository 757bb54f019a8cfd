#pragma once
// Wine's registry files (system.reg, user.reg) as Wine last saved them: the architecture in the
// header, and the keys with their values. Read-only; any input gives a result, never a crash.

#include "linux/files/InputFile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace regfile {

// Registry value types, as Windows numbers them.
enum : uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7, Qword = 11 };

struct Value {
    uint32_t type = None;
    std::vector<uint8_t> data; // as stored: strings in UTF-16LE with their terminator
    bool cut = false;          // data holds only the first HeldData bytes (read with a keep list)
};

// What a value read with a keep list holds at most of its data: enough to tell what ReadSpeed
// tells, and whether it is a given REG_DWORD; a longer value is cut there (a string then without
// its terminator).
inline constexpr size_t HeldData = 16;
// Of a value's name, read with a keep list: Windows' longest (in UTF-16 units). A value with a
// longer name is read for damage, not kept: no program can ask for it.
inline constexpr size_t HeldName = 16383;

struct File {
    std::string arch;    // "win32", "win64", or empty when the header names none
    size_t archLine = 0; // the line that names it (from 1), 0 when none does
    // Key path (below the file's root, as Wine names the key: see KeyPath) -> value name ("" for
    // the default) -> value. Key paths and value names compare without regard to ASCII case, as
    // Windows does; the blocks of one key (however its path is spelled) are one key.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::map<std::string, Value, NoCase>, NoCase> keys;
    // The first line (from 1) that Wine's loader would reject or drop, 0 when there is none: a
    // header other than "WINE REGISTRY Version 2", an unknown or second architecture, a key
    // without its ']', a value outside a key, without its '=' or with data Wine cannot read, a
    // binary value that goes on past the end, any other line that is not a comment, a line with a
    // zero byte, or a last line without its '\n' (the file was cut short). Wine logs such a line
    // and, when it next saves the registry, writes the file again without what it dropped.
    size_t damagedLine = 0;
    // Where the blocks of the kept keys lie, in the file's order: each from its key line to the
    // next key line or the file's end. In a file that is not damaged, every line of a kept key is
    // in one of them.
    std::vector<inputfile::Stretch> keptBlocks;
};

// A key's path as Wine names the key: its names split at backslashes, leading, trailing and
// doubled ones dropped ("\\A\\\\B\\" is "A\\B"). Two spellings of one path open one key.
std::string KeyPath(std::string_view path);

// Wine loads system.reg first and takes its architecture (win32 when it names none, or cannot be
// read that far), then user.reg: one that names another architecture is not loaded at all
// ("Mismatched architecture"), and Wine later saves an empty one over it. Such a user is made
// damaged at its architecture's line (its keys stay, for what the file holds): false then.
bool MatchArchitecture(const std::string& systemArch, File& user);

// Parses the text of a registry file as Wine's own loader does: lines it cannot read are
// skipped, a value whose data it cannot read is kept with no type and no data, a key that comes
// twice gets the values of both, a value that comes twice keeps the last; the architecture is
// read from the file's options before its first key; after a bad header or architecture nothing
// more is read.
File Parse(std::string_view text);

// The same, keeping of the keys only those whose paths are in keep (compared as ReadSpeed does:
// as KeyPath names them, without regard to ASCII case); keep empty: only the
// header. Whatever keep holds, ReadSpeed of a kept key gives what it gives after Parse(text), and
// damagedLine is the same.
File Parse(std::string_view text, const std::vector<std::string>& keep);

// Reads the registry file at path as Parse(text, keep) reads its text, streamed: the time goes
// with the file's size, the memory with a fixed read buffer and the kept keys (a kept value's data
// no further than HeldData), however long a line is. The whole file is read, to find a damaged
// line. False, with a one-line reason in error (the reason alone, without the path), when the file
// cannot be opened or read, is not a regular file (opened without blocking: a FIFO is refused, not
// waited on), is empty or does not begin with Wine's "WINE REGISTRY Version" header; file is then
// to be ignored.
bool Load(const std::string& path, const std::vector<std::string>& keep, File& file,
          std::string& error);

// What Quorvel shows for a game whose key is keyPath (any spelling KeyPath names it by) and
// whose value is valueName, as its ANSI registry read would see them: the stored number, or the
// message of the error box it would show.
struct SpeedState {
    std::optional<int32_t> speed;
    std::string error;
    bool keyFound = false;
};
SpeedState ReadSpeed(const File& file, std::string_view keyPath, const std::string& valueName);

// Wine's escaped text in the line from its cursor (just past the opening '[' of a key or '"' of a
// value name) up to the unescaped end character, as UTF-8 in text, of which only the first limit
// UTF-16 units are kept; the cursor then points past that character. False if the end never comes.
// The writer finds keys and values with it as this reader does.
bool ReadEscaped(inputfile::Lines& line, char end, std::string& text, size_t limit);
// The same for a key's path, from just past its '[', named as KeyPath names it; limit counts the
// path's units once named so.
bool ReadKeyPath(inputfile::Lines& line, std::string& path, size_t limit);

// Whether a line of a binary value goes on in the next line, as the loader reads it: a backslash
// after its bytes, whatever follows the backslash. With first, the line's cursor is at the
// value's data, just after the '=' and its blanks ("hex:..." or "hex(N):..."); otherwise at the
// start of a line that goes on from the one before. The writer follows a value's lines with it as
// this reader does.
bool HexGoesOn(inputfile::Lines& line, bool first);

} // namespace regfile
