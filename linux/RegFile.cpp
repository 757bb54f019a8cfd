#include "linux/RegFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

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

void ToUtf8(const std::vector<uint16_t>& units, std::string& out) {
    out.clear();
    for (uint16_t unit : units)
        AppendUtf8(out, unit);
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

namespace {

// The line-handling core of Parse and Load: fed the file's lines one by one, it joins Wine's
// continued lines and keeps the header's architecture and the wanted keys. Nothing is allocated
// for a line but what is kept, once its buffers have grown to the longest line.
class Reader {
public:
    // keep: the key paths to keep, or null for every key.
    Reader(File& file, const std::vector<std::string>* keep) : m_file(file), m_all(!keep) {
        if (keep)
            for (std::string_view path : *keep) {
                if (StartsWith(path, "\\")) path.remove_prefix(1);
                m_keep.emplace_back(path);
            }
    }

    // One line of the file, without its '\n'. False once the rest of the file is not wanted.
    bool Line(std::string_view part) {
        if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
        if (!m_joining) {
            // A line ending in a backslash goes on in the next one.
            if (part.empty() || part.back() != '\\') return Logical(part);
            m_line.assign(part);
            m_line.pop_back();
            m_joining = true;
            return true;
        }
        if (!m_line.empty()) {
            const size_t first = part.find_first_not_of(" \t");
            part.remove_prefix(first == std::string_view::npos ? part.size() : first);
        }
        m_line += part;
        if (m_line.empty() || m_line.back() != '\\') {
            m_joining = false;
            return Logical(m_line);
        }
        m_line.pop_back();
        return true;
    }

    // The end of the file: a last line that would go on keeps its backslash.
    void End() {
        if (!m_joining) return;
        m_joining = false;
        m_line += '\\';
        Logical(m_line);
    }

private:
    using Key = std::map<std::string, Value, File::NoCase>;

    bool Wanted(const std::string& path) const {
        if (m_all) return true;
        return std::any_of(m_keep.begin(), m_keep.end(), [&](const std::string& keep) {
            return keep.size() == path.size() &&
                   std::equal(keep.begin(), keep.end(), path.begin(),
                              [](char a, char b) { return Lower(a) == Lower(b); });
        });
    }

    bool Logical(std::string_view line) {
        if (line.empty()) return true;
        if (line[0] == '[') {
            m_header = false;
            if (!m_all && m_keep.empty()) return false;
            size_t at = 1;
            m_units.clear();
            m_key = nullptr;
            if (!Unescape(line, at, ']', m_units)) return true;
            ToUtf8(m_units, m_path);
            if (Wanted(m_path)) m_key = &m_file.keys[m_path];
        } else if (m_header) {
            if (StartsWith(line, "#arch=")) m_file.arch = line.substr(6);
        } else if (m_key && (line[0] == '"' || StartsWith(line, "@="))) {
            std::string name;
            size_t at = 1;
            if (line[0] == '"') {
                m_units.clear();
                if (!Unescape(line, at, '"', m_units)) return true;
                ToUtf8(m_units, name);
            }
            if (at >= line.size() || line[at] != '=') return true;
            if (std::optional<Value> value = ParseData(line.substr(at + 1)))
                (*m_key)[name] = std::move(*value);
        }
        return true;
    }

    File& m_file;
    const bool m_all;
    std::vector<std::string> m_keep; // without their leading backslash
    bool m_header = true;            // before the first key
    Key* m_key = nullptr;            // the key whose values come, when it is kept
    bool m_joining = false;          // m_line goes on in the next line
    std::string m_line;              // a continued line, joined
    std::vector<uint16_t> m_units;   // scratch for Unescape
    std::string m_path;              // scratch for a key's path
};

File Parse(std::string_view text, const std::vector<std::string>* keep) {
    File file;
    Reader reader(file, keep);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (!reader.Line(text.substr(start, end - start))) return file;
        start = end + 1;
    }
    reader.End();
    return file;
}

constexpr std::string_view Magic = "WINE REGISTRY Version";

} // namespace

File Parse(std::string_view text) {
    return Parse(text, nullptr);
}

File Parse(std::string_view text, const std::vector<std::string>& keep) {
    return Parse(text, &keep);
}

bool Load(const std::string& path, const std::vector<std::string>& keep, File& file,
          std::string& error) {
    file = File();
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = errno ? std::strerror(errno) : "cannot be opened";
        return false;
    }
    Reader reader(file, &keep);
    constexpr size_t Size = 1 << 16;
    const std::unique_ptr<char[]> buffer(new char[Size]);
    std::string carry; // the start of a line that goes on past the buffer
    bool first = true;
    for (;;) {
        errno = 0;
        in.read(buffer.get(), Size);
        if (in.bad()) {
            error = std::string("read error: ") + (errno ? std::strerror(errno) : "unknown");
            return false;
        }
        const size_t got = static_cast<size_t>(in.gcount());
        const char* at = buffer.get();
        const char* const end = at + got;
        if (first) {
            if (got == 0) {
                error = "is empty";
                return false;
            }
            if (!StartsWith(std::string_view(at, got), Magic)) {
                error = "not a Wine registry file (no \"WINE REGISTRY Version\" header)";
                return false;
            }
            first = false;
        }
        while (const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
            std::string_view line(at, newline - at);
            if (!carry.empty()) {
                carry.append(line);
                line = carry;
            }
            if (!reader.Line(line)) return true;
            carry.clear();
            at = newline + 1;
        }
        carry.append(at, end);
        if (got < Size) break; // the end of the file
    }
    if (!carry.empty() && !reader.Line(carry)) return true;
    reader.End();
    return true;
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

bool ReadEscaped(std::string_view line, size_t& at, char end, std::string& text) {
    std::vector<uint16_t> units;
    if (!Unescape(line, at, end, units)) return false;
    ToUtf8(units, text);
    return true;
}

} // namespace regfile
