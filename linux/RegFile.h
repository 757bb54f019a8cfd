#pragma once
// Wine's registry files (system.reg, user.reg) as Wine last saved them: the architecture in the
// header, and the keys with their values. Read-only; any input gives a result, never a crash.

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
};

struct File {
    std::string arch; // "win32", "win64", or empty when the header names none
    // Key path (as stored, below the file's root) -> value name ("" for the default) -> value.
    // Key paths and value names compare without regard to ASCII case, as Windows does.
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
};

// Parses the text of a registry file as Wine's own loader does: lines it cannot read are
// skipped, a value whose data it cannot read is kept with no type and no data, a key that comes
// twice gets the values of both, a value that comes twice keeps the last; the architecture is
// read from the file's options before its first key; after a bad header or architecture nothing
// more is read.
File Parse(std::string_view text);

// The same, keeping of the keys only those whose paths are in keep (compared as ReadSpeed does:
// without regard to ASCII case, each with or without a leading backslash); keep empty: only the
// header. Whatever keep holds, ReadSpeed of a kept key gives what it gives after Parse(text), and
// damagedLine is the same.
File Parse(std::string_view text, const std::vector<std::string>& keep);

// Reads the registry file at path as Parse(text, keep) reads its text, streamed: the time goes
// with the file's size, the memory with a fixed read buffer, the kept keys and the longest line
// (up to its first zero byte). The whole file is read, to find a damaged line. False, with a
// one-line reason in error (the reason alone, without the path), when the file cannot be opened or
// read, is empty or does not begin with Wine's "WINE REGISTRY Version" header; file is then to be
// ignored.
bool Load(const std::string& path, const std::vector<std::string>& keep, File& file,
          std::string& error);

// What Quorvel shows for a game whose key is keyPath (with or without a leading backslash) and
// whose value is valueName, as its ANSI registry read would see them: the stored number, or the
// message of the error box it would show.
struct SpeedState {
    std::optional<int32_t> speed;
    std::string error;
    bool keyFound = false;
};
SpeedState ReadSpeed(const File& file, std::string_view keyPath, const std::string& valueName);

// Wine's escaped text in line from at (just past the opening '[' of a key or '"' of a value name)
// up to the unescaped end character, as UTF-8 in text; at then points past that character. False
// if the end never comes. The writer finds keys and values with it as this reader does.
bool ReadEscaped(std::string_view line, size_t& at, char end, std::string& text);

// Whether a line of a binary value goes on in the next line, as the loader reads it: a backslash
// after its bytes, whatever follows the backslash. With first, line is the value's data from
// just after the '=' and its blanks ("hex:..." or "hex(N):..."); otherwise a line that goes on
// from the one before. The writer follows a value's lines with it as this reader does.
bool HexGoesOn(std::string_view line, bool first);

} // namespace regfile
