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

std::string Shown(std::string_view text, bool lines) {
    static const char* const Hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&out](unsigned char c) { ((out += "\\x") += Hex[c >> 4]) += Hex[c & 15]; };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C1 controls, U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            escape(c);
            escape(static_cast<unsigned char>(text[++i]));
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
