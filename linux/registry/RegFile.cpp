#include "linux/registry/RegFile.h"

#include "linux/files/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace regfile {

namespace {

using inputfile::Lines;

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

// Each byte's value as a hex digit, or -1.
constexpr auto HexDigits = [] {
    std::array<int8_t, 256> digits{};
    for (int c = 0; c < 256; ++c)
        digits[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
                    : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                           : -1;
    return digits;
}();

int HexDigit(int c) {
    return c < 0 ? -1 : HexDigits[static_cast<unsigned char>(c)];
}

// Reads Wine's escaped text from the cursor up to the unescaped end character, as UTF-16 code
// units: the first limit of them are added to units (when given; cut tells of more); the cursor
// ends after that character. False if the end never comes. With path, the text is a key's path:
// a backslash at its start or after another one is no part of it (one at its end goes after).
bool Unescape(Lines& in, char end, std::vector<uint16_t>* units, size_t limit, bool& cut,
              bool path = false) {
    const auto Put = [&](uint32_t unit) {
        if (path && unit == '\\' && (units->empty() || units->back() == '\\')) return;
        if (units->size() < limit)
            units->push_back(static_cast<uint16_t>(unit));
        else
            cut = true;
    };
    if (!units) // passed by as fast as the bytes come: the end, or a backslash before it
        for (std::string_view ready; !(ready = in.Ready()).empty() || in.Peek() >= 0;) {
            if (ready.empty()) ready = in.Ready();
            const auto* found =
                static_cast<const char*>(std::memchr(ready.data(), end, ready.size()));
            size_t i = found ? static_cast<size_t>(found - ready.data()) : ready.size();
            if (const void* escape = std::memchr(ready.data(), '\\', i))
                i = static_cast<size_t>(static_cast<const char*>(escape) - ready.data());
            in.Skip(i);
            if (i == ready.size()) continue;
            in.Skip();
            if (ready[i] == end) return true;
            if (in.AtEnd()) return false; // a backslash at the end escapes nothing
            in.Skip();
        }
    for (int c; units && (c = in.Peek()) >= 0;) {
        in.Skip();
        if (c == end) {
            if (path && !units->empty() && units->back() == '\\' && !cut) units->pop_back();
            return true;
        }
        if (c != '\\' || in.AtEnd()) {
            if (units) Put(static_cast<uint32_t>(c));
            continue;
        }
        const int e = in.Peek();
        in.Skip();
        // Passed by, no escape's digits can be the end character.
        if (!units) continue;
        if (e == 'x') { // up to four hex digits
            uint32_t unit = 0;
            int digits = 0;
            for (; digits < 4 && HexDigit(in.Peek()) >= 0; ++digits, in.Skip())
                unit = unit * 16 + static_cast<uint32_t>(HexDigit(in.Peek()));
            Put(digits ? unit & 0xFFFF : 'x');
        } else if (e >= '0' && e <= '7') { // up to three octal digits
            uint32_t unit = static_cast<uint32_t>(e - '0');
            for (int digits = 1; digits < 3 && in.Peek() >= '0' && in.Peek() <= '7';
                 ++digits, in.Skip())
                unit = unit * 8 + static_cast<uint32_t>(in.Peek() - '0');
            Put(unit);
        } else {
            static const std::string_view from = "abtnvfre", to = "\a\b\t\n\v\f\r\x1b";
            const size_t i = from.find(static_cast<char>(e));
            Put(static_cast<unsigned char>(i == std::string_view::npos ? e : to[i]));
        }
    }
    return false;
}

void ToUtf8(const std::vector<uint16_t>& units, std::string& out) {
    out.clear();
    for (uint16_t unit : units)
        AppendUtf8(out, unit);
}

} // namespace

std::string KeyPath(std::string_view path) {
    std::string named;
    for (size_t at = 0; at < path.size();) {
        const size_t next = std::min(path.find('\\', at), path.size());
        if (next > at) (named.empty() ? named : named += '\\').append(path.substr(at, next - at));
        at = next + 1;
    }
    return named;
}

bool MatchArchitecture(const std::string& systemArch, File& user) {
    if (user.arch.empty() || user.arch == (systemArch.empty() ? "win32" : systemArch)) return true;
    // Its architecture's line comes before any key: nothing of the file is loaded.
    if (!user.damagedLine || user.damagedLine > user.archLine) user.damagedLine = user.archLine;
    return false;
}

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

void SkipSpace(Lines& in) {
    while (IsSpace(static_cast<char>(in.Peek())))
        in.Skip();
}

// The C library's strtoul(line + at, &end, 16) on a 64-bit system, which Wine's loader reads its
// numbers with: blanks, a sign, "0x", and the largest number on overflow; the cursor goes to end.
// False when there is no number: strtoul's end is then where the cursor began, which was a blank
// or a sign if the cursor has moved.
bool HexNumber(Lines& in, uint64_t& number) {
    SkipSpace(in);
    const int sign = in.Peek();
    const bool negative = sign == '-';
    if (sign == '-' || sign == '+') in.Skip();
    if (in.Peek() == '0' && (in.Peek(1) | 0x20) == 'x' && HexDigit(in.Peek(2)) >= 0) in.Skip(2);
    if (HexDigit(in.Peek()) < 0) return false;
    uint64_t read = 0;
    bool overflow = false;
    for (int digit; (digit = HexDigit(in.Peek())) >= 0; in.Skip()) {
        overflow = overflow || read >> 60;
        read = read << 4 | static_cast<uint64_t>(digit);
    }
    number = overflow ? UINT64_MAX : negative ? 0 - read : read;
    return true;
}

// "hex(N):" after "hex(", as the loader reads it; false when it is not there.
bool HexType(Lines& in, uint64_t& type) {
    const uint64_t at = in.At();
    type = 0;
    if (!HexNumber(in, type) && in.At() != at) return false;
    return in.Take("):");
}

// A binary value's bytes from the cursor, each a hex number up to ff, separated by commas and
// blanks; added to value's data when given, as far as limit. The cursor then points past them: at
// the line's end when the value ends there, at a backslash when it goes on in the next line
// (whatever follows the backslash), elsewhere when the line is damaged. False when a number is
// over ff.
bool ScanHexBytes(Lines& in, Value* value, size_t limit) {
    for (int c; HexDigit(c = in.Peek()) >= 0;) {
        // Passed by: "ab," as Wine writes bytes, as many as are loaded at once.
        if (!value) {
            const std::string_view ready = in.Ready();
            size_t i = 0;
            while (i + 3 <= ready.size() && ready[i + 2] == ',' && HexDigit(ready[i]) >= 0 &&
                   HexDigit(ready[i + 1]) >= 0)
                i += 3;
            if (i) {
                in.Skip(i);
                SkipSpace(in);
                continue;
            }
        }
        uint64_t byte = 0;
        // "ab," as Wine writes a byte, read at once.
        if (const std::string_view ready = in.Ready();
            ready.size() >= 3 && ready[2] == ',' && HexDigit(ready[1]) >= 0) {
            if (value && value->data.size() < limit)
                value->data.push_back(static_cast<uint8_t>(HexDigit(c) * 16 + HexDigit(ready[1])));
            else if (value)
                value->cut = true;
            in.Skip(3);
            SkipSpace(in);
            continue;
        }
        // Two digits alone, as Wine writes every byte, read at once; anything else as the
        // C library reads it.
        const int next = in.Peek(1), after = in.Peek(2);
        if (HexDigit(next) >= 0 &&
            (after < 0 || (HexDigit(after) < 0 && after != 'x' && after != 'X'))) {
            byte = static_cast<uint64_t>(HexDigit(c) * 16 + HexDigit(next));
            in.Skip(2);
        } else {
            HexNumber(in, byte); // a digit is there: a number
        }
        if (byte > 0xff) return false;
        if (value && value->data.size() < limit)
            value->data.push_back(static_cast<uint8_t>(byte));
        else if (value)
            value->cut = true;
        SkipSpace(in);
        if (in.Peek() == ',') in.Skip();
        SkipSpace(in);
    }
    return true;
}

// The line-handling core of Parse and Load, following Wine's own loader line by line: fed the
// file's lines one by one, it keeps the header's architecture and the wanted keys, and notes the
// first line that loader would reject or drop. It reads each line once, from start to end, and
// holds nothing of it but what is kept: with a keep list, a kept value's data as far as HeldData,
// its name as far as HeldName, a key's path as far as the longest kept one.
class Reader {
public:
    // keep: the key paths to keep, or null for every key.
    Reader(File& file, const std::vector<std::string>* keep) : m_file(file), m_all(!keep) {
        if (keep)
            for (const std::string& path : *keep) {
                m_keep.push_back(KeyPath(path));
                m_longestKeep = std::max(m_longestKeep, m_keep.back().size());
            }
    }

