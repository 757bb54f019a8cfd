// The layout text parser: what it builds, and that every broken input fails naming its line.

#include "platform/Layout.h"

#include <gtest/gtest.h>

namespace {

TEST(LayoutTest, ParsesObjectsPropertiesAndValuesInOrder) {
    const LayoutObject root = ParseLayout("object F: TForm1\r\n"
                                          "  Left = -12\r\n"
                                          "  Caption = 'it''s'\r\n"
                                          "  Font.Style = []\r\n"
                                          "  BorderIcons = [biA, biB]\r\n"
                                          "\r\n"
                                          "  object B: TButton\r\n"
                                          "    OnClick = BClick\r\n"
                                          "  end\r\n"
                                          "end\r\n",
                                          "T");
    EXPECT_EQ(root.name, "F");
    EXPECT_EQ(root.className, "TForm1");
    ASSERT_EQ(root.properties.size(), 4u);
    EXPECT_EQ(root.properties[0].name, "Left");
    EXPECT_EQ(root.properties[0].value.integer, -12);
    EXPECT_EQ(root.properties[1].value.text, "it's");
    EXPECT_EQ(root.properties[1].value.kind, LayoutValue::Kind::String);
    EXPECT_EQ(root.properties[2].name, "Font.Style");
    EXPECT_TRUE(root.properties[2].value.items.empty());
    EXPECT_EQ(root.properties[3].value.items, (std::vector<std::string>{"biA", "biB"}));
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].line, 7);
    EXPECT_EQ(root.children[0].properties[0].value.kind, LayoutValue::Kind::Identifier);
    EXPECT_EQ(root.children[0].properties[0].value.text, "BClick");
    EXPECT_EQ(root.children[0].properties[0].line, 8);
}

// One malformed input, the test name it is listed under, and the exact message it must raise.
struct BrokenLayout {
    const char* name;
    const char* text;
    const char* message;
};

// GoogleTest prints a failing parameter by its case name instead of its raw bytes.
void PrintTo(const BrokenLayout& b, std::ostream* os) {
    *os << b.name;
}

class BrokenLayoutTest : public ::testing::TestWithParam<BrokenLayout> {};

// The test fails if the text parses, or if the message differs in any character; an exception of
// another type escapes and also fails it.
TEST_P(BrokenLayoutTest, FailsNamingTheLine) {
    try {
        ParseLayout(GetParam().text, "LAYOUT");
        ADD_FAILURE() << "parsed";
    } catch (const ELayoutError& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

const BrokenLayout Broken[] = {
    {"Empty", "", "LAYOUT line 0: no object"},
    {"EndMissing", "object A: TA\n  Left = 1\n", "LAYOUT line 2: 'end' missing"},
    {"EndAlone", "end\n", "LAYOUT line 1: 'end' without 'object'"},
    {"PropertyOutside", "Left = 1\n", "LAYOUT line 1: property outside an object"},
    {"ColonMissing", "object A TA\nend\n", "LAYOUT line 1: ':' expected"},
    {"EqualsMissing", "object A: TA\n  Left 1\nend\n", "LAYOUT line 2: '=' expected"},
    {"ValueMissing", "object A: TA\n  Left =\nend\n", "LAYOUT line 2: value expected"},
    {"StringOpen", "object A: TA\n  Caption = 'x\nend\n", "LAYOUT line 2: string not closed"},
    {"SetOpen", "object A: TA\n  S = [a, b\nend\n", "LAYOUT line 2: ']' expected"},
    {"NumberTooBig", "object A: TA\n  Left = 2147483648\nend\n",
     "LAYOUT line 2: number out of range"},
    {"NumberMalformed", "object A: TA\n  Left = 12ab\nend\n", "LAYOUT line 2: malformed number"},
    {"TrailingText", "object A: TA\n  Left = 1 2\nend\n", "LAYOUT line 2: unexpected text '2'"},
    {"SecondRoot", "object A: TA\nend\nobject B: TB\nend\n",
     "LAYOUT line 3: text after the last 'end'"},
};

// The case name becomes the test name, for example
// Inputs/BrokenLayoutTest.FailsNamingTheLine/Empty.
INSTANTIATE_TEST_SUITE_P(Inputs, BrokenLayoutTest, ::testing::ValuesIn(Broken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayoutTest, NestingIsBounded) {
    std::string text;
    for (int i = 0; i < MaxLayoutDepth + 1; ++i)
        text += "object A: TA\n";
    try {
        ParseLayout(text, "DEEP");
        ADD_FAILURE() << "parsed";
    } catch (const ELayoutError& e) {
        EXPECT_EQ(e.Message(), "DEEP line 17: objects nested too deeply");
    }
}

} // namespace
