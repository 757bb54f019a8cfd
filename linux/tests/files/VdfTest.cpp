// Valve's KeyValues readers: Steam's files as Steam writes them, and input broken anywhere.

#include "linux/files/Vdf.h"

#include "linux/tests/BinaryVdf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// A tree in one line: leaves as key="value", sections as key{...}.
std::string Dump(const vdf::Node& node) {
    // Dump walks the children in stored order, so each expected string also checks the order the
    // reader keeps entries in, and that a repeated key is kept twice.
    std::string out;
    for (const auto& [key, child] : node.children) {
        out += key;
        // A leaf with an empty value and a section with nothing in it both print as key=""; so
        // "apps" {} in NewLibraryFolders shows as apps="";.
        if (child.children.empty()) {
            out += "=\"";
            out += child.value;
            out += "\";";
        } else {
            out += '{';
            out += Dump(child);
            out += '}';
        }
    }
    return out;
}

// One parameter of the two parameterized suites: name becomes the test's name through CaseName,
// and PrintTo makes gtest print only that name instead of the input's bytes.
struct Case {
    const char* name;
    std::string input;
    std::string tree; // as Dump writes it
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// gtest wants these names unique within a suite and made of letters, digits and underscores;
// "Empty" and "TruncatedInAString" may repeat because they sit in different suites.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

using binvdf::Entry;
using binvdf::Int;
using binvdf::Section;
using binvdf::Str;
// The byte that closes a binary section: each Section(...) needs one, so a shortcut ends with two,
// one for its tags and one for itself.
const std::string End = "\x08";

class VdfTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(VdfTextTest, GivesTheTree) {
    EXPECT_EQ(Dump(vdf::ParseText(GetParam().input)), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    Vdf, VdfTextTest,
    ::testing::Values(
        Case{"NewLibraryFolders",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/ann/.local/share/"
             "Steam\"\n"
             "\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"4138713215573542123\"\n"
             "\t\t\"totalsize\"\t\t\"0\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"341270337\"\n"
             "\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n"
             "\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n}\n",
             "libraryfolders{0{path=\"/home/ann/.local/share/Steam\";label=\"\";"
             "contentid=\"4138713215573542123\";totalsize=\"0\";apps{228980=\"341270337\";}}"
             "1{path=\"/mnt/games/SteamLibrary\";apps=\"\";}}"},
        Case{"OldLibraryFolders",
             "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1571512516\"\n"
             "\t\"ContentStatsID\"\t\t\"-3087315237457457331\"\n"
             "\t\"1\"\t\t\"/mnt/games/SteamLibrary\"\n}\n",
             "LibraryFolders{TimeNextStatsReport=\"1571512516\";"
             "ContentStatsID=\"-3087315237457457331\";1=\"/mnt/games/SteamLibrary\";}"},
        Case{"Escapes",
             R"("a" { "win" "C:\\Program Files (x86)\\Steam" "q" "say \"hi\"" "n" "x\ny" )"
             R"("t" "a\tb" "other" "\d" })",
             "a{win=\"C:\\Program Files (x86)\\Steam\";q=\"say \"hi\"\";n=\"x\ny\";t=\"a\tb\";"
             "other=\"\\d\";}"},
        Case{"Comments",
             "// written by Steam\n\"a\" // the section\n{\n\t\"url\" \"http://x//y\" // a "
             "comment \"b\" \"c\"\n\t// \"d\" \"e\"\n}\n",
             "a{url=\"http://x//y\";}"},
        Case{"Unquoted", "manifest { commandline \"/proton %verb%\" version 2 }\n",
             "manifest{commandline=\"/proton %verb%\";version=\"2\";}"},
        Case{"Conditionals",
             "\"a\" \"1\" [$WIN32]\n\"b\" [$LINUX] { \"c\" \"2\" [!$X360] }\n\"d\" \"3\"\n",
             "a=\"1\";b{c=\"2\";}d=\"3\";"},
        Case{"Crlf",
             "\"AppState\"\r\n{\r\n\t\"appid\"\t\t\"813780\"\r\n\t\"name\"\t\t\"Age of "
             "Empires II: Definitive Edition\"\r\n}\r\n",
             "AppState{appid=\"813780\";name=\"Age of Empires II: Definitive Edition\";}"},
        Case{"ByteOrderMark", "\xEF\xBB\xBF\"a\" \"b\"", "a=\"b\";"},
        Case{"TruncatedInAString",
             "\"AppState\"\n{\n\t\"appid\"\t\t\"813780\"\n\t\"name\"\t\t\"Age of",
             "AppState{appid=\"813780\";}"},
        Case{"TruncatedInASection", "\"a\" { \"b\" { \"c\" \"d\"", "a{b{c=\"d\";}}"},
        Case{"KeyWithoutValue", "\"a\" \"b\" \"c\"", "a=\"b\";"},
        Case{"StrayClose", "\"a\" \"b\" } \"c\" \"d\"", "a=\"b\";"},
        Case{"SectionWithoutKey", "\"a\" \"b\" { \"c\" \"d\" }", "a=\"b\";"}, Case{"Empty", "", ""},
        Case{"OnlyComment", "// nothing", ""}),
    CaseName);

class VdfBinaryTest : public ::testing::TestWithParam<Case> {};

TEST_P(VdfBinaryTest, GivesTheTree) {
    EXPECT_EQ(Dump(vdf::ParseBinary(GetParam().input)), GetParam().tree);
}

// The appid 0xA1B2C3D4 has its top bit set, so the reader shows it as a signed 32-bit number:
// 2712847316 - 4294967296 = -1582119980.
const std::string Shortcut1 = Section("0") + Int("appid", 0xA1B2C3D4) +
                              Str("AppName", "Age of Empires II") +
                              Str("Exe", "\"/home/ann/Games/aoe2/empires2.exe\"") +
                              Int("LastPlayTime", 1700000000) + Section("tags") + End + End;
const std::string Shortcut1Tree = "0{appid=\"-1582119980\";AppName=\"Age of Empires II\";"
                                  "Exe=\"\"/home/ann/Games/aoe2/empires2.exe\"\";"
                                  "LastPlayTime=\"1700000000\";tags=\"\";}";

// Binary cases: ints read as signed, a 64-bit value as unsigned, and the float bytes 00 00 C0 3F
// (0x3FC00000, little-endian) as 1.5. Cut input keeps the entries finished before the cut and the
// sections still open. Type 0x05 stops reading, and 0x0B closes a section as 0x08 does.
INSTANTIATE_TEST_SUITE_P(
    Vdf, VdfBinaryTest,
    ::testing::Values(
        Case{"TwoShortcuts",
             Section("shortcuts") + Shortcut1 + Section("1") + Int("appid", 0x7FFFFFFF) +
                 Str("appname", "The Conquerors") + Section("tags") + Str("0", "RTS") + End + End +
                 End + End,
             "shortcuts{" + Shortcut1Tree +
                 "1{appid=\"2147483647\";appname=\"The Conquerors\";tags{0=\"RTS\";}}}"},
        Case{"SignedInt", Int("min", 0x80000000) + Int("minus1", 0xFFFFFFFF) + End,
             "min=\"-2147483648\";minus1=\"-1\";"},
        Case{"TruncatedInAnInt", Section("shortcuts") + Shortcut1 + (Int("appid", 5)).substr(0, 8),
             "shortcuts{" + Shortcut1Tree + "}"},
        Case{"TruncatedInAKey", Str("a", "b") + "\x01" + "App", "a=\"b\";"},
        Case{"TruncatedInAString", Str("a", "b") + "\x01" + "AppName" + '\0' + "Age", "a=\"b\";"},
        Case{"NoEnds", Section("shortcuts") + Section("0") + Str("AppName", "x"),
             "shortcuts{0{AppName=\"x\";}}"},
        Case{"Uint64AndFloat",
             std::string("\x07") + "big" + '\0' +
                 std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + "\x03" + "f" + '\0' +
                 std::string("\x00\x00\xC0\x3F", 4) + Str("after", "yes") + End,
             "big=\"18446744073709551615\";f=\"1.5\";after=\"yes\";"},
        Case{"UnknownTypeStops", Str("a", "b") + "\x05" + "w" + '\0' + "x\0\0\0" + Str("c", "d"),
             "a=\"b\";"},
        Case{"AlternateEnd", Section("s") + Str("a", "b") + "\x0B" + Str("c", "d") + End,
             "s{a=\"b\";}c=\"d\";"},
        Case{"Empty", "", ""}),
    CaseName);

// 100,000 open sections in each format: the readers must stop at a fixed depth instead of
// recursing until the stack runs out.
TEST(VdfTest, NestingTooDeepStopsWithoutHarm) {
    std::string text, data;
    for (int i = 0; i < 100000; ++i)
        text += "a{";
    for (int i = 0; i < 100000; ++i)
        data += Section("a");
    // Each tree is walked down its first children; depth counts every node that has children, the
    // root included.
    for (const vdf::Node& root : {vdf::ParseText(text), vdf::ParseBinary(data)}) {
        int depth = 0;
        for (const vdf::Node* node = &root; !node->children.empty();
             node = &node->children.front().second)
            ++depth;
        // 63 counts the root and 62 sections with children, so 63 sections nest below the root,
        // the deepest of them empty.
        EXPECT_EQ(depth, 63);
    }
}

// Two keys differ only in case here, "name" and "NAME", so the test shows which one a lookup that
// ignores case returns.
TEST(VdfTest, FindComparesKeysWithoutCase) {
    const vdf::Node root = vdf::ParseText(
        "\"AppState\" { \"appID\" \"813780\" \"UserConfig\" { \"language\" \"english\" } "
        "\"name\" \"first\" \"NAME\" \"second\" }");
    // The root's key is "AppState", so this passes only if Find ignores case.
    const vdf::Node* state = root.Find("appstate");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Get("APPID"), "813780");
    // Of the two keys that match, Get gives the first in the file.
    EXPECT_EQ(state->Get("Name"), "first");
    EXPECT_EQ(state->Get("userconfig"), ""); // a section, not a leaf
    ASSERT_NE(state->Find("USERCONFIG"), nullptr);
    EXPECT_EQ(state->Find("UserConfig")->Get("Language"), "english");
    EXPECT_EQ(state->Find("missing"), nullptr);
    // Get compares whole keys, so "appi", a prefix of "appID", finds nothing and gives "".
    EXPECT_EQ(state->Get("appi"), "");
}

} // namespace