    // The next line of the file, its cursor at its start.
    void Line(Lines& in) {
        ++m_number;
        if (m_stopped) return;
        Read(in);
        // Wine's loader reads a line as a C string: what follows a zero byte is lost. A last line
        // without its '\n' was cut short.
        if (in.Zero() || in.Eol().empty()) Damaged();
    }

    // The end of the file: a value that was to go on in a next line is damaged.
    void End() {
        if (m_continued) Broken();
        m_continued = false;
    }

private:
    using Key = std::map<std::string, Value, File::NoCase>;

    void Read(Lines& in) {
        if (m_number == 1) {
            // Anything else and Wine loads nothing of the file.
            if (!in.Take("WINE REGISTRY Version 2") || !in.AtEnd()) Stop();
            return;
        }
        if (m_continued) {
            m_continued = false;
            SkipSpace(in);
            HexBytes(in);
            return;
        }
        SkipSpace(in);
        switch (in.Peek()) {
        case -1: break;
        case '[':
            in.Skip();
            KeyLine(in);
            break;
        case '@':
        case '"':
            if (m_inKey)
                ValueLine(in);
            else
                Damaged(); // a value without a key
            break;
        case '#':
            // A key's options change nothing read here; the file's own come before any key.
            if (!m_inKey) FileOption(in);
            break;
        case ';': // a comment
            break;
        default: Damaged();
        }
    }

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

