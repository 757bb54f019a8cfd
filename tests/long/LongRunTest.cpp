// Long runs: thousands of store calls, and hundreds of commands on the real program, checking
// that nothing leaks and nothing but the intended value changes.

#include "platform/Registry.h"
#include "store/GameSpeed.h"
#include "tests/e2e/Driver.h"
#include "tests/fixtures/RegistryState.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>

using fixtures::StoredValue;

namespace {

int g_opened = 0, g_closed = 0;
RegistryApi g_real;

using StoreSoakTest = fixtures::GameRegistryTest;

TEST_F(StoreSoakTest, TenThousandCyclesPerGameCloseEveryKeyAndReadBackWhatWasWritten) {
    fixtures::SetGame(0, StoredValue::NoValue());
    fixtures::SetGame(1, StoredValue::NoValue());
    g_real = Advapi();
    Advapi().OpenKeyEx = [](HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY key)
                             WINAPI {
                                 const LONG rc = g_real.OpenKeyEx(root, path, options, access, key);
                                 if (rc == ERROR_SUCCESS) ++g_opened;
                                 return rc;
                             };
    Advapi().CloseKey = [](HKEY key) WINAPI {
        ++g_closed;
        return g_real.CloseKey(key);
    };
    constexpr int Cycles = 10000;
    int mismatches = 0;
    for (int i = 0; i < Cycles; ++i) {
        for (uint8_t game : {0, 1}) {
            const int32_t value = i * 7919 * (game ? -1 : 1);
            WriteGameSpeed(game, value);
            if (ReadGameSpeed(game) != value) ++mismatches;
        }
    }
    Advapi() = g_real;
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(g_opened, Cycles * 2 * 2);
    EXPECT_EQ(g_closed, g_opened);
    std::printf("store: %d keys opened, %d closed\n", g_opened, g_closed);
}

struct Footprint {
    int windows;
    double privateKiB;
    DWORD user, gdi;
};

Footprint Measure(const e2e::Program& p) {
    return {
        e2e::CountWindows(p.Pid()), e2e::LinuxStatusKiB(e2e::BuiltExe("quorvel.exe"), "RssAnon:"),
        GetGuiResources(p.Process(), GR_USEROBJECTS), GetGuiResources(p.Process(), GR_GDIOBJECTS)};
}

void Print(const char* when, const Footprint& f) {
    std::printf("%s: %d windows, %.0f KiB private (RssAnon), USER %lu, GDI %lu\n", when, f.windows,
                f.privateKiB, static_cast<unsigned long>(f.user),
                static_cast<unsigned long>(f.gdi));
}

// Waits for done, looking every 2 ms: the commands themselves take milliseconds, and the
// deadline is the driver's, for a loaded machine.
bool Soon(const std::function<bool()>& done) {
    return e2e::WaitUntil(done, e2e::Patience, 2);
}

using ProgramSoakTest = fixtures::GameRegistryTest;

TEST_F(ProgramSoakTest, FiveHundredChangesAndSwitchesLeaveTheProgramAsItWas) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    fixtures::SetGame(1, StoredValue::Dword(99));
    e2e::Program p;
    ASSERT_TRUE(p.WaitForMain());
    e2e::BringToFront(p.Main());
    HWND base = p.Control("Age of Empires II: Age of Kings");
    HWND expansion = p.Control("Age of Empires II: The Conquerors Expansion");

    // One round first, so that what is made once (the dialog class, fonts) is in place.
    e2e::TypeChar('c');
    ASSERT_TRUE(p.WaitForBox());
    e2e::PressKey(VK_RETURN);
    ASSERT_TRUE(Soon([&] { return !p.Box() && IsWindowEnabled(p.Main()); }));
    Sleep(300);
    const auto registryBefore = fixtures::ExportCurrentUser();
    const Footprint before = Measure(p);
    Print("before", before);

    int changes = 0, switches = 0;
    for (int i = 0; i < 500; ++i) {
        e2e::TypeChar('c');
        if (!Soon([&] { return p.Box() != nullptr; })) break;
        e2e::PressKey(VK_RETURN);
        if (!Soon([&] { return !p.Box() && IsWindowEnabled(p.Main()); })) break;
        ++changes;
    }
    for (int i = 0; i < 500; ++i) {
        const bool toExpansion = i % 2 == 0;
        e2e::PressKey(toExpansion ? VK_DOWN : VK_UP);
        if (!Soon([&] {
                return p.Checked(toExpansion ? expansion : base) &&
                       p.SliderPosition() == (toExpansion ? 99 : 42);
            }))
            break;
        ++switches;
    }
    Sleep(300);
    const Footprint after = Measure(p);
    Print("after", after);
    EXPECT_EQ(changes, 500);
    EXPECT_EQ(switches, 500);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.user, before.user);
    EXPECT_EQ(after.gdi, before.gdi);
    // Heap pages the allocator keeps may grow a little; a leak of even 100 bytes a command
    // would add about 100 KiB over these thousand commands.
    EXPECT_LE(after.privateKiB - before.privateKiB, 64.0);
    EXPECT_EQ(fixtures::Changes(registryBefore, fixtures::ExportCurrentUser()),
              std::vector<std::string>{});
    e2e::TypeChar('x');
    EXPECT_EQ(p.WaitForExit(), 0);
}

} // namespace
