#include "linux/RegFile.h"

#include "linux/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace regfile {

namespace {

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
    c = static_cast<char>(c | 0x20); // ASCII's lower case; no other byte becomes a-f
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

// Where Unescape would stop, without reading the text (no escape's digits can be the end
// character): at goes past the end character. False if the end never comes.
bool SkipEscaped(std::string_view line, size_t& at, char end) {
    while (at < line.size()) {
        const char c = line[at++];
        if (c == end) return true;
        if (c == '\\' && at++ >= line.size())
            return false; // a backslash at the end escapes nothing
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

} // namespace

bool File::NoCase::operator()(const std::string& a, const std::string& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = text::Lower(a[i]), y = text::Lower(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void SkipSpace(std::string_view line, size_t& at) {
    while (at < line.size() && IsSpace(line[at]))
        ++at;
}

// The C library's strtoul(line + at, &end, 16) on a 64-bit system, which Wine's loader reads its
// numbers with: blanks, a sign, "0x", and the largest number on overflow; at goes to end.
uint64_t HexNumber(std::string_view line, size_t& at) {
    size_t i = at;
    SkipSpace(line, i);
    const bool negative = i < line.size() && line[i] == '-';
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    if (i + 2 < line.size() && line[i] == '0' && (line[i + 1] | 0x20) == 'x' &&
        HexDigit(line[i + 2]) >= 0)
        i += 2;
    if (i >= line.size() || HexDigit(line[i]) < 0) return 0; // no number: at stays
    uint64_t number = 0;
    bool overflow = false;
    for (; i < line.size() && HexDigit(line[i]) >= 0; ++i) {
        overflow = overflow || number >> 60;
        number = number << 4 | static_cast<uint64_t>(HexDigit(line[i]));
    }
    at = i;
    if (overflow) return UINT64_MAX;
    return negative ? 0 - number : number;
}

// A binary value's bytes in line from at, each a hex number up to ff, separated by commas and
// blanks, added to bytes when given. at then points past them: at the line's end when the value
// ends there, at a backslash when it goes on in the next line (whatever follows the backslash),
// elsewhere when the line is damaged. False when a number is over ff.
bool ScanHexBytes(std::string_view line, size_t& at, std::vector<uint8_t>* bytes) {
    while (at < line.size() && HexDigit(line[at]) >= 0) {
        uint64_t byte;
        // Two digits alone, as Wine writes every byte, read at once; anything else as the
        // C library reads it.
        if (at + 1 < line.size() && HexDigit(line[at + 1]) >= 0 &&
            (at + 2 == line.size() ||
             (HexDigit(line[at + 2]) < 0 && line[at + 2] != 'x' && line[at + 2] != 'X'))) {
            byte = static_cast<uint64_t>(HexDigit(line[at]) * 16 + HexDigit(line[at + 1]));
            at += 2;
        } else {
            byte = HexNumber(line, at);
        }
        if (byte > 0xff) return false;
        if (bytes) bytes->push_back(static_cast<uint8_t>(byte));
        SkipSpace(line, at);
        if (at < line.size() && line[at] == ',') ++at;
        SkipSpace(line, at);
    }
    return true;
}

// The line-handling core of Parse and Load, following Wine's own loader line by line: fed the
// file's lines one by one, it keeps the header's architecture and the wanted keys, and notes the
// first line that loader would reject or drop. Nothing is allocated for a line but what is kept,
// once its buffers have grown to the longest line.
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

    // One line of the file, without its '\n'; ended: whether the '\n' was there, as it is after
    // every line Wine writes.
    void Line(std::string_view line, bool ended) {
        ++m_number;
        if (m_stopped) return;
        if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Wine's loader reads a line as a C string: what follows a zero byte is lost.
        if (const size_t zero = line.find('\0'); zero != std::string_view::npos) {
            Damaged();
            line = line.substr(0, zero);
        }
        if (!ended) Damaged(); // cut short
        if (m_number == 1) {
            // Anything else and Wine loads nothing of the file.
            if (line != "WINE REGISTRY Version 2") Stop();
            return;
        }
        size_t at = 0;
        if (m_continued) {
            m_continued = false;
            SkipSpace(line, at);
            HexBytes(line, at);
            return;
        }
        SkipSpace(line, at);
        if (at == line.size()) return;
        line.remove_prefix(at);
        switch (line[0]) {
        case '[': KeyLine(line); break;
        case '@':
        case '"':
            if (m_inKey)
                ValueLine(line);
            else
                Damaged(); // a value without a key
            break;
        case '#':
            // A key's options change nothing read here; the file's own come before any key.
            if (!m_inKey) FileOption(line);
            break;
        case ';': // a comment
            break;
        default: Damaged();
        }
    }

    // The end of the file: a value that was to go on in a next line is damaged.
    void End() {
        if (m_continued) Broken();
        m_continued = false;
    }

private:
    using Key = std::map<std::string, Value, File::NoCase>;

    void Damaged() {
        if (!m_file.damagedLine) m_file.damagedLine = m_number;
    }

    // Wine gives up on the whole file here: nothing after this line is loaded.
    void Stop() {
        Damaged();
        m_stopped = true;
        m_key = nullptr;
        m_value = nullptr;
    }

    // A value Wine began and could not read: it stays, with no type and no data.
    void Broken() {
        Damaged();
        if (m_value) *m_value = Value();
        m_value = nullptr;
    }

    // Whether the key in m_units has the length in UTF-8 of a key to keep: most keys are passed
    // by without being written out.
    bool MayBeWanted() const {
        if (m_all) return true;
        size_t size = 0;
        for (uint16_t unit : m_units)
            size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
        return std::any_of(m_keep.begin(), m_keep.end(),
                           [&](const std::string& keep) { return keep.size() == size; });
    }

    bool Wanted(const std::string& path) const {
        if (m_all) return true;
        return std::any_of(m_keep.begin(), m_keep.end(),
                           [&](const std::string& keep) { return text::SameNoCase(keep, path); });
    }

    void KeyLine(std::string_view line) {
        size_t at = 1;
        m_key = nullptr;
        const bool keeping = m_all || !m_keep.empty();
        m_units.clear();
        m_inKey = keeping ? Unescape(line, at, ']', m_units) : SkipEscaped(line, at, ']');
        if (!m_inKey) {
            Damaged(); // the values after it have no key either
            return;
        }
        if (keeping && MayBeWanted()) {
            ToUtf8(m_units, m_path);
            if (Wanted(m_path)) m_key = &m_file.keys[m_path];
        }
    }

    // Text up to the unescaped end: read into m_units for a kept value, else only passed.
    bool Text(std::string_view line, size_t& at, char end) {
        if (!m_key) return SkipEscaped(line, at, end);
        m_units.clear();
        return Unescape(line, at, end, m_units);
    }

    void FileOption(std::string_view line) {
        if (!StartsWith(line, "#arch=")) return; // others Wine passes by
        const std::string_view arch = line.substr(6);
        if ((arch != "win32" && arch != "win64") || (!m_file.arch.empty() && m_file.arch != arch))
            Stop();
        else
            m_file.arch = arch;
    }

    void ValueLine(std::string_view line) {
        size_t at = 1;
        if (line[0] == '"' && !Text(line, at, '"')) return Damaged();
        SkipSpace(line, at);
        if (at >= line.size() || line[at] != '=') return Damaged();
        SkipSpace(line, ++at);
        // From here on Wine holds the value, read or not.
        m_value = nullptr;
        if (m_key) {
            std::string& name = m_path;
            if (line[0] == '"')
                ToUtf8(m_units, name);
            else
                name.clear();
            m_value = &(*m_key)[name];
        }
        Data(line.substr(at));
    }

    // A value's data as Wine writes it after the '=' (and the blanks after it).
    void Data(std::string_view data) {
        Value value;
        size_t at = 0;
        bool text = true;
        const char first = data.empty() ? '\0' : data[0]; // spares most comparisons
        if (first == '"') {
            value.type = Sz, at = 1;
        } else if (first == 's' && StartsWith(data, "str:\"")) {
            value.type = Sz, at = 5;
        } else if (first == 's' && StartsWith(data, "str(2):\"")) {
            value.type = ExpandSz, at = 8;
        } else if (first == 's' && StartsWith(data, "str(7):\"")) {
            value.type = MultiSz, at = 8;
        } else if (first == 'h' && StartsWith(data, "hex:")) {
            value.type = Binary, at = 4, text = false;
        } else if (first == 'd' && StartsWith(data, "dword:")) {
            if (!m_value) return; // any number will do
            at = 6;
            const auto number = static_cast<uint32_t>(HexNumber(data, at));
            value.type = Dword;
            for (int shift = 0; shift < 32; shift += 8)
                value.data.push_back(static_cast<uint8_t>(number >> shift));
            return Set(std::move(value), false);
        } else if (first == 'h' && StartsWith(data, "hex(")) {
            at = 4;
            value.type = static_cast<uint32_t>(HexNumber(data, at));
            if (data.substr(at, 2) != "):") return Broken();
            at += 2, text = false;
        } else {
            return Broken();
        }
        if (text) {
            if (!Text(data, at, '"')) return Broken();
            if (!m_value) return;
            m_units.push_back(0);
            for (uint16_t unit : m_units) {
                value.data.push_back(static_cast<uint8_t>(unit));
                value.data.push_back(static_cast<uint8_t>(unit >> 8));
            }
            return Set(std::move(value), false);
        }
        Set(std::move(value), true);
        HexBytes(data, at);
    }

    // more: bytes are still to come.
    void Set(Value value, bool more) {
        if (m_value) *m_value = std::move(value);
        if (!more) m_value = nullptr;
    }

    // Bytes of a binary value from at; a backslash after them goes on in the next line.
    void HexBytes(std::string_view line, size_t& at) {
        if (!ScanHexBytes(line, at, m_value ? &m_value->data : nullptr)) return Broken();
        if (at == line.size()) {
            m_value = nullptr;
            return;
        }
        if (line[at] != '\\') return Broken();
        m_continued = true;
    }

    File& m_file;
    const bool m_all;
    std::vector<std::string> m_keep; // without their leading backslash
    size_t m_number = 0;             // of the line read last, from 1
    bool m_stopped = false;          // Wine loads nothing more of the file
    bool m_inKey = false;            // a key line was read, whether its key is kept or not
    Key* m_key = nullptr;            // the key whose values come, when it is kept
    Value* m_value = nullptr;        // the kept value being read
    bool m_continued = false;        // a binary value goes on in the next line
    std::vector<uint16_t> m_units;   // scratch for Unescape
    std::string m_path;              // scratch for a key's path or a value's name
};

File Parse(std::string_view text, const std::vector<std::string>* keep) {
    File file;
    Reader reader(file, keep);
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        const bool ended = end != std::string_view::npos;
        if (!ended) end = text.size();
        reader.Line(text.substr(start, end - start), ended);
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

bool HexGoesOn(std::string_view line, bool first) {
    size_t at = 0;
    if (!first) {
        SkipSpace(line, at);
    } else if (StartsWith(line, "hex:")) {
        at = 4;
    } else if (StartsWith(line, "hex(")) {
        at = 4;
        HexNumber(line, at);
        if (line.substr(at, 2) != "):") return false;
        at += 2;
    } else {
        return false;
    }
    return ScanHexBytes(line, at, nullptr) && at < line.size() && line[at] == '\\';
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
            reader.Line(line, true);
            carry.clear();
            at = newline + 1;
        }
        // What follows a zero byte is lost to Wine: a long run of them (a file whose end was
        // never written) is not held.
        if (carry.find('\0') == std::string::npos) {
            const char* zero = static_cast<const char*>(std::memchr(at, '\0', end - at));
            carry.append(at, zero ? zero + 1 : end);
        }
        if (got < Size) break; // the end of the file
    }
    if (!carry.empty()) reader.Line(carry, false);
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
