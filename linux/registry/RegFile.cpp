#include "linux/registry/RegFile.h"

#include "linux/files/ByteScan.h"
#include "linux/files/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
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

// What a line of the file is, at a glance: the lines Wine writes, seen at memory speed. Any
// other line, and any line with something unusual in it, is Unsure: the Reader reads it in full.
// The glance looks at every byte of the line up to its '\n', and is Unsure when one is zero.
struct Glance {
    enum Kind {
        Unsure,
        Other,  // blank, or a comment
        Option, // a '#' line
        Key,    // a key whose path is plain ASCII with "\\" between its names
        Value,  // a value whose data Wine can read (or, going on, a binary value's next bytes)
    } kind = Unsure;
    bool goesOn = false;       // Value: a binary value that goes on in the next line
    size_t pathSize = 0;       // Key: the size of its path as KeyPath names it
    const char* end = nullptr; // the line's '\n'
};

bool IsHex(char c) {
    return HexDigits[static_cast<unsigned char>(c)] >= 0;
}

// Past the blanks Wine writes.
const char* PastBlanks(const char* p) {
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Whether a line's body ends at p: at its '\n', or at a '\r' just before it.
bool BodyEndsAt(const char* p) {
    return *p == '\n' || (*p == '\r' && p[1] == '\n');
}

// Wine's escaped text from p to the unescaped end character, as Unescape passes it by: that
// character, or null when the line ends first or escape(at) refuses the backslash at at (whose
// next byte is then passed by). With High, a byte over 0x7f ends it too (null).
template <bool High, char End, typename Escape> const char* ToEnd(const char* p, Escape escape) {
    uint32_t escaped = 0; // the block's first byte, when an escape ended the block before
    for (;; p += bytescan::Width) {
        uint32_t bits = bytescan::Matches<High, End, '\\', '\0'>(p) & ~escaped;
        for (escaped = 0; bits;) {
            const unsigned i = static_cast<unsigned>(__builtin_ctz(bits));
            const char* const at = p + i;
            if (*at == End) return at;
            if (*at != '\\' || !escape(at)) return nullptr;
            if (i + 1 == bytescan::Width) {
                escaped = 1;
                break;
            }
            bits &= ~(3u << i);
        }
    }
}

// Past Wine's escaped text from p to the unescaped end character; null when the line ends first
// or an escape has nothing after it in the body.
template <char End> const char* PastEscaped(const char* p) {
    const char* const end =
        ToEnd<false, End>(p, [](const char* at) { return at[1] != '\0' && !BodyEndsAt(at + 1); });
    return end ? end + 1 : nullptr;
}

// The line from p on, whose bytes are of no meaning to Wine: its end, at the first '\n'.
Glance Rest(const char* p, Glance::Kind kind, bool goesOn = false) {
    if (*p != '\n') p = bytescan::Find<'\0'>(p);
    if (*p != '\n') return {};
    return {kind, goesOn, 0, p};
}

// A binary value's bytes from p, as Wine writes them ("ab,cd,\" and "ab,cd"): the value ends
// with the line, or goes on in the next after a backslash.
Glance HexData(const char* p) {
    p = bytescan::PastHexTriples(p);
    while (IsHex(p[0]) && IsHex(p[1]) && p[2] == ',')
        p += 3;
    if (IsHex(p[0]) && IsHex(p[1])) p += 2;
    if (BodyEndsAt(p)) return {Glance::Value, false, 0, *p == '\n' ? p : p + 1};
    if (*p == '\\') return Rest(p + 1, Glance::Value, true);
    return {};
}

// A key's line after its '['.
Glance KeyGlance(const char* p) {
    size_t size = 0;      // the path's, as KeyPath names it
    const char* name = p; // where the name being read began
    const auto EndName = [&](const char* at) {
        if (at > name) size += static_cast<size_t>(at - name) + (size ? 1 : 0);
        name = at + 2;
    };
    // Only "\\\\" between names is looked at here.
    const char* const close = ToEnd<true, ']'>(p, [&](const char* at) {
        if (at[1] != '\\') return false;
        EndName(at);
        return true;
    });
    if (!close) return {};
    EndName(close);
    Glance line = Rest(close + 1, Glance::Key);
    line.pathSize = size;
    return line;
}

bool StartsWith(const char* p, std::string_view text) {
    return std::memcmp(p, text.data(), text.size()) == 0;
}

// The line at p (padded as bytescan reads); continued: it goes on with a binary value's bytes.
Glance Look(const char* p, bool continued) {
    p = PastBlanks(p);
    if (continued) return HexData(p);
    switch (*p) {
    case '\n': return {Glance::Other, false, 0, p};
    case '\r': return p[1] == '\n' ? Glance{Glance::Other, false, 0, p + 1} : Glance{};
    case ';': return Rest(p, Glance::Other);
    case '#': return Rest(p, Glance::Option);
    case '[': return KeyGlance(p + 1);
    case '@': ++p; break;
    case '"':
        if (!(p = PastEscaped<'"'>(p + 1))) return {};
        break;
    default: return {};
    }
    p = PastBlanks(p);
    if (*p != '=') return {};
    p = PastBlanks(p + 1);
    switch (*p) {
    case '"': p += 1; break;
    case 'd': return StartsWith(p, "dword:") ? Rest(p + 6, Glance::Value) : Glance{};
    case 'h':
        if (StartsWith(p, "hex:")) return HexData(p + 4);
        if (StartsWith(p, "hex(")) {
            const char* type = p + 4;
            while (IsHex(*type) && type - p < 12)
                ++type;
            if (type == p + 4 || !StartsWith(type, "):")) return {};
            return HexData(type + 2);
        }
        return {};
    case 's':
        if (StartsWith(p, "str:\"")) {
            p += 5;
        } else if (StartsWith(p, "str(2):\"") || StartsWith(p, "str(7):\"")) {
            p += 8;
        } else {
            return {};
        }
        break;
    default: return {};
    }
    if (!(p = PastEscaped<'"'>(p))) return {};
    return Rest(p, Glance::Value);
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

    // The next line of the file, its cursor at its start; at is its offset in the file.
    void Line(Lines& in, uint64_t at) {
        m_at = at;
        ++m_number;
        if (m_stopped) return;
        Read(in);
        // Wine's loader reads a line as a C string: what follows a zero byte is lost. A last line
        // without its '\n' was cut short.
        if (in.Zero() || in.Eol().empty()) Damaged();
    }

    // The next line, as the quick look saw it: false, with nothing done, when the line is to be
    // read in full.
    bool Quick(const Glance& line, uint64_t at) {
        if (m_number == 0) return false; // the header
        if (!m_stopped) {
            if (m_continued) {
                if (line.kind != Glance::Value || m_value) return false;
                m_continued = line.goesOn;
            } else {
                switch (line.kind) {
                case Glance::Other: break;
                case Glance::Option:
                    if (!m_inKey) return false; // the file's own options
                    break;
                case Glance::Key:
                    if (m_all ||
                        std::any_of(m_keep.begin(), m_keep.end(), [&](const std::string& keep) {
                            return keep.size() == line.pathSize;
                        }))
                        return false;
                    m_at = at;
                    EndBlock();
                    m_inKey = true;
                    m_key = nullptr;
                    break;
                case Glance::Value:
                    if (!m_inKey || m_key) return false;
                    m_continued = line.goesOn;
                    break;
                default: return false;
                }
            }
        }
        ++m_number;
        return true;
    }

    // Whether the next line goes on with a binary value's bytes.
    bool Continued() const { return m_continued; }

    // The end of the file: a value that was to go on in a next line is damaged.
    void End(uint64_t size) {
        m_at = size;
        EndBlock();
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

    // A key line at m_at, or the file's end: a kept key's block before it ends there.
    void EndBlock() {
        if (m_inBlock) m_file.keptBlocks.back().to = m_at;
        m_inBlock = false;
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
        EndBlock();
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
            if (Wanted(m_path)) {
                m_key = &m_file.keys[m_path];
                m_file.keptBlocks.push_back({m_at, m_at});
                m_inBlock = true;
            }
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
    uint64_t m_at = 0;               // its offset
    bool m_inBlock = false;          // the last of m_file.keptBlocks is not yet ended
    bool m_stopped = false;          // Wine loads nothing more of the file
    bool m_inKey = false;            // a key line was read, whether its key is kept or not
    Key* m_key = nullptr;            // the key whose values come, when it is kept
    Value* m_value = nullptr;        // the kept value being read
    bool m_continued = false;        // a binary value goes on in the next line
    std::vector<uint16_t> m_units;   // scratch for Unescape
    std::string m_path;              // scratch for a key's path or a value's name
};

// How much of the file is looked at at once; a longer line is read through Lines.
constexpr size_t Block = 1 << 16;

// Feeds the reader every line of the input, read in blocks: each line the quick look knows is
// taken as it saw it, any other read in full. read(data, size, offset) reads up to size bytes at
// offset (0 at the end, -1 with errno set); longLine(offset) has the reader read the line at
// offset in full, and gives the offset past it (0, with error set, when it cannot be read). The
// input's size in size; false on a read error, with the reason in error.
bool Feed(Reader& reader, const std::function<ssize_t(char*, size_t, uint64_t)>& read,
          const std::function<uint64_t(uint64_t)>& longLine, uint64_t& size, std::string& error) {
    constexpr size_t Padding = 4 * bytescan::Width;
    const std::unique_ptr<char[]> buffer(new char[Block + Padding]);
    char* const data = buffer.get();
    uint64_t offset = 0; // of data[0] in the input
    size_t held = 0;
    for (bool end = false;;) {
        while (held < Block && !end) {
            const ssize_t got = read(data + held, Block - held, offset + held);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                error = std::strerror(errno);
                return false;
            }
            end = got == 0;
            held += static_cast<size_t>(got);
        }
        // Every scan stops at a '\n': one past the data stops it there.
        std::memset(data + held, '\n', Padding);
        const char* const stop = data + held;
        const char* p = data;
        while (p < stop) {
            const Glance line = Look(p, reader.Continued());
            const uint64_t at = offset + static_cast<uint64_t>(p - data);
            if (line.kind != Glance::Unsure && line.end < stop && reader.Quick(line, at)) {
                p = line.end + 1;
                continue;
            }
            const auto* newline = static_cast<const char*>(std::memchr(p, '\n', stop - p));
            if (!newline && !end) break; // the line goes on past what is held
            const char* const next = newline ? newline + 1 : stop;
            Lines one(std::string_view(p, static_cast<size_t>(next - p)));
            one.Next();
            reader.Line(one, at);
            p = next;
        }
        if (p == stop && end) {
            size = offset + held;
            return true;
        }
        if (p == data) { // one line longer than the buffer
            if (!(offset = longLine(offset))) return false;
            held = 0;
            end = false;
            continue;
        }
        const size_t used = static_cast<size_t>(p - data);
        std::memmove(data, p, held - used);
        offset += used;
        held -= used;
    }
}

File Parse(std::string_view text, const std::vector<std::string>* keep) {
    File file;
    Reader reader(file, keep);
    std::string error;
    uint64_t size = 0;
    Feed(
        reader,
        [&](char* data, size_t size, uint64_t offset) -> ssize_t {
            const std::string_view part =
                text.substr(std::min<uint64_t>(offset, text.size()), size);
            std::memcpy(data, part.data(), part.size());
            return static_cast<ssize_t>(part.size());
        },
        [&](uint64_t offset) -> uint64_t {
            Lines in(text.substr(offset));
            in.Next();
            reader.Line(in, offset);
            return offset + in.End();
        },
        size, error);
    reader.End(size);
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
    const auto ReadAt = [&](char* data, size_t size, uint64_t offset) {
        return pread(fd, data, size, static_cast<off_t>(offset));
    };
    char start[Magic.size()];
    ssize_t got = 0;
    while ((got = ReadAt(start, sizeof start, 0)) < 0 && errno == EINTR) {
    }
    if (got <= 0) {
        error = got == 0 ? "is empty" : "read error: " + std::string(std::strerror(errno));
        return false;
    }
    if (static_cast<size_t>(got) < sizeof start || Magic != std::string_view(start, sizeof start)) {
        error = "not a Wine registry file (no \"WINE REGISTRY Version\" header)";
        return false;
    }
    Reader reader(file, &keep);
    const auto LongLine = [&](uint64_t offset) -> uint64_t {
        Lines in(fd, offset);
        if (in.Next()) reader.Line(in, offset);
        if (!in.Error().empty()) {
            error = in.Error();
            return 0;
        }
        return in.End();
    };
    if (!Feed(reader, ReadAt, LongLine, size, error)) {
        file = File();
        error = "read error: " + error;
        return false;
    }
    reader.End(size);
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