    size_t Limit(size_t kept) const { return m_all ? SIZE_MAX : kept; }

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

    // Past the '['.
    void KeyLine(Lines& in) {
        m_key = nullptr;
        const bool keeping = m_all || !m_keep.empty();
        m_units.clear();
        bool cut = false; // longer than any kept path
        m_inKey =
            Unescape(in, ']', keeping ? &m_units : nullptr, Limit(m_longestKeep + 1), cut, true);
        if (!m_inKey) {
            Damaged(); // the values after it have no key either
            return;
        }
        if (keeping && !cut && MayBeWanted()) {
            ToUtf8(m_units, m_path);
            if (Wanted(m_path)) m_key = &m_file.keys[m_path];
        }
    }

    // At the '#'.
    void FileOption(Lines& in) {
        if (!in.Take("#arch=")) return; // others Wine passes by
        const char* arch = in.Take("win32") ? "win32" : in.Take("win64") ? "win64" : nullptr;
        if (!arch || !in.AtEnd() || (!m_file.arch.empty() && m_file.arch != arch)) {
            Stop();
        } else {
            m_file.arch = arch;
            m_file.archLine = m_number;
        }
    }

    // At the '"' or '@'.
    void ValueLine(Lines& in) {
        const bool named = in.Peek() == '"';
        in.Skip();
        bool cut = false; // a name no program can ask for
        m_units.clear();
        if (named && !Unescape(in, '"', m_key ? &m_units : nullptr, Limit(HeldName), cut))
            return Damaged();
        SkipSpace(in);
        if (in.Peek() != '=') return Damaged();
        in.Skip();
        SkipSpace(in);
        // From here on Wine holds the value, read or not.
        m_value = nullptr;
        if (m_key && !cut) {
            std::string& name = m_path;
            if (named)
                ToUtf8(m_units, name);
            else
                name.clear();
            m_value = &(*m_key)[name];
        }
        Data(in);
    }

    // A value's data as Wine writes it after the '=' (and the blanks after it).
    void Data(Lines& in) {
        Value value;
        bool text = true;
        if (in.Take("\"") || in.Take("str:\"")) {
            value.type = Sz;
        } else if (in.Take("str(2):\"")) {
            value.type = ExpandSz;
        } else if (in.Take("str(7):\"")) {
            value.type = MultiSz;
        } else if (in.Take("hex:")) {
            value.type = Binary, text = false;
        } else if (in.Take("dword:")) {
            if (!m_value) return; // any number will do
            uint64_t number = 0;
            HexNumber(in, number);
            value.type = Dword;
            for (int shift = 0; shift < 32; shift += 8)
                value.data.push_back(static_cast<uint8_t>(number >> shift));
            return Set(std::move(value), false);
        } else if (uint64_t type = 0; in.Take("hex(")) {
            if (!HexType(in, type)) return Broken();
            value.type = static_cast<uint32_t>(type), text = false;
        } else {
            return Broken();
        }
        if (text) {
            m_units.clear();
            bool cut = false;
            if (!Unescape(in, '"', m_value ? &m_units : nullptr, Limit(HeldData / 2), cut))
                return Broken();
            if (!m_value) return;
            if (!cut) m_units.push_back(0);
            for (uint16_t unit : m_units) {
                value.data.push_back(static_cast<uint8_t>(unit));
                value.data.push_back(static_cast<uint8_t>(unit >> 8));
            }
            value.cut = cut;
            return Set(std::move(value), false);
        }
        Set(std::move(value), true);
        HexBytes(in);
    }

