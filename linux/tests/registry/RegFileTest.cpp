// Wine's registry files as Wine writes them, and what Quorvel would show for each state of a
// game's speed value.

#include "linux/registry/RegFile.h"
#include "store/GameTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

const std::string Header = "WINE REGISTRY Version 2\n"
                           ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                           "#arch=win64\n\n";
const std::string BaseKey = "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] "
                            "1734220000\n#time=1db4ee1c0a2b3c4\n";

regfile::SpeedState BaseGame(const std::string& text) {
    return regfile::ReadSpeed(regfile::Parse(text), GameTable::KeyPaths[0],
                              GameTable::SpeedValueName);
}

const std::vector<std::string> GameKeys(GameTable::KeyPaths.begin(), GameTable::KeyPaths.end());

// A file holding text, removed at the end of the test.
class TempFile {
public:
    explicit TempFile(const std::string& text) {
        char pattern[] = "/tmp/quorvel-regfile-XXXXXX";
        close(mkstemp(pattern));
        m_path = pattern;
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Load of text, which must succeed.
regfile::File Loaded(const std::string& text, const std::vector<std::string>& keep) {
    regfile::File file;
    std::string error;
    EXPECT_TRUE(regfile::Load(TempFile(text).Path(), keep, file, error)) << error;
    return file;
}

// The error of Load on path, which must fail.
std::string LoadError(const std::string& path) {
    regfile::File file;
    std::string error;
    EXPECT_FALSE(regfile::Load(path, GameKeys, file, error));
    return error;
}

void ExpectSameKeys(const regfile::File& a, const regfile::File& b) {
    ASSERT_EQ(a.keys.size(), b.keys.size());
    for (auto x = a.keys.begin(), y = b.keys.begin(); x != a.keys.end(); ++x, ++y) {
        EXPECT_EQ(x->first, y->first);
        ASSERT_EQ(x->second.size(), y->second.size()) << x->first;
        for (auto v = x->second.begin(), w = y->second.begin(); v != x->second.end(); ++v, ++w) {
            EXPECT_EQ(v->first, w->first);
            EXPECT_EQ(v->second.type, w->second.type) << v->first;
            EXPECT_EQ(v->second.data, w->second.data) << v->first;
        }
    }
}

struct Case {
    const char* name;
    std::string value; // the line after "Game Speed"=
    std::optional<int32_t> speed;
    const char* error;
};

class SpeedStateTest : public ::testing::TestWithParam<Case> {};

const char* const Failed = "Failed to get data for 'Game Speed'";
const char* const Invalid = "Invalid data type for 'Game Speed'";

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
    for (const char* eol : {"\n", "\r\n"}) {
        std::string text = Header + BaseKey + "\"Game Speed\"=" + GetParam().value + "\n";
        if (std::string(eol) == "\r\n") {
            std::string crlf;
            for (char c : text)
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
        for (const regfile::File& file : {regfile::Parse(text), Loaded(text, GameKeys)}) {
            const regfile::SpeedState state =
                regfile::ReadSpeed(file, GameTable::KeyPaths[0], GameTable::SpeedValueName);
            EXPECT_EQ(state.speed, GetParam().speed);
            EXPECT_EQ(state.error, GetParam().error);
            EXPECT_TRUE(state.keyFound);
        }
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
    const std::string text =
        Header + "[software\\\\microsoft\\\\microsoft games\\\\age of empires II: the conquerors "
                 "expansion\\\\1.0] 1\n"
                 "\"game speed\"=dword:0000003c\n"
                 "\"Path\"=\"C:\\\\Games\\\\AoE \\\"II\\\" \\x00e9\"\n"
                 "@=\"default\"\n";
    const regfile::File file = regfile::Parse(text);
    EXPECT_EQ(regfile::ReadSpeed(file, GameTable::KeyPaths[1], GameTable::SpeedValueName).speed,
              60);
    const auto& key = file.keys.at(std::string(GameTable::KeyPaths[1] + 1));
    const std::vector<uint8_t>& path = key.at("Path").data;
    const std::u16string expected = u"C:\\Games\\AoE \"II\" \u00e9";
    ASSERT_EQ(path.size(), (expected.size() + 1) * 2);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(path[2 * i] | path[2 * i + 1] << 8, expected[i]) << i;
    EXPECT_TRUE(key.count(""));
}

TEST(RegFileTest, ArchitectureComesFromTheHeader) {
    EXPECT_EQ(regfile::Parse("WINE REGISTRY Version 2\n#arch=win32\n").arch, "win32");
    EXPECT_EQ(regfile::Parse(Header).arch, "win64");
    EXPECT_EQ(regfile::Parse("WINE REGISTRY Version 2\n").arch, "");
    // Wine reads the options of the file before its first key only.
    EXPECT_EQ(regfile::Parse(Header + BaseKey + "#arch=win32\n").arch, "win64");
}

TEST(RegFileTest, LoadKeepsTheHeaderAndOnlyTheAskedKeys) {
    const std::string text =
        Header + "[Software\\\\Wine] 1\n\"Version\"=\"win10\"\n\n" + BaseKey +
        "\"Game Speed\"=dword:0000002a\n\n"
        "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0\\\\Sub] 1\n"
        "\"Game Speed\"=dword:00000001\n";
    const regfile::File file = Loaded(text, GameKeys);
    EXPECT_EQ(file.arch, "win64");
    ASSERT_EQ(file.keys.size(), 1u);
    EXPECT_EQ(regfile::ReadSpeed(file, GameTable::KeyPaths[0], GameTable::SpeedValueName).speed,
              42);
    EXPECT_FALSE(
        regfile::ReadSpeed(file, GameTable::KeyPaths[1], GameTable::SpeedValueName).keyFound);
    // Paths without a leading backslash, in any case.
    EXPECT_EQ(Loaded(text, {"software\\WINE"}).keys.begin()->first, "Software\\Wine");
    ExpectSameKeys(Loaded(text, {"software\\WINE"}), regfile::Parse(text, {"\\SOFTWARE\\wine"}));
    // Nothing to keep: the header alone.
    const regfile::File header = Loaded(text, {});
    EXPECT_EQ(header.arch, "win64");
    EXPECT_TRUE(header.keys.empty());
}

TEST(RegFileTest, LoadReadsLinesLongerThanItsBufferAndAcrossIt) {
    // Keys of all lengths around a long continued value in a kept key, some 600 KB in all.
    std::string text = Header, blob = "\"Blob\"=hex:";
    for (int i = 0; i < 100000; ++i)
        blob += i % 25 == 24 ? "ab,\\\n  " : "ab,";
    for (int i = 0; i < 3000; ++i)
        text += "\n[Software\\\\Filler" + std::to_string(i) + "] 1\n\"" +
                std::string(i % 150, 'x') + "\"=dword:00000001\n";
    text +=
        "\n" + BaseKey + blob + "01\n\"Game Speed\"=dword:0000002a\n" + text.substr(Header.size());
    const regfile::File file = Loaded(text, GameKeys);
    ExpectSameKeys(file, regfile::Parse(text, GameKeys));
    ASSERT_EQ(file.keys.size(), 1u);
    // Held as far as it tells what it is, read whole for its damage and its end.
    const regfile::Value& held = file.keys.begin()->second.at("Blob");
    EXPECT_EQ(held.data, std::vector<uint8_t>(regfile::HeldData, 0xab));
    EXPECT_TRUE(held.cut);
    EXPECT_EQ(regfile::Parse(text)
                  .keys.at(std::string(GameTable::KeyPaths[0]).substr(1))
                  .at("Blob")
                  .data.size(),
              100001u);
    EXPECT_EQ(regfile::ReadSpeed(file, GameTable::KeyPaths[0], GameTable::SpeedValueName).speed,
              42);
}

// Load reads the file in blocks of 64 KB: the game's lines at every place around a block's end,
// in LF and CRLF files, after a line longer than a block, and the key as the file's last line,
// read as Parse reads the whole text.
TEST(RegFileTest, LoadReadsTheSameAtEveryPlaceOfItsBuffer) {
    constexpr size_t Block = 1 << 16;
    const std::string aoc =
        "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires II: The Conquerors "
        "Expansion\\\\1.0]\n";
    for (const bool crlf : {false, true})
        for (const size_t before : {size_t(0), 3 * Block})
            for (size_t at = Block - 90; at < Block + 8; ++at)
                for (const bool last : {false, true}) {
                    std::string text = Header;
                    text.append(";").append(before, 'x').append("\n");
                    text.append(";").append(at > text.size() + 2 ? at - text.size() - 2 : 0, 'x');
                    text.append("\n").append(BaseKey);
                    text.append("\"Game Speed\"=hex(4):2a,00,\\\n  00,00\n");
                    if (last) text.append(aoc);
                    if (crlf) {
                        std::string lines;
                        for (const char c : text)
                            (c == '\n' ? lines += "\r\n" : lines += c);
                        text = std::move(lines);
                    }
                    SCOPED_TRACE(std::to_string(at) + (crlf ? " CRLF" : " LF") +
                                 (last ? ", a key last" : ""));
                    const regfile::File loaded = Loaded(text, GameKeys);
                    EXPECT_EQ(loaded.damagedLine, 0u);
                    ExpectSameKeys(loaded, regfile::Parse(text, GameKeys));
                    EXPECT_EQ(regfile::ReadSpeed(loaded, GameTable::KeyPaths[0],
                                                 GameTable::SpeedValueName)
                                  .speed,
                              42);
                    EXPECT_EQ(regfile::ReadSpeed(loaded, GameTable::KeyPaths[1],
                                                 GameTable::SpeedValueName)
                                  .keyFound,
                              last);
                }
}

// Load looks at most lines sixteen bytes at a time and reads the others in full: each kind of
// line in a key that is not kept, with its escape, zero byte, line end or bad byte at every place
// of the sixteen, once inside a block and once across a block's end, is read as the full reading
// reads it.
TEST(RegFileTest, LoadReadsEveryLineAsTheFullReadingDoes) {
    constexpr size_t Block = 1 << 16;
    const auto Lines = [](const std::string& x) -> std::vector<std::string> {
        return {
            "\"" + x + "\\\\b\"=\"v\"",   // an escaped backslash in a name
            "\"N\"=\"" + x + "\\\"z\"",   // an escaped quote in a string
            "\"N\"=\"" + x + "\\\"",      // ... and no end after it
            "\"" + x + "\\\"\"=dword:1",  // ... in a name
            "\"N\"=str(2):\"" + x + "\\", // a backslash that escapes the line's end
            "\"N\"=\"" + x + "\\",        // ... with CRLF (below)
            "\"N\"=str(7):\"" + x + std::string(1, '\0') + "\"", // a zero byte
            "\"N\"=\"" + x + "\r\"",                             // a lone CR inside the string
            "\"N\"=\"" + x + "\\\\\\\\\" tail",    // escaped backslashes, then the end
            "\"N\"=\"" + x,                        // no end
            "[Software\\\\" + x + "\\\\Sub] 1",    // a key
            "[Software\\\\" + x + "\\]\\\\Sub] 1", // an escaped ']' in a key
            "[Software\\\\" + x + "\xc3\xa9] 1",   // a byte over 0x7f
            "\"B\"=hex:" + x.substr(0, x.size() / 3 * 3) + "ab,abc",            // a byte over ff
            "\"B\"=hex(3):" + x.substr(0, x.size() / 3 * 3) + "ab,\\\n  ab,cd", // goes on
            "\"B\"=hex:" + x.substr(0, x.size() / 3 * 3) + "a,b",               // one digit
            "\"N\"=dword:" + x,                                                 // anything after
            x.empty() ? "\t;" : x,                                              // not a value line
        };
    };
    const std::string game = "\"Game Speed\"=dword:0000002a\n";
    for (size_t k = 0; k < 34; ++k) {
        std::string x;
        for (size_t i = 0; i < k; ++i)
            x += i % 3 == 2 ? ',' : "0a"[i % 3 == 1];
        for (const bool across : {false, true})
            for (const std::string& line : Lines(x)) {
                const std::string eol = line.back() == '\\' && x.size() % 2 ? "\r\n" : "\n";
                std::string text = Header + "[Software\\\\Filler] 1\n";
                if (across) {
                    // The line begins 20 bytes before the block's end.
                    text += ";" + std::string(Block - 20 - text.size() - 2, 'x') + "\n";
                }
                text += line + eol + BaseKey + game;
                SCOPED_TRACE(std::to_string(k) + (across ? " across: " : ": ") + line);
                const regfile::File whole = regfile::Parse(text);
                const regfile::File loaded = Loaded(text, GameKeys);
                EXPECT_EQ(loaded.damagedLine, whole.damagedLine);
                EXPECT_EQ(Loaded(text, {}).damagedLine, whole.damagedLine);
                const auto state = [](const regfile::File& file) {
                    const regfile::SpeedState s =
                        regfile::ReadSpeed(file, GameTable::KeyPaths[0], GameTable::SpeedValueName);
                    return std::make_tuple(s.speed, s.error, s.keyFound);
                };
                EXPECT_EQ(state(loaded), state(whole));
            }
    }
    // A key whose path is as long as a kept one's is read in full, and kept only when it is one.
    for (const auto& [key, kept] :
         {std::pair{"[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.1] 1\n",
                    false},
          std::pair{"[Software\\\\Microsoft\\\\Microsoft Games\\\\AGE OF EMPIRES\\\\2.0] 1\n",
                    true}}) {
        const std::string text = Header + key + game;
        ExpectSameKeys(Loaded(text, GameKeys), regfile::Parse(text, GameKeys));
        EXPECT_EQ(Loaded(text, GameKeys).keys.size(), kept ? 1u : 0u);
    }
}

// A file as Wine's loader would take it: the first line it rejects or drops, and what Quorvel
// would then read. The header takes lines 1-5, BaseKey 6-7.
struct Damage {
    const char* name;
    std::string text;
    size_t line;
    std::optional<int32_t> speed;
    const char* error;
    bool keyFound;
};

class DamageTest : public ::testing::TestWithParam<Damage> {};

const std::string Speed3 = "\"Game Speed\"=dword:00000003\n";

const Damage Damages[] = {
    {"Whole", Header + BaseKey + Speed3, 0, 3, "", true},
    // Wine takes these as they are.
    {"BlanksAndOddNumbers",
     Header + "  " + BaseKey + "\t\"Game Speed\" = dword:123456789\n\"B\"=hex:0001,\\ x\n 0x2\n", 0,
     0x23456789, "", true},
    {"KeyCutShort", Header + BaseKey + Speed3 + "[Software\\\\Wine\\\\Dll", 9, 3, "", true},
    {"KeyWithoutBracket",
     Header + "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0\n" + Speed3, 6,
     std::nullopt, Failed, false},
    {"ValueOutsideAKey", Header + Speed3 + BaseKey, 6, std::nullopt, Failed, true},
    {"LastLineCutShort", Header + BaseKey + "\"Game Speed\"=dword:0000", 8, 0, "", true},
    {"ZeroBytesAtTheEnd", Header + BaseKey + Speed3 + std::string(200000, '\0'), 9, 3, "", true},
    {"ZeroBytesInALine", Header + BaseKey + std::string(3, '\0') + "\n" + Speed3, 8, 3, "", true},
    // A value whose data cannot be read stays without type or data, in place of an older one.
    {"UnknownData", Header + BaseKey + Speed3 + "\"Game Speed\"=dwrod:3\n", 9, std::nullopt,
     Invalid, true},
    {"UnknownStringType", Header + BaseKey + "\"Game Speed\"=str(4):\"3\"\n", 8, std::nullopt,
     Invalid, true},
    {"StringWithoutEnd", Header + BaseKey + "\"Game Speed\"=\"3\n", 8, std::nullopt, Invalid, true},
    {"ByteOverFF", Header + BaseKey + "\"Game Speed\"=hex(4):123\n", 8, std::nullopt, Invalid,
     true},
    {"ValueNameWithoutEquals", Header + BaseKey + "\"Game Speed\" dword:3\n", 8, std::nullopt,
     Failed, true},
    {"ContinuedPastTheEnd", Header + BaseKey + "\"Game Speed\"=hex(4):2a,\\", 8, std::nullopt,
     Invalid, true},
    {"ContinuedIntoNothing", Header + BaseKey + "\"Game Speed\"=hex(4):2a,\\\n", 8, std::nullopt,
     Invalid, true},
    {"ContinuedTwicePastTheEnd", Header + BaseKey + "\"Game Speed\"=hex(4):2a,\\\n  00,\\", 9,
     std::nullopt, Invalid, true},
    // The next key's line is taken for the value's bytes and lost: what follows stays in the key.
    {"ContinuedIntoAKey",
     Header + BaseKey +
         "\"Game Speed\"=hex(4):2a,\\\n[Software\\\\Wine] 1\n\"Game Speed\"=dword:5\n",
     9, 5, "", true},
    {"UnrecognizedLine", Header + BaseKey + "Game Speed=3\n" + Speed3, 8, 3, "", true},
    // Wine loads nothing of these.
    {"OtherVersion", "WINE REGISTRY Version 1\n" + BaseKey + Speed3, 1, std::nullopt, Failed,
     false},
    {"UnknownArchitecture", "WINE REGISTRY Version 2\n#arch=win16\n" + BaseKey + Speed3, 2,
     std::nullopt, Failed, false},
    {"SecondArchitecture", Header + "#arch=win32\n" + BaseKey + Speed3, 6, std::nullopt, Failed,
     false},
};

TEST_P(DamageTest, FindsTheFirstLineWineDropsAndReadsTheRestAsWine) {
    const Damage& c = GetParam();
    for (const regfile::File& file :
         {regfile::Parse(c.text), regfile::Parse(c.text, GameKeys), Loaded(c.text, GameKeys)}) {
        EXPECT_EQ(file.damagedLine, c.line);
        const regfile::SpeedState state =
            regfile::ReadSpeed(file, GameTable::KeyPaths[0], GameTable::SpeedValueName);
        EXPECT_EQ(state.speed, c.speed);
        EXPECT_EQ(state.error, c.error);
        EXPECT_EQ(state.keyFound, c.keyFound);
    }
    // Keeping no key still reads the whole file for its damage.
    EXPECT_EQ(regfile::Parse(c.text, {}).damagedLine, c.line);
    EXPECT_EQ(Loaded(c.text, {}).damagedLine, c.line);
}

INSTANTIATE_TEST_SUITE_P(Files, DamageTest, ::testing::ValuesIn(Damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegFileTest, AKeyThatComesTwiceHasTheValuesOfBothAndTheLastOfEach) {
    // As Wine's loader: the second [key] opens the same key, a value set again replaces.
    const std::string text = Header + BaseKey + "\"Game Speed\"=dword:00000001\n\"A\"=\"a\"\n\n" +
                             BaseKey + "\"game speed\"=dword:00000002\n\"B\"=\"b\"\n";
    for (const regfile::File& file : {regfile::Parse(text), Loaded(text, GameKeys)}) {
        EXPECT_EQ(regfile::ReadSpeed(file, GameTable::KeyPaths[0], GameTable::SpeedValueName).speed,
                  2);
        ASSERT_EQ(file.keys.size(), 1u);
        EXPECT_EQ(file.keys.begin()->second.size(), 3u);
    }
}

// Wine opens one key for every spelling of its path (leading, trailing and doubled backslashes
// dropped), and a value set in two blocks of it keeps the later one.
TEST(RegFileTest, KeysAreNamedAsWineNamesThem) {
    const std::string aoe = "Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires";
    const struct {
        const char* what;
        std::string keys;
        int32_t speed;
    } rows[] = {
        {"a trailing backslash after the plain block",
         "[" + aoe + "\\\\2.0] 1\n\"Game Speed\"=dword:00000014\n\n[" + aoe +
             "\\\\2.0\\\\] 2\n\"Game Speed\"=dword:00000019\n",
         0x19},
        {"a leading backslash", "[\\\\" + aoe + "\\\\2.0] 1\n\"Game Speed\"=dword:00000014\n",
         0x14},
        {"doubled backslashes",
         "[Software\\\\\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1\n"
         "\"Game Speed\"=dword:00000015\n",
         0x15},
        {"two trailing backslashes", "[" + aoe + "\\\\2.0\\\\\\\\] 1\n\"Game Speed\"=dword:16\n",
         0x16},
        {"an escaped backslash", "[" + aoe + "\\x005c2.0\\x005c] 1\n\"Game Speed\"=dword:17\n",
         0x17},
    };
    for (const auto& row : rows) {
        const std::string text = Header + row.keys;
        for (const regfile::File& file :
             {regfile::Parse(text), regfile::Parse(text, GameKeys), Loaded(text, GameKeys)}) {
            EXPECT_EQ(file.damagedLine, 0u) << row.what;
            EXPECT_EQ(
                regfile::ReadSpeed(file, GameTable::KeyPaths[0], GameTable::SpeedValueName).speed,
                row.speed)
                << row.what;
            EXPECT_EQ(file.keys.size(), 1u) << row.what;
        }
    }
    EXPECT_EQ(regfile::KeyPath("\\\\A\\\\\\B\\"), "A\\B");
    EXPECT_EQ(regfile::KeyPath("\\"), "");
}

// Wine takes the architecture from system.reg (win32 when it names none) and loads nothing of a
// user.reg that names another: damaged there.
TEST(RegFileTest, AUserRegOfAnotherArchitectureIsDamagedWhole) {
    const std::string user32 = "WINE REGISTRY Version 2\n\n#arch=win32\n\n" + BaseKey + Speed3;
    const struct {
        std::string system, user;
        bool loaded;
        size_t line;
    } rows[] = {
        {"win64", user32, false, 3},
        {"", Header + BaseKey + Speed3, false, 4},
        {"win32", user32, true, 0},
        {"win64", Header + BaseKey + Speed3, true, 0},
        {"win64", "WINE REGISTRY Version 2\n" + BaseKey + Speed3, true, 0},
        // Damaged earlier: the earlier line stays.
        {"win32", "WINE REGISTRY Version 2\nx\n#arch=win64\n" + BaseKey + Speed3, false, 2},
    };
    for (const auto& row : rows) {
        regfile::File user = Loaded(row.user, GameKeys);
        EXPECT_EQ(regfile::MatchArchitecture(row.system, user), row.loaded) << row.system << "\n"
                                                                            << row.user;
        EXPECT_EQ(user.damagedLine, row.line) << row.system << "\n" << row.user;
        // What the file holds is still shown.
        EXPECT_EQ(regfile::ReadSpeed(user, GameTable::KeyPaths[0], GameTable::SpeedValueName).speed,
                  3)
            << row.system << "\n"
            << row.user;
    }
}

TEST(RegFileTest, LoadTellsWhyAFileCannotBeRead) {
    EXPECT_EQ(LoadError("/nonexistent/user.reg"), "No such file or directory");
    EXPECT_EQ(LoadError("/tmp"), "a folder, not a file");
    EXPECT_EQ(LoadError(TempFile("").Path()), "is empty");
    for (const char* text : {"\n", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n", "WINE REG"})
        EXPECT_EQ(LoadError(TempFile(text).Path()),
                  "not a Wine registry file (no \"WINE REGISTRY Version\" header)")
            << text;
}

} // namespace
