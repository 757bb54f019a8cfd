// The store's conversation with advapi32, watched at the registry seam and passed through to the
// real registry: which calls, with which arguments, and that every opened key is closed.

#include "platform/Registry.h"
#include "store/GameSpeed.h"
#include "tests/fixtures/RegistryState.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using fixtures::StoredValue;

namespace {

// One registry call as seen at the seam; the defaulted == lets whole call sequences be compared.
struct Call {
    std::string function;
    HKEY key;           // the key the call acts on
    std::string detail; // path and access, or value name and type
    bool operator==(const Call&) const = default;
};

// Failed sequence comparisons print each call as function(key, detail).
void PrintTo(const Call& c, std::ostream* os) {
    *os << c.function << '(' << c.key << ", " << c.detail << ')';
}

// The calls in the order made, shared by the four recorders and cleared in SetUp.
std::vector<Call> g_calls;
// The handles of the successful opens, in order, which the expectations refer to by index.
std::vector<HKEY> g_openedKeys;
// The registry functions in place before SetUp, to which every recorder forwards.
RegistryApi g_real;

// The call is recorded against the root it opens from; the new handle goes to g_openedKeys only
// when the open succeeds.
LONG WINAPI RecordOpen(HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY result) {
    *result = reinterpret_cast<HKEY>(0xdeadbeef);
    const LONG rc = g_real.OpenKeyEx(root, path, options, access, result);
    g_calls.push_back({"Open", root,
                       std::string(path) + " options " + std::to_string(options) + " access 0x" +
                           (std::ostringstream() << std::hex << access).str()});
    if (rc == ERROR_SUCCESS) g_openedKeys.push_back(*result);
    return rc;
}

// The size is recorded before the call, so it is the buffer size the store offers, not the size
// the registry reports back; a null size pointer is recorded as 0.
LONG WINAPI RecordQuery(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                        LPDWORD size) {
    g_calls.push_back({"Query", key,
                       std::string(name) + (reserved ? " reserved" : "") + " size " +
                           std::to_string(size ? *size : 0)});
    return g_real.QueryValueEx(key, name, reserved, type, data, size);
}

// The name, reserved word, type and size are recorded as passed, then the call goes on to the real
// registry.
LONG WINAPI RecordSet(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                      DWORD size) {
    g_calls.push_back({"Set", key,
                       std::string(name) + " reserved " + std::to_string(reserved) + " type " +
                           std::to_string(type) + " size " + std::to_string(size)});
    return g_real.SetValueEx(key, name, reserved, type, data, size);
}

// Every close is recorded, including one on a handle that never came from a successful open.
LONG WINAPI RecordClose(HKEY key) {
    g_calls.push_back({"Close", key, ""});
    return g_real.CloseKey(key);
}

class RegistryCallsTest : public fixtures::GameRegistryTest {
protected:
    // The real table is saved before the recorders are installed, in the order of RegistryApi's
    // members. TearDown puts it back before the base fixture cleans up.
    void SetUp() override {
        GameRegistryTest::SetUp();
        g_calls.clear();
        g_openedKeys.clear();
        g_real = Advapi();
        Advapi() = {&RecordOpen, &RecordQuery, &RecordSet, &RecordClose};
    }
    void TearDown() override {
        Advapi() = g_real;
        GameRegistryTest::TearDown();
    }

    // The key handle of the n-th successful open.
    static HKEY Opened(size_t n) { return n < g_openedKeys.size() ? g_openedKeys[n] : nullptr; }
};

// Both paths are relative to HKEY_CURRENT_USER and have no leading backslash.
const std::string BasePath = "Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0";
const std::string ExpansionPath =
    "Software\\Microsoft\\Microsoft Games\\Age of Empires II: The Conquerors Expansion\\1.0";

// 0x20019 is KEY_READ. The REG_SZ value makes the second read throw, yet its key is still queried
// for four bytes and then closed.
TEST_F(RegistryCallsTest, ReadOpensWithoutLeadingBackslashForReadingQueriesFourBytesAndCloses) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    fixtures::SetGame(1, StoredValue::Sz("15"));
    EXPECT_EQ(ReadGameSpeed(0), 42);
    EXPECT_THROW(ReadGameSpeed(1), ERegistryException);
    EXPECT_EQ(g_calls, (std::vector<Call>{
                           {"Open", HKEY_CURRENT_USER, BasePath + " options 0 access 0x20019"},
                           {"Query", Opened(0), "Game Speed size 4"},
                           {"Close", Opened(0), ""},
                           {"Open", HKEY_CURRENT_USER, ExpansionPath + " options 0 access 0x20019"},
                           {"Query", Opened(1), "Game Speed size 4"},
                           {"Close", Opened(1), ""},
                       }));
}

// 0x20006 is KEY_WRITE, and type 4 is REG_DWORD; the value is created with four bytes.
TEST_F(RegistryCallsTest, WriteOpensForWritingSetsFourByteDwordAndCloses) {
    fixtures::SetGame(1, StoredValue::NoValue());
    EXPECT_TRUE(WriteGameSpeed(1, 40));
    EXPECT_EQ(g_calls, (std::vector<Call>{
                           {"Open", HKEY_CURRENT_USER, ExpansionPath + " options 0 access 0x20006"},
                           {"Set", Opened(0), "Game Speed reserved 0 type 4 size 4"},
                           {"Close", Opened(0), ""},
                       }));
}

// When the open fails, the store still queries or sets through a null handle and closes nothing.
// The write does not create the missing key.
TEST_F(RegistryCallsTest, MissingKeyGoesOnWithNullHandleAndClosesNothing) {
    EXPECT_THROW(ReadGameSpeed(0), ERegistryException);
    EXPECT_THROW(WriteGameSpeed(0, 15), ERegistryException);
    EXPECT_EQ(g_calls, (std::vector<Call>{
                           {"Open", HKEY_CURRENT_USER, BasePath + " options 0 access 0x20019"},
                           {"Query", nullptr, "Game Speed size 4"},
                           {"Open", HKEY_CURRENT_USER, BasePath + " options 0 access 0x20006"},
                           {"Set", nullptr, "Game Speed reserved 0 type 4 size 4"},
                       }));
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::NoKey());
}

// Each of five states is read and written for both games, with failures ignored. The closes must
// match the successful opens handle for handle and in the same order.
TEST_F(RegistryCallsTest, EveryOpenedKeyIsClosedOnceOnEveryPath) {
    const StoredValue states[] = {StoredValue::NoKey(), StoredValue::NoValue(),
                                  StoredValue::Dword(15), StoredValue::Sz("15"),
                                  StoredValue::Raw(REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8})};
    for (const auto& state : states) {
        for (int game : {0, 1}) {
            fixtures::SetGame(game, state);
            try {
                ReadGameSpeed(uint8_t(game));
            } catch (const ERegistryException&) {
            }
            try {
                WriteGameSpeed(uint8_t(game), 15);
            } catch (const ERegistryException&) {
            }
        }
    }
    std::vector<HKEY> closed;
    for (const Call& c : g_calls)
        if (c.function == "Close") closed.push_back(c.key);
    EXPECT_EQ(closed, g_openedKeys);
    EXPECT_EQ(g_openedKeys.size(), 16u); // 4 states with a key x 2 games x 2 calls
    // The root key itself is never closed.
    for (HKEY k : closed)
        EXPECT_NE(k, HKEY_CURRENT_USER);
}

} // namespace