    // more: bytes are still to come.
    void Set(Value value, bool more) {
        if (m_value) *m_value = std::move(value);
        if (!more) m_value = nullptr;
    }

    // Bytes of a binary value from the cursor; a backslash after them goes on in the next line.
    void HexBytes(Lines& in) {
        if (!ScanHexBytes(in, m_value, Limit(HeldData))) return Broken();
        if (in.AtEnd()) {
            m_value = nullptr;
            return;
        }
        if (in.Peek() != '\\') return Broken();
        m_continued = true;
    }

    File& m_file;
    const bool m_all;
    std::vector<std::string> m_keep; // as KeyPath names them
    size_t m_longestKeep = 0;        // in bytes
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
    Lines in(text);
    while (in.Next())
        reader.Line(in);
    reader.End();
    return file;
}

constexpr std::string_view Magic = "WINE REGISTRY Version";

} // namespace

File Parse(std::string_view text) {
    return Parse(text, nullptr);
}

bool HexGoesOn(Lines& in, bool first) {
    uint64_t type = 0;
    if (!first)
        SkipSpace(in);
    else if (!in.Take("hex:") && !(in.Take("hex(") && HexType(in, type)))
        return false;
    return ScanHexBytes(in, nullptr, 0) && in.Peek() == '\\';
}

File Parse(std::string_view text, const std::vector<std::string>& keep) {
    return Parse(text, &keep);
}

bool Load(const std::string& path, const std::vector<std::string>& keep, File& file,
          std::string& error) {
    file = File();
    int fd = -1;
    uint64_t size = 0;
    switch (inputfile::Open(path, fd, size, error)) {
    case inputfile::Status::Read: break;
    case inputfile::Status::Missing: error = std::strerror(ENOENT); return false;
    case inputfile::Status::Refused: return false;
    }
    const std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { close(*f); });
    Lines in(fd);
    if (!in.Next()) {
        error = in.Error().empty() ? "is empty" : "read error: " + in.Error();
        return false;
    }
    for (size_t k = 0; k < Magic.size(); ++k)
        if (in.Peek(k) != Magic[k]) {
            error = "not a Wine registry file (no \"WINE REGISTRY Version\" header)";
            return false;
        }
    Reader reader(file, &keep);
    do
        reader.Line(in);
    while (in.Next());
    if (!in.Error().empty()) {
        file = File();
        error = "read error: " + in.Error();
        return false;
    }
    reader.End();
    return true;
}

SpeedState ReadSpeed(const File& file, std::string_view keyPath, const std::string& valueName) {
    const std::string failed = "Failed to get data for '" + valueName + "'";
    const auto key = file.keys.find(KeyPath(keyPath));
    if (key == file.keys.end()) return {std::nullopt, failed, false};
    const auto value = key->second.find(valueName);
    if (value == key->second.end()) return {std::nullopt, failed, true};
    const Value& v = value->second;
    // The program reads into 4 bytes through the ANSI function, which delivers a string with one
    // byte a character. A cut value is longer than it holds.
    const bool text = v.type == Sz || v.type == ExpandSz || v.type == MultiSz;
    const size_t size = text ? (v.data.size() + 1) / 2 : v.data.size();
    if (size > 4 || v.cut) return {std::nullopt, failed, true};
    if (v.type != Dword) return {std::nullopt, "Invalid data type for '" + valueName + "'", true};
    uint32_t number = 0;
    for (size_t i = 0; i < v.data.size(); ++i)
        number |= static_cast<uint32_t>(v.data[i]) << (8 * i);
    return {static_cast<int32_t>(number), "", true};
}

bool ReadEscaped(Lines& in, char end, std::string& text, size_t limit) {
    std::vector<uint16_t> units;
    bool cut = false;
    if (!Unescape(in, end, limit ? &units : nullptr, limit, cut)) return false;
    ToUtf8(units, text);
    return true;
}

bool ReadKeyPath(Lines& in, std::string& path, size_t limit) {
    std::vector<uint16_t> units;
    bool cut = false;
    if (!Unescape(in, ']', limit ? &units : nullptr, limit, cut, true)) return false;
    ToUtf8(units, path);
    return true;
}

} // namespace regfile
