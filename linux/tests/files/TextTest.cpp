// Names shown to people: control characters quoted, everything else as it is.

#include "linux/files/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, ShownQuotesControlCharactersOnly) {
    struct Row {
        std::string in, out, outWithLines;
    };
    const Row rows[] = {
        {"/home/p/Age of \"Empires\" $HOME's \\x", "/home/p/Age of \"Empires\" $HOME's \\x",
         "/home/p/Age of \"Empires\" $HOME's \\x"},
        {"tab\there", "tab\there", "tab\there"},
        {"title\x1b]0;owned\x07", "title\\e]0;owned\\x07", "title\\e]0;owned\\x07"},
        {"clear\x1b[2J", "clear\\e[2J", "clear\\e[2J"},
        {"a\nb", "a\\nb", "a\nb"},
        {"\r9. /forged/prefix", "\\r9. /forged/prefix", "\\r9. /forged/prefix"},
        {"del\x7f nul" + std::string(1, '\0'), "del\\x7f nul\\x00", "del\\x7f nul\\x00"},
        {"c1 \xc2\x9b"
         "2J",
         "c1 \\xc2\\x9b2J", "c1 \\xc2\\x9b2J"},
        {"Zo\xc3\xab \xc2\xa0 \xff", "Zo\xc3\xab \xc2\xa0 \xff", "Zo\xc3\xab \xc2\xa0 \xff"},
        // 8-bit CSI, OSC and ST alone, and after a lead byte without its continuations; the
        // same bytes inside UTF-8 characters are no controls.
        {"c1 \x9b"
         "2J \x9d"
         "0;owned\x9c",
         "c1 \\x9b2J \\x9d0;owned\\x9c", "c1 \\x9b2J \\x9d0;owned\\x9c"},
        {"\xe2\x9b \xe2\x9b\x84 \xf0\x9f\x8e\xae \xe0\x9b\x80",
         "\xe2\\x9b \xe2\x9b\x84 \xf0\x9f\x8e\xae \xe0\\x9b\\x80",
         "\xe2\\x9b \xe2\x9b\x84 \xf0\x9f\x8e\xae \xe0\\x9b\\x80"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text::Shown(row.in), row.out);
        EXPECT_EQ(text::Shown(row.in, true), row.outWithLines);
        EXPECT_EQ(text::Shown(text::Shown(row.in)), row.out) << "shown twice";
    }
}

} // namespace
