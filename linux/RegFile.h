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
};

// Parses the text of a registry file. Lines that cannot be read are skipped.
File Parse(std::string_view text);

// What Quorvel shows for a game whose key is keyPath (with or without a leading backslash) and
// whose value is valueName, as its ANSI registry read would see them: the stored number, or the
// message of the error box it would show.
struct SpeedState {
    std::optional<int32_t> speed;
    std::string error;
    bool keyFound = false;
};
SpeedState ReadSpeed(const File& file, std::string_view keyPath, const std::string& valueName);

} // namespace regfile
