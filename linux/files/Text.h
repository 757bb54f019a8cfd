#pragma once
// Small pieces of text handling that every floor uses: ASCII case, as Wine and Steam compare
// names, and whole numbers as a player types them.

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// ASCII's lower case, as the C locale's tolower gives it, without a call per character.
constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether a and b are the same but for ASCII case.
bool SameNoCase(std::string_view a, std::string_view b);

// A whole number written in ASCII digits only (no sign, no blanks, leading zeros allowed) that
// fits in number; false for anything else, number then unchanged.
bool ParseNumber(std::string_view digits, uint64_t& number);

// text as a terminal may show it: every control character but a tab (C0, DEL, C1 as UTF-8 writes
// it, and the bytes 80 to 9F outside a UTF-8 character, which a terminal of 8-bit controls reads
// as C1) escaped as ls and git quote them ("\e", "\n", "\r", "\x07", "\xc2\x9b", "\x9b"), so
// that no name can move the cursor, retitle the terminal or add a line. With lines, a line break
// stays one: for a message of several lines whose names were shown already. Shown text shown again
// is unchanged.
std::string Shown(std::string_view text, bool lines = false);

} // namespace text
