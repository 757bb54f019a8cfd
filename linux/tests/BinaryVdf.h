#pragma once
// Steam's binary KeyValues for test files, built entry by entry: Section(key) + entries + End.

#include <cstdint>
#include <string>

namespace binvdf {

inline std::string Entry(char type, const std::string& key) {
    std::string out(1, type);
    out += key;
    out += '\0';
    return out;
}
inline std::string Section(const std::string& key) {
    return Entry('\0', key);
}
inline std::string Str(const std::string& key, const std::string& value) {
    std::string out = Entry('\x01', key);
    out += value;
    out += '\0';
    return out;
}
// Little-endian, as Steam writes it; an app id is stored as a signed number.
inline std::string Int(const std::string& key, uint32_t value) {
    std::string out = Entry('\x02', key);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}
inline const std::string End(1, '\x08');

} // namespace binvdf
