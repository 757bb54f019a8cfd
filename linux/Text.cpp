/*
 * Two string helpers: a case-blind comparison of ASCII texts through Lower, and a decimal parse
 * that takes nothing but digits.
 */
#include "linux/Text.h"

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
    // Digits past uint64_t's range, such as 18446744073709551616, give result_out_of_range; on any
    // failure number keeps its old value.
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    number = parsed;
    return true;
}

} // namespace text
