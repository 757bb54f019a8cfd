// Wine's registry files as Wine writes them, and what Quorvel would show for each state of a
// game's speed value.

#include "linux/RegFile.h"
#include "store/GameTable.h"

#include <gtest/gtest.h>

namespace {

// The preamble Wine puts at the top of a user.reg; the parser must step over its ";;" line and its
// #arch line before the first key.
const std::string Header = "WINE REGISTRY Version 2\n"
                           ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                           "#arch=win64\n\n";
// The base game's key as Wine writes it: backslashes doubled inside the brackets, a number after
// the closing bracket and a #time line, all before the first value.
const std::string BaseKey = "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] "
                            "1734220000\n#time=1db4ee1c0a2b3c4\n";

regfile::SpeedState BaseGame(const std::string& text) {
    return regfile::ReadSpeed(regfile::Parse(text), GameTable::KeyPaths[0],
                              GameTable::SpeedValueName);
}

// error is "" exactly when speed holds a value.
struct Case {
    const char* name;
    std::string value; // the line after "Game Speed"=
    std::optional<int32_t> speed;
    const char* error;
};

class SpeedStateTest : public ::testing::TestWithParam<Case> {};

const char* const Failed = "Failed to get data for 'Game Speed'";
const char* const Invalid = "Invalid data type for 'Game Speed'";

// As these cases expect, a value of eight bytes or more gives Failed whatever its type, and a
// shorter one of another type gives Invalid. For example, "15" is three UTF-16 units, 6 bytes, so
// Invalid, while "15000" is 12 bytes, so Failed. A hex(4) value is read little-endian, so 34,12
// gives 0x1234. dword:ffffffff reads as -1 in 32 bits.
const Case Cases[] = {
    {"Dword", "dword:0000002a", 42, ""},
    {"DwordAllOnes", "dword:ffffffff", -1, ""},
    {"DwordHigh", "dword:80000000", INT32_MIN, ""},
    {"TwoByteDword", "hex(4):34,12", 0x1234, ""},
    {"EmptyDword", "hex(4):", 0, ""},
    {"EightByteDword", "hex(4):01,00,00,00,00,00,00,00", std::nullopt, Failed},
    {"Qword", "hex(b):2a,00,00,00,00,00,00,00", std::nullopt, Failed},
    {"ShortString", "\"15\"", std::nullopt, Invalid},
    {"LongString", "\"15000\"", std::nullopt, Failed},
    {"ExpandString", "str(2):\"1\"", std::nullopt, Invalid},
    {"FourBytes", "hex:01,02,03,04", std::nullopt, Invalid},
    {"EightBytes", "hex:01,02,03,04,05,06,07,08", std::nullopt, Failed},
    {"ContinuedLine", "hex(4):2a,\\\n  00,00,00", 42, ""},
};

TEST_P(SpeedStateTest, ReadsAsTheProgramWould) {
    // Every case runs twice. The CRLF run replaces each "\n", including the one inside
    // ContinuedLine's backslash continuation, so a "\r" must also be accepted before a continued
    // line's break.
    for (const char* eol : {"\n", "\r\n"}) {
        std::string text = Header + BaseKey + "\"Game Speed\"=" + GetParam().value + "\n";
        if (std::string(eol) == "\r\n") {
            std::string crlf;
            for (char c : text)
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
        const regfile::SpeedState state = BaseGame(text);
        EXPECT_EQ(state.speed, GetParam().speed);
        EXPECT_EQ(state.error, GetParam().error);
        // BaseKey is in every text, so the key is always found, even when reading fails.
        EXPECT_TRUE(state.keyFound);
    }
}

INSTANTIATE_TEST_SUITE_P(States, SpeedStateTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegFileTest, MissingKeyAndMissingValueGiveTheReadErrorAndTellTheKeyApart) {
    const regfile::SpeedState noKey = BaseGame(Header);
    EXPECT_FALSE(noKey.speed);
    EXPECT_EQ(noKey.error, Failed);
    EXPECT_FALSE(noKey.keyFound);

    const regfile::SpeedState noValue = BaseGame(Header + BaseKey + "\"Other\"=dword:00000001\n");
    EXPECT_FALSE(noValue.speed);
    EXPECT_EQ(noValue.error, Failed);
    EXPECT_TRUE(noValue.keyFound);

    // A parent key alone is no game key.
    EXPECT_FALSE(BaseGame(Header + "[Software\\\\Microsoft\\\\Microsoft Games] 1\n").keyFound);
}

TEST(RegFileTest, KeysAndNamesMatchWithoutCaseAndEscapesAreRead) {
    // Key and value name are all lower case here, yet must still match KeyPaths[1] and
    // SpeedValueName; dword 0x3c is 60.
    const std::string text =
        Header + "[software\\\\microsoft\\\\microsoft games\\\\age of empires II: the conquerors "
                 "expansion\\\\1.0] 1\n"
                 "\"game speed\"=dword:0000003c\n"
                 "\"Path\"=\"C:\\\\Games\\\\AoE \\\"II\\\" \\x00e9\"\n"
                 "@=\"default\"\n";
    const regfile::File file = regfile::Parse(text);
    EXPECT_EQ(regfile::ReadSpeed(file, GameTable::KeyPaths[1], GameTable::SpeedValueName).speed,
              60);
    // Dropping the table path's first character gives the key as the parsed file stores it.
    const auto& key = file.keys.at(std::string(GameTable::KeyPaths[1] + 1));
    const std::vector<uint8_t>& path = key.at("Path").data;
    const std::u16string expected = u"C:\\Games\\AoE \"II\" \u00e9";
    // A string is stored as UTF-16LE plus a zero unit: these 19 characters, after the \\, \" and
    // \x00e9 escapes are read, take 40 bytes.
    ASSERT_EQ(path.size(), (expected.size() + 1) * 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(path[2 * i] | path[2 * i + 1] << 8, expected[i]) << i;
    // "@" is the key's default value, stored under the empty name.
    EXPECT_TRUE(key.count(""));
}

TEST(RegFileTest, ArchitectureComesFromTheHeader) {
    EXPECT_EQ(regfile::Parse("WINE REGISTRY Version 2\n#arch=win32\n").arch, "win32");
    EXPECT_EQ(regfile::Parse(Header).arch, "win64");
    // With no #arch line the architecture stays empty.
    EXPECT_EQ(regfile::Parse("WINE REGISTRY Version 2\n").arch, "");
}

} // namespace
