#include "linux/RegFile.h"

#include <algorithm>
#include <cctype>

namespace regfile {

namespace {

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void AppendUtf8(std::string& out, uint32_t unit) {
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | unit >> 6);
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | unit >> 12);
        out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads Wine's escaped text from at up to the unescaped end character, as UTF-16 code units;
// at ends after that character. False if the end never comes.
bool Unescape(std::string_view line, size_t& at, char end, std::vector<uint16_t>& units) {
    while (at < line.size()) {
        const char c = line[at++];
        if (c == end) return true;
        if (c != '\\' || at >= line.size()) {
            units.push_back(static_cast<unsigned char>(c));
            continue;
        }
        const char e = line[at++];
        if (e == 'x') { // up to four hex digits
            uint32_t unit = 0;
            int digits = 0;
            for (; digits < 4 && at < line.size() && HexDigit(line[at]) >= 0; ++digits)
                unit = unit * 16 + static_cast<uint32_t>(HexDigit(line[at++]));
            units.push_back(static_cast<uint16_t>(digits ? unit : 'x'));
        } else if (e >= '0' && e <= '7') { // up to three octal digits
            uint32_t unit = static_cast<uint32_t>(e - '0');
            for (int digits = 1;
                 digits < 3 && at < line.size() && line[at] >= '0' && line[at] <= '7'; ++digits)
                unit = unit * 8 + static_cast<uint32_t>(line[at++] - '0');
            units.push_back(static_cast<uint16_t>(unit));
        } else {
            static const std::string_view from = "abtnvfre", to = "\a\b\t\n\v\f\r\x1b";
            const size_t i = from.find(e);
            units.push_back(static_cast<unsigned char>(i == std::string_view::npos ? e : to[i]));
        }
    }
    return false;
}

std::string ToUtf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (uint16_t unit : units)
        AppendUtf8(out, unit);
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The type in "str(N):" or "hex(N):", N in hex; at goes past the colon.
bool ParseType(std::string_view data, uint32_t& type, size_t& at) {
    const size_t close = data.find("):");
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    type = 0;
    for (size_t i = 4; i < close; ++i) {
        if (HexDigit(data[i]) < 0) return false;
        type = type * 16 + static_cast<uint32_t>(HexDigit(data[i]));
    }
    at = close + 2;
    return true;
}

// A value's data as Wine writes it after the '='; nothing if it cannot be read.
std::optional<Value> ParseData(std::string_view data) {
    Value value;
    size_t at = 0;
    if (StartsWith(data, "str(")) {
        if (!ParseType(data, value.type, at)) return std::nullopt;
    } else {
        value.type = Sz;
    }
    if (at < data.size() && data[at] == '"') {
        std::vector<uint16_t> units;
        ++at;
        if (!Unescape(data, at, '"', units)) return std::nullopt;
        units.push_back(0);
        for (uint16_t unit : units) {
            value.data.push_back(static_cast<uint8_t>(unit));
            value.data.push_back(static_cast<uint8_t>(unit >> 8));
        }
        return value;
    }
    if (StartsWith(data, "dword:")) {
        uint32_t number = 0;
        size_t i = 6;
        for (; i < data.size() && i < 14 && HexDigit(data[i]) >= 0; ++i)
            number = number * 16 + static_cast<uint32_t>(HexDigit(data[i]));
        if (i == 6) return std::nullopt;
        value.type = Dword;
        for (int shift = 0; shift < 32; shift += 8)
            value.data.push_back(static_cast<uint8_t>(number >> shift));
        return value;
    }
    if (StartsWith(data, "hex:")) {
        value.type = Binary;
        at = 4;
    } else if (StartsWith(data, "hex(")) {
        if (!ParseType(data, value.type, at)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Bytes as two hex digits each, separated by commas (and the blanks of joined lines).
    int high = -1;
    for (; at < data.size(); ++at) {
        const char c = data[at];
        if (c == ',' || c == ' ' || c == '\t') continue;
        const int digit = HexDigit(c);
        if (digit < 0) break;
        if (high < 0) {
            high = digit;
        } else {
            value.data.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return value;
}

} // namespace

bool File::NoCase::operator()(const std::string& a, const std::string& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

File Parse(std::string_view text) {
    File file;
    std::map<std::string, Value, File::NoCase>* key = nullptr;
    size_t start = 0;
    while (start < text.size()) {
        // One logical line: a line ending in a backslash goes on in the next one.
        std::string line;
        for (;;) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view part = text.substr(start, end - start);
            start = end + 1;
            if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
            if (!line.empty()) {
                const size_t first = part.find_first_not_of(" \t");
                part.remove_prefix(first == std::string_view::npos ? part.size() : first);
            }
            line += part;
            if (line.empty() || line.back() != '\\' || start >= text.size()) break;
            line.pop_back();
        }

        if (StartsWith(line, "#arch=")) {
            file.arch = line.substr(6);
        } else if (StartsWith(line, "[")) {
            size_t at = 1;
            std::vector<uint16_t> units;
            key = Unescape(line, at, ']', units) ? &file.keys[ToUtf8(units)] : nullptr;
        } else if (key && (StartsWith(line, "\"") || StartsWith(line, "@="))) {
            std::string name;
            size_t at = 1;
            if (line[0] == '"') {
                std::vector<uint16_t> units;
                if (!Unescape(line, at, '"', units)) continue;
                name = ToUtf8(units);
            }
            if (at >= line.size() || line[at] != '=') continue;
            if (std::optional<Value> value = ParseData(std::string_view(line).substr(at + 1)))
                (*key)[name] = std::move(*value);
        }
    }
    return file;
}

SpeedState ReadSpeed(const File& file, std::string_view keyPath, const std::string& valueName) {
    if (StartsWith(keyPath, "\\")) keyPath.remove_prefix(1);
    const std::string failed = "Failed to get data for '" + valueName + "'";
    const auto key = file.keys.find(std::string(keyPath));
    if (key == file.keys.end()) return {std::nullopt, failed, false};
    const auto value = key->second.find(valueName);
    if (value == key->second.end()) return {std::nullopt, failed, true};
    const Value& v = value->second;
    // The program reads into 4 bytes through the ANSI function, which delivers a string with one
    // byte a character.
    const bool text = v.type == Sz || v.type == ExpandSz || v.type == MultiSz;
    const size_t size = text ? (v.data.size() + 1) / 2 : v.data.size();
    if (size > 4) return {std::nullopt, failed, true};
    if (v.type != Dword) return {std::nullopt, "Invalid data type for '" + valueName + "'", true};
    uint32_t number = 0;
    for (size_t i = 0; i < v.data.size(); ++i)
        number |= static_cast<uint32_t>(v.data[i]) << (8 * i);
    return {static_cast<int32_t>(number), "", true};
}

} // namespace regfile
