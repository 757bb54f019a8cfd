// Whatever another program may have left under "Game Speed": start-up and the game choice show
// the value or the store's message, Change then stores the shown value, and nothing but the
// selected game's value ever changes.

#include "tests/ui/MainFormFixture.h"

using fixtures::ReadFailed;
using fixtures::StoredValue;
using fixtures::WriteFailed;
using fixtures::WrongType;

namespace {

struct HostileCase {
    const char* name;
    StoredValue stored;
    int shown;           // the slider after the read, when it succeeds ...
    const char* error;   // ... or the read's message
    bool onlyGameFolder; // the game's folder exists, its version key does not
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<BYTE> Bytes(size_t n, BYTE fill) {
    return std::vector<BYTE>(n, fill);
}

StoredValue Strings(DWORD type, const std::string& text) {
    return StoredValue::Raw(type, std::vector<BYTE>(text.begin(), text.end()));
}

const HostileCase Cases[] = {
    {"DwordMax", StoredValue::Dword(0x7FFFFFFF), 160, nullptr, false},
    {"DwordMin", StoredValue::Dword(0x80000000), 1, nullptr, false},
    {"SzEmpty", Strings(REG_SZ, std::string(1, '\0')), 0, WrongType, false},
    {"SzOneDigit", Strings(REG_SZ, std::string("7\0", 2)), 0, WrongType, false},
    {"SzThreeDigits", Strings(REG_SZ, std::string("150\0", 4)), 0, WrongType, false},
    {"SzFourDigits", Strings(REG_SZ, std::string("1500\0", 5)), 0, ReadFailed, false},
    {"SzLong", Strings(REG_SZ, std::string(300, '9') + '\0'), 0, ReadFailed, false},
    {"ExpandSzShort", Strings(REG_EXPAND_SZ, std::string("15\0", 3)), 0, WrongType, false},
    {"ExpandSzLong", Strings(REG_EXPAND_SZ, std::string("%PATH%\0", 7)), 0, ReadFailed, false},
    {"MultiSzShort", Strings(REG_MULTI_SZ, std::string("1\0\0", 3)), 0, WrongType, false},
    {"MultiSzLong",
     Strings(REG_MULTI_SZ, std::string("15\0"
                                       "16\0\0",
                                       7)),
     0, ReadFailed, false},
    {"BinaryEmpty", StoredValue::Raw(REG_BINARY, {}), 0, WrongType, false},
    {"BinaryOne", StoredValue::Raw(REG_BINARY, Bytes(1, 42)), 0, WrongType, false},
    {"BinaryFive", StoredValue::Raw(REG_BINARY, Bytes(5, 42)), 0, ReadFailed, false},
    {"BinaryOneMiB", StoredValue::Raw(REG_BINARY, Bytes(1 << 20, 0xA5)), 0, ReadFailed, false},
    {"NoneEmpty", StoredValue::Raw(REG_NONE, {}), 0, WrongType, false},
    {"NoneFour", StoredValue::Raw(REG_NONE, Bytes(4, 1)), 0, WrongType, false},
    {"OnlyGameFolder", StoredValue::NoKey(), 0, ReadFailed, true},
};

// Where each game's version key lives.
const char* const GameFolders[2] = {
    "Software\\Microsoft\\Microsoft Games\\Age of Empires",
    "Software\\Microsoft\\Microsoft Games\\Age of Empires II: The Conquerors Expansion",
};

class HostileDataTest : public MainFormTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    // Puts the case's state on game, a plain 42 on the other game.
    void Seed(int game) {
        fixtures::SetGame(1 - game, StoredValue::Dword(42));
        fixtures::SetGame(game, GetParam().stored);
        if (GetParam().onlyGameFolder) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, GameFolders[game], 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
    }

    // What the read shows: the error box, or nothing; shownBefore is the slider until then.
    void ExpectRead(const TMainForm& form, int shownBefore) {
        const HostileCase& c = GetParam();
        if (c.error) {
            ASSERT_EQ(m_boxes.Seen().size(), 1u);
            EXPECT_EQ(m_boxes.Seen()[0].text, c.error);
            EXPECT_EQ(form.TrackBar->Position(), shownBefore);
        } else {
            EXPECT_TRUE(m_boxes.Seen().empty());
            EXPECT_EQ(form.TrackBar->Position(), c.shown);
        }
        EXPECT_EQ(TextOf(form.ValueLabel->Handle()), std::to_string(form.TrackBar->Position()));
    }

    // Change stores the shown value as a REG_DWORD, or fails where the key is missing; either
    // way nothing else in HKEY_CURRENT_USER changes.
    void ExpectChange(TMainForm& form, int game) {
        const auto before = fixtures::ExportCurrentUser();
        const size_t boxes = m_boxes.Seen().size();
        SendMessageA(form.Button2->Handle(), BM_CLICK, 0, 0);
        ASSERT_EQ(m_boxes.Seen().size(), boxes + 1);
        const auto after = fixtures::ExportCurrentUser();
        const std::string value = "HKCU\\" + std::string(fixtures::GameKeys[game]) + "\\Game Speed";
        if (GetParam().onlyGameFolder) {
            EXPECT_EQ(m_boxes.Seen().back().text, WriteFailed);
            EXPECT_EQ(fixtures::Changes(before, after), std::vector<std::string>{});
            EXPECT_EQ(fixtures::GetGame(game), StoredValue::NoKey());
        } else {
            EXPECT_EQ(m_boxes.Seen().back().caption, "Information");
            EXPECT_EQ(fixtures::GetGame(game),
                      StoredValue::Dword(static_cast<uint32_t>(form.TrackBar->Position())));
            EXPECT_EQ(fixtures::Changes(before, after), std::vector<std::string>{value});
        }
        EXPECT_EQ(fixtures::GetGame(1 - game), StoredValue::Dword(42));
    }
};

TEST_P(HostileDataTest, AtStartUpThenChange) {
    Seed(0);
    const auto before = fixtures::ExportCurrentUser();
    TMainForm& form = Create();
    ExpectRead(form, 15);
    EXPECT_EQ(fixtures::Changes(before, fixtures::ExportCurrentUser()), std::vector<std::string>{});
    ExpectChange(form, 0);
}

TEST_P(HostileDataTest, WhenChosenThenChange) {
    Seed(1);
    TMainForm& form = Create();
    ASSERT_EQ(form.TrackBar->Position(), 42);
    const auto before = fixtures::ExportCurrentUser();
    SendMessageA(form.AOCRB->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(form.AOCRB->Checked());
    ExpectRead(form, 42);
    EXPECT_EQ(fixtures::Changes(before, fixtures::ExportCurrentUser()), std::vector<std::string>{});
    ExpectChange(form, 1);
}

INSTANTIATE_TEST_SUITE_P(States, HostileDataTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program changes the value while the window is open: the next choice shows it.
TEST_F(MainFormTest, ValueChangedElsewhereIsWhatTheNextChoiceShows) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    fixtures::SetGame(1, StoredValue::Dword(60));
    TMainForm& form = Create();
    for (uint32_t v : {10u, 150u, 3u}) {
        fixtures::SetGame(0, StoredValue::Dword(v));
        fixtures::SetGame(1, StoredValue::Dword(v + 1));
        SendMessageA(form.AOCRB->Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(form.TrackBar->Position(), static_cast<int>(v + 1));
        SendMessageA(form.AOKRB->Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(form.TrackBar->Position(), static_cast<int>(v));
    }
    EXPECT_TRUE(m_boxes.Seen().empty());
}

} // namespace
