#include "linux/files/Text.h"

#include <algorithm>
#include <charconv>

namespace text {

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool ParseNumber(std::string_view digits, uint64_t& number) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    number = parsed;
    return true;
}

namespace {

// The length of the UTF-8 character that starts at text[i], or 0 when none does there: a lone
// continuation byte, a lead byte without its continuations, an overlong form or a surrogate.
size_t CharacterLength(std::string_view text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the byte after the lead byte
    if (c >= 0xC2 && c <= 0xDF)
        length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
        length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

} // namespace

std::string Shown(std::string_view text, bool lines) {
    static const char* const Hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char c) { ((out += "\\x") += Hex[c >> 4]) += Hex[c & 15]; };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = CharacterLength(text, i);
            // C1 controls: U+0080 to U+009F (C2 80 to C2 9F in UTF-8), and the bytes 80 to 9F
            // alone, which a terminal of 8-bit controls takes for them.
            if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                escape(c);
                escape(static_cast<unsigned char>(text[++i]));
            } else if (length > 0) {
                out.append(text.substr(i, length));
                i += length - 1;
            } else if (c < 0xA0) {
                escape(c);
            } else {
                out += static_cast<char>(c);
            }
        } else if (c == '\t' || (c == '\n' && lines) || (c >= 0x20 && c != 0x7F)) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == 0x1B) {
            out += "\\e";
        } else {
            escape(c);
        }
    }
    return out;
}

} // namespace text
