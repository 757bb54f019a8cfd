// The game speed store against the real registry of the test's Wine prefix.

#include "platform/Registry.h"
#include "store/GameSpeed.h"
#include "tests/fixtures/RegistryState.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using fixtures::ReadFailed;
using fixtures::StoredValue;
using fixtures::WriteFailed;
using fixtures::WrongType;

namespace {

// One registry state for a game, with the outcomes expected when it is read and when it is
// written.
struct StoreCase {
    const char* name;
    StoredValue state;
    const char* sddl;                 // a security descriptor for the key, or none
    std::optional<int32_t> readValue; // what ReadGameSpeed returns ...
    const char* readError;            // ... or the message it raises
    bool writeSucceeds;               // whether WriteGameSpeed(20) stores a REG_DWORD 20
};

// Failure output names the case and then the stored state, as printed by the fixtures.
void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name << ' ';
    fixtures::PrintTo(c.state, os);
}

// Stored bits are taken as a signed int, so 0xFFFFFFFF reads as -1 and 0x80000000 as INT32_MIN.
// Four-byte Binary4 fails on its type, while the eight-byte Binary8 and Qword fail the read
// itself. ReadOnlyKey grants only key read, so reading works and writing fails. "D:P" grants
// nothing, so both fail. A missing key fails the write too, but a missing value is created by it.
const StoreCase Cases[] = {
    {"KeyMissing", StoredValue::NoKey(), nullptr, {}, ReadFailed, false},
    {"ValueMissing", StoredValue::NoValue(), nullptr, {}, ReadFailed, true},
    {"Dword15", StoredValue::Dword(15), nullptr, 15, nullptr, true},
    {"DwordAllOnes", StoredValue::Dword(0xFFFFFFFF), nullptr, -1, nullptr, true},
    {"Dword1000", StoredValue::Dword(1000), nullptr, 1000, nullptr, true},
    {"DwordMinInt", StoredValue::Dword(0x80000000), nullptr, INT32_MIN, nullptr, true},
    {"Sz15", StoredValue::Sz("15"), nullptr, {}, WrongType, true},
    {"SzLong", StoredValue::Sz("15000"), nullptr, {}, ReadFailed, true},
    {"Binary4", StoredValue::Raw(REG_BINARY, {15, 0, 0, 0}), nullptr, {}, WrongType, true},
    {"Binary8",
     StoredValue::Raw(REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}),
     nullptr,
     {},
     ReadFailed,
     true},
    {"Qword",
     StoredValue::Raw(REG_QWORD, {15, 0, 0, 0, 0, 0, 0, 0}),
     nullptr,
     {},
     ReadFailed,
     true},
    // The registry delivers 2 bytes; the upper two bytes of the result read as zero.
    {"DwordTwoBytes", StoredValue::Raw(REG_DWORD, {0x34, 0x12}), nullptr, 0x1234, nullptr, true},
    {"ReadOnlyKey", StoredValue::Dword(42), "D:P(A;;KR;;;WD)", 42, nullptr, false},
    {"NoAccess", StoredValue::Dword(42), "D:P", {}, ReadFailed, false},
};

// Each case runs for game 0 and for game 1. The other game holds 77 throughout, so a read or write
// that touches the wrong key shows up.
class GameSpeedStoreTest : public fixtures::GameRegistryTest,
                           public ::testing::WithParamInterface<std::tuple<int, StoreCase>> {
protected:
    int Game() const { return std::get<0>(GetParam()); }
    int Other() const { return 1 - Game(); }
    const StoreCase& Case() const { return std::get<1>(GetParam()); }

    // Both values are stored before the security descriptor is applied, since afterwards the key
    // may no longer accept them.
    void SetUp() override {
        GameRegistryTest::SetUp();
        fixtures::SetGame(Other(), StoredValue::Dword(77));
        fixtures::SetGame(Game(), Case().state);
        if (Case().sddl) m_security.emplace(Game(), Case().sddl);
    }
    // Access is restored first, so the base fixture can clean up a key that the case locked.
    void TearDown() override {
        m_security.reset();
        GameRegistryTest::TearDown();
    }

    std::optional<fixtures::ScopedKeySecurity> m_security;
};

// A read must leave both games exactly as stored. Access is restored before the state is read
// back, because under "D:P" the key could not otherwise be read back.
TEST_P(GameSpeedStoreTest, ReadReturnsStoredValueOrRaisesAndChangesNothing) {
    if (Case().readValue) {
        EXPECT_EQ(ReadGameSpeed(uint8_t(Game())), *Case().readValue);
    } else {
        try {
            ReadGameSpeed(uint8_t(Game()));
            ADD_FAILURE() << "no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), Case().readError);
        }
    }
    m_security.reset();
    EXPECT_EQ(fixtures::GetGame(Game()), Case().state);
    EXPECT_EQ(fixtures::GetGame(Other()), StoredValue::Dword(77));
}

// A successful write must leave exactly a REG_DWORD 20, and a failed one the untouched earlier
// state, with the other game at 77 in both cases.
TEST_P(GameSpeedStoreTest, WriteStoresDwordOrRaisesAndChangesNothingElse) {
    if (Case().writeSucceeds) {
        EXPECT_TRUE(WriteGameSpeed(uint8_t(Game()), 20));
    } else {
        try {
            WriteGameSpeed(uint8_t(Game()), 20);
            ADD_FAILURE() << "no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), WriteFailed);
        }
    }
    m_security.reset();
    EXPECT_EQ(fixtures::GetGame(Game()),
              Case().writeSucceeds ? StoredValue::Dword(20) : Case().state);
    EXPECT_EQ(fixtures::GetGame(Other()), StoredValue::Dword(77));
}

// The two games times 14 cases give 28 instances of each test, named for example BaseGame_Dword15
// or Expansion_NoAccess.
INSTANTIATE_TEST_SUITE_P(States, GameSpeedStoreTest,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::ValuesIn(Cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == 0 ? "BaseGame_"
                                                                             : "Expansion_") +
                                    std::get<1>(info.param).name;
                         });

using GameSpeedRoundTripTest = fixtures::GameRegistryTest;

// The expansion gets v ^ 0x5A, so the two games differ in every round; for example, 15 and 85, or
// -1 and -91. Reading both back after both writes shows that neither write reaches the other game.
TEST_F(GameSpeedRoundTripTest, WrittenValuesReadBackForEachGameIndependently) {
    fixtures::SetGame(0, StoredValue::NoValue());
    fixtures::SetGame(1, StoredValue::NoValue());
    for (int32_t v : {15, -1, 0, 160, INT32_MAX, INT32_MIN}) {
        ASSERT_TRUE(WriteGameSpeed(0, v));
        ASSERT_TRUE(WriteGameSpeed(1, v ^ 0x5A));
        EXPECT_EQ(ReadGameSpeed(0), v);
        EXPECT_EQ(ReadGameSpeed(1), v ^ 0x5A);
    }
    // INT32_MIN was written last and is stored as the DWORD 0x80000000, the same bits without the
    // sign.
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(static_cast<uint32_t>(INT32_MIN)));
}

} // namespace
