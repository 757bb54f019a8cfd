// The real quorvel.exe, started as its own process and driven with real keyboard and mouse
// input; everything is observed from outside: windows, focus, registry and exit code.

#include "tests/e2e/Driver.h"
#include "tests/fixtures/Boxes.h"
#include "tests/fixtures/RegistryState.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using fixtures::StoredValue;
using namespace e2e;

namespace {

const char* const Updated = "Registry has been successfuly updated.";
const char* const BaseGame = "Age of Empires II: Age of Kings";
const char* const Expansion = "Age of Empires II: The Conquerors Expansion";

using fixtures::Changes;
using fixtures::ExportCurrentUser;

// The window's thread tracks a menu (its system menu): keys go to the menu now.
bool InMenu(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) &&
           (info.flags & GUI_INMENUMODE) != 0;
}

const std::string BaseValue =
    "HKCU\\Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0\\Game Speed";

class EndToEndTest : public fixtures::GameRegistryTest {
protected:
    void SetUp() override {
        GameRegistryTest::SetUp();
        fixtures::SetGame(0, StoredValue::Dword(42));
        fixtures::SetGame(1, StoredValue::Dword(99));
    }
    void TearDown() override {
        m_program.reset();
        GameRegistryTest::TearDown();
    }

    // Starts the program, waits for its main window and brings it to the front.
    Program& Start(const char* args = "") {
        m_program.emplace(BuiltExe("quorvel.exe"), args);
        EXPECT_TRUE(m_program->WaitForMain()) << "no main window: it " << m_program->State();
        // Wine's desktop takes input only once its task bar has caught up with the new window
        // (a click before that was lost under the emulated 32-bit Wine).
        if (Desktop() == "shell") {
            EXPECT_TRUE(WaitUntil([&] { return TaskBarButtons(m_program->Pid()).size() == 1; }));
        }
        BringToFront(m_program->Main());
        return *m_program;
    }

    // Waits for a box, reads it, and checks that the main window is disabled meanwhile.
    fixtures::BoxSeen ExpectBox(const char* caption, const char* text) {
        HWND box = m_program->WaitForBox();
        if (!box) {
            ADD_FAILURE() << "no box";
            return {};
        }
        const fixtures::BoxSeen seen = fixtures::DescribeBox(box);
        EXPECT_EQ(seen.caption, caption);
        EXPECT_EQ(seen.text, text);
        EXPECT_EQ(seen.buttons, std::vector<std::string>{"OK"});
        EXPECT_NE(seen.icon, nullptr);
        EXPECT_FALSE(IsWindowEnabled(m_program->Main()));
        return seen;
    }

    // Closes the open box with Enter and waits until the main window takes input again. Fatal
    // when it does not: every later step would wait out its deadline for nothing.
    void CloseBox(WORD key = VK_RETURN) {
        PressKey(key);
        ASSERT_TRUE(WaitUntil([&] { return !m_program->Box(); }))
            << "the box stays open: " << m_program->InputState();
        ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(m_program->Main()) != FALSE; }));
        // The main window takes the focus back before the next key is meant for it.
        ASSERT_TRUE(WaitUntil([&] { return IsChild(m_program->Main(), m_program->Focus()); }))
            << m_program->InputState();
    }

    // What input brings about comes when the program's thread gets to the input, later on a
    // loaded machine: it is waited for, not looked at once.
    ::testing::AssertionResult FocusReaches(HWND control) {
        if (WaitUntil([&] { return m_program->Focus() == control; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "not on " << TextOf(control) << ": " << m_program->InputState();
    }
    ::testing::AssertionResult SliderReaches(int position) {
        if (WaitUntil([&] { return m_program->SliderPosition() == position; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the slider is at " << m_program->SliderPosition() << ", not " << position;
    }

    // True if no box appears within a short while.
    bool NoBox() { return m_program->WaitForBox(600) == nullptr; }

    // The frame's actions, as the desktop offers them: Wine's own frame, or a real window
    // manager's (then done as X input by the test bed); the task bar's button where there is one.
    void ClickCloseBox() {
        if (Desktop() == "manager")
            EXPECT_TRUE(HostAction("close-box", m_program->Main()));
        else
            Click(FrameButton(m_program->Main(), HTCLOSE));
    }
    void PressAltF4() {
        if (Desktop() == "manager")
            EXPECT_TRUE(HostAction("alt+F4", m_program->Main()));
        else
            PressKey(VK_F4, true);
    }
    void Minimise() {
        if (Desktop() == "manager")
            EXPECT_TRUE(HostAction("minimize", m_program->Main()));
        else
            Click(FrameButton(m_program->Main(), HTMINBUTTON));
    }
    void Restore() {
        if (Desktop() == "manager") {
            EXPECT_TRUE(HostAction("activate", m_program->Main()));
        } else if (Desktop() == "shell") {
            const std::vector<TaskBarButton> buttons = TaskBarButtons(m_program->Pid());
            ASSERT_EQ(buttons.size(), 1u);
            Click(CenterOf(buttons[0].button));
        } else {
            // What a task-bar entry sends; there is no task bar on the bare display.
            SendMessageA(m_program->Main(), WM_SYSCOMMAND, SC_RESTORE, 0);
        }
    }

    std::optional<Program> m_program;
};

TEST_F(EndToEndTest, StartsWithBaseGameSpeedAndFocusAndEndsWithoutTouchingTheRegistry) {
    const auto before = ExportCurrentUser();
    Program& p = Start("/ignored --arguments");
    EXPECT_EQ(TextOf(p.Main()), "Quorvel");
    EXPECT_EQ(p.SliderPosition(), 42);
    EXPECT_EQ(p.Label(), "42");
    EXPECT_TRUE(p.Checked(p.Control(BaseGame)));
    EXPECT_FALSE(p.Checked(p.Control(Expansion)));
    EXPECT_TRUE(FocusReaches(p.Control(BaseGame)));
    EXPECT_EQ(p.VisibleWindows(), 1);
    TypeChar('x');
    EXPECT_EQ(p.WaitForExit(), 0);
    EXPECT_EQ(Changes(before, ExportCurrentUser()), std::vector<std::string>{});
}

TEST_F(EndToEndTest, ChangeWritesTheSliderAsItStandsAndConfirms) {
    Program& p = Start();
    const auto before = ExportCurrentUser();
    PressKey(VK_TAB);
    EXPECT_TRUE(FocusReaches(p.Slider()));
    for (int i = 0; i < 3; ++i)
        PressKey(VK_RIGHT);
    PressKey(VK_NEXT); // page size 2
    EXPECT_TRUE(SliderReaches(47));
    EXPECT_EQ(p.Label(), "47");
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(42)); // moving writes nothing

    TypeChar('c');
    const fixtures::BoxSeen box = ExpectBox("Information", Updated);
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(47));
    // Centred on the screen.
    const POINT centre = CenterOf(p.Box());
    EXPECT_NEAR(centre.x, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR(centre.y, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    EXPECT_TRUE(FocusReaches(p.Slider()));
    EXPECT_EQ(p.SliderPosition(), 47);
    EXPECT_EQ(fixtures::GetGame(1), StoredValue::Dword(99));
    EXPECT_EQ(Changes(before, ExportCurrentUser()), std::vector<std::string>{BaseValue});
}

TEST_F(EndToEndTest, SuccessMessageClosesByClickEnterEscapeAndCloseBox) {
    Program& p = Start();
    for (const char* way : {"click", "enter", "escape", "close box", "space"}) {
        SCOPED_TRACE(way);
        TypeChar('c');
        ExpectBox("Information", Updated);
        HWND box = p.Box();
        const std::string how = way;
        if (how == "click")
            Click(CenterOf(GetDlgItem(box, IDOK)));
        else if (how == "enter")
            PressKey(VK_RETURN);
        else if (how == "escape")
            PressKey(VK_ESCAPE);
        else if (how == "space")
            PressKey(VK_SPACE);
        else
            Click(FrameButton(box, HTCLOSE));
        EXPECT_TRUE(WaitUntil([&] { return !p.Box(); }));
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(p.Main()) != FALSE; }));
        EXPECT_TRUE(FocusReaches(p.Control(BaseGame)));
    }
    EXPECT_TRUE(p.Running());
}

TEST_F(EndToEndTest, DefaultWrites15AndMovesTheSliderBeforeConfirming) {
    Program& p = Start();
    const auto before = ExportCurrentUser();
    TypeChar('d', true);
    ExpectBox("Information", Updated);
    EXPECT_EQ(p.SliderPosition(), 15);
    EXPECT_EQ(p.Label(), "15");
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(15));
    ASSERT_NO_FATAL_FAILURE(CloseBox(VK_ESCAPE));
    EXPECT_EQ(Changes(before, ExportCurrentUser()), std::vector<std::string>{BaseValue});

    // Default at 15 writes and confirms again, and the number stays.
    fixtures::SetGame(0, StoredValue::Sz("x"));
    TypeChar('D');
    ExpectBox("Information", Updated);
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(15));
    EXPECT_EQ(p.Label(), "15");
    ASSERT_NO_FATAL_FAILURE(CloseBox());
}

TEST_F(EndToEndTest, ChoosingAGameReadsItsSpeedAfreshOnlyWhenTheSelectionChanges) {
    Program& p = Start();
    HWND base = p.Control(BaseGame), expansion = p.Control(Expansion);
    PressKey(VK_DOWN);
    EXPECT_TRUE(FocusReaches(expansion));
    EXPECT_TRUE(SliderReaches(99));
    EXPECT_TRUE(p.Checked(expansion));
    EXPECT_FALSE(p.Checked(base));

    fixtures::SetGame(0, StoredValue::Dword(7));
    PressKey(VK_UP);
    EXPECT_TRUE(SliderReaches(7));
    EXPECT_TRUE(p.Checked(base));
    EXPECT_EQ(p.Label(), "7");

    // A moved but unsaved value is dropped by the switch.
    PressKey(VK_TAB);
    PressKey(VK_RIGHT);
    EXPECT_TRUE(SliderReaches(8));
    fixtures::SetGame(1, StoredValue::Dword(500));
    Click(CenterOf(expansion));
    EXPECT_TRUE(WaitUntil([&] { return p.SliderPosition() == 160; }));
    EXPECT_EQ(p.Label(), "160");

    // The option already selected: neither a click, a double click nor Space reads again.
    fixtures::SetGame(1, StoredValue::Dword(5));
    Click(CenterOf(expansion));
    Click(CenterOf(expansion), true);
    PressKey(VK_SPACE);
    Sleep(200);
    EXPECT_EQ(p.SliderPosition(), 160);

    // Change writes what the slider shows: 500 was brought to 160.
    TypeChar('c');
    ExpectBox("Information", Updated);
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    EXPECT_EQ(fixtures::GetGame(1), StoredValue::Dword(160));
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(7));

    // A double click on the other option selects it and reads it.
    fixtures::SetGame(0, StoredValue::Dword(0xFFFFFFFF));
    Click(CenterOf(base), true);
    EXPECT_TRUE(WaitUntil([&] { return p.SliderPosition() == 1; }));
    EXPECT_TRUE(NoBox());
}

TEST_F(EndToEndTest, RegistryFailuresShowTheErrorBoxAndChangeNothing) {
    fixtures::SetGame(1, StoredValue::NoKey());
    Program& p = Start();
    const auto before = ExportCurrentUser();
    HWND expansion = p.Control(Expansion);

    Click(CenterOf(expansion));
    ExpectBox("Quorvel", "Failed to get data for 'Game Speed'");
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    EXPECT_TRUE(p.Checked(expansion));
    EXPECT_EQ(p.SliderPosition(), 42);
    EXPECT_TRUE(FocusReaches(expansion));

    TypeChar('c');
    ExpectBox("Quorvel", "Failed to set data for 'Game Speed'");
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    EXPECT_TRUE(NoBox()); // no success message follows

    PressKey(VK_TAB);
    PressKey(VK_LEFT);
    EXPECT_TRUE(SliderReaches(41));
    TypeChar('d');
    ExpectBox("Quorvel", "Failed to set data for 'Game Speed'");
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    EXPECT_TRUE(NoBox());
    EXPECT_EQ(p.SliderPosition(), 41); // Default moved nothing
    EXPECT_TRUE(FocusReaches(p.Slider()));

    EXPECT_EQ(fixtures::GetGame(1), StoredValue::NoKey());
    EXPECT_EQ(Changes(before, ExportCurrentUser()), std::vector<std::string>{});
}

TEST_F(EndToEndTest, StartUpReadFailureShowsTheErrorBoxBeforeTheWindow) {
    fixtures::SetGame(0, StoredValue::Sz("42"));
    m_program.emplace();
    Program& p = *m_program;
    ASSERT_TRUE(p.WaitForBox(10000));
    EXPECT_EQ(p.VisibleWindows(), 1); // the box stands alone
    const fixtures::BoxSeen box = fixtures::DescribeBox(p.Box());
    EXPECT_EQ(box.caption, "Quorvel");
    EXPECT_EQ(box.text, "Invalid data type for 'Game Speed'");
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    EXPECT_NE(box.icon, nullptr);
    BringToFront(p.Box());
    PressKey(VK_RETURN);
    ASSERT_TRUE(p.WaitForMain());
    EXPECT_EQ(p.SliderPosition(), 15);
    EXPECT_EQ(p.Label(), "15");
    EXPECT_TRUE(p.Checked(p.Control(BaseGame)));
}

TEST_F(EndToEndTest, AccessKeysRunCommandsFromEveryControlWithoutMovingTheFocus) {
    Program& p = Start();
    // The base game's option, the slider, then the Exit button.
    const std::vector<HWND> stops = {p.Control(BaseGame), p.Slider(), p.Control("&Default"),
                                     p.Control("&Change"), p.Control("E&xit")};
    for (size_t stop = 0; stop < stops.size(); ++stop) {
        ASSERT_TRUE(FocusReaches(stops[stop])) << "tab stop " << stop;
        for (char key : {'c', 'C', 'd'}) {
            for (bool alt : {false, true}) {
                SCOPED_TRACE(std::string(1, key) + (alt ? " with Alt" : ""));
                fixtures::SetGame(0, StoredValue::NoValue());
                TypeChar(key, alt);
                ExpectBox("Information", Updated);
                EXPECT_EQ(fixtures::GetGame(0),
                          StoredValue::Dword(key == 'd' ? 15 : p.SliderPosition()));
                ASSERT_NO_FATAL_FAILURE(CloseBox());
                EXPECT_TRUE(FocusReaches(stops[stop]));
            }
        }
        PressKey(VK_TAB);
    }
    TypeChar('X', true);
    EXPECT_EQ(p.WaitForExit(), 0);
}

TEST_F(EndToEndTest, EnterRunsOnlyAnUnmodifiedFocusedButtonAndEscapeNothing) {
    Program& p = Start();
    const auto before = ExportCurrentUser();
    for (int stop = 0; stop < 2; ++stop) { // the option, then the slider
        PressKey(VK_RETURN);
        PressKey(VK_ESCAPE);
        EXPECT_TRUE(NoBox());
        PressKey(VK_TAB);
    }
    PressKey(VK_TAB); // to Change
    ASSERT_TRUE(FocusReaches(p.Control("&Change")));
    PressKey(VK_RETURN, false, true);
    PressKey(VK_RETURN, false, false, true);
    PressKey(VK_RETURN, true);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(NoBox());
    EXPECT_TRUE(p.Running());
    EXPECT_EQ(Changes(before, ExportCurrentUser()), std::vector<std::string>{});

    PressKey(VK_RETURN);
    ExpectBox("Information", Updated);
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    PressKey(VK_SPACE);
    ExpectBox("Information", Updated);
    ASSERT_NO_FATAL_FAILURE(CloseBox());
    EXPECT_TRUE(FocusReaches(p.Control("&Change")));
    PressKey(VK_TAB);
    PressKey(VK_RETURN); // Exit
    EXPECT_EQ(p.WaitForExit(), 0);
}

TEST_F(EndToEndTest, EveryWayOfClosingEndsAtOnceWithCodeZeroAndNoRegistryChange) {
    const char* ways[] = {"x", "alt+x", "exit button", "close box", "alt+f4", "system menu"};
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        const auto before = ExportCurrentUser();
        const ULONGLONG started = GetTickCount64();
        Program& p = Start();
        const ULONGLONG asked = GetTickCount64();
        if (way == "x")
            TypeChar('x');
        else if (way == "alt+x")
            TypeChar('x', true);
        else if (way == "exit button")
            Click(CenterOf(p.Control("E&xit")));
        else if (way == "close box")
            ClickCloseBox();
        else if (way == "alt+f4")
            PressAltF4();
        else {
            PressKey(VK_SPACE, true);
            // 'c' is Close only once the menu is open; before, it is the window's Change.
            // The thread enters menu mode before the menu drops down, and a key typed in between is
            // not the item's.
            EXPECT_TRUE(WaitUntil([&] { return InMenu(p.Main()) && p.Menu(); }));
            TypeChar('c');
        }
        EXPECT_EQ(p.WaitForExit(), 0);
        // A measurement for the reader (a window manager may add a stall on the way out), not a
        // limit: the exit itself is waited for above.
        std::cout << way << ": window " << asked - started << " ms after the start, exit "
                  << GetTickCount64() - asked << " ms after the input\n";
        EXPECT_EQ(Changes(before, ExportCurrentUser()), std::vector<std::string>{});
        m_program.reset();
    }
}

TEST_F(EndToEndTest, MinimisingLeavesNoWindowAndRestoringBringsItBackUnchanged) {
    Program& p = Start();
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return p.Focus() == p.Slider(); }));
    RECT before;
    GetWindowRect(p.Main(), &before);
    Minimise();
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(p.Main()) != FALSE; })) << "it " << p.State();
    Restore();
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(p.Main()); }));
    // Back at its place (a window manager reports that place a moment after the restore).
    RECT after{};
    EXPECT_TRUE(WaitUntil([&] {
        return GetWindowRect(p.Main(), &after) && EqualRect(&before, &after);
    })) << before.left
        << ',' << before.top << ',' << before.right << ',' << before.bottom << " -> " << after.left
        << ',' << after.top << ',' << after.right << ',' << after.bottom;
    EXPECT_EQ(p.SliderPosition(), 42);
    EXPECT_TRUE(WaitUntil([&] { return p.Focus() == p.Slider(); }))
        << "the focus is on " << TextOf(p.Focus());
}

TEST_F(EndToEndTest, FocusComesBackWhereItWasAfterAnotherWindowWasActive) {
    Program& p = Start();
    HWND expansion = p.Control(Expansion);
    PressKey(VK_DOWN); // to the expansion's option, which reads its speed
    ASSERT_TRUE(WaitUntil([&] { return p.Focus() == expansion; }));
    ASSERT_TRUE(WaitUntil([&] { return p.SliderPosition() == 99; }));

    OtherWindow other;
    Click(CenterOf(other.Handle()));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == other.Handle(); }));
    // Back by a click on the main window's caption bar.
    RECT frame;
    GetWindowRect(p.Main(), &frame);
    Click({(frame.left + frame.right) / 2, frame.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2});
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == p.Main(); }));
    EXPECT_TRUE(WaitUntil([&] { return p.Focus() == expansion; }))
        << "the focus is on " << TextOf(p.Focus());
}

// Wine's desktop with a task bar: one button for the program, and its menu's Close.
class TaskBarTest : public EndToEndTest {
protected:
    void SetUp() override {
        if (Desktop() != "shell") GTEST_SKIP() << "not in the desktop with a task bar";
        EndToEndTest::SetUp();
        ASSERT_NE(TaskBar(), nullptr);
    }
};

TEST_F(TaskBarTest, ShowsOneButtonTitledQuorvel) {
    Program& p = Start();
    EXPECT_TRUE(WaitUntil([&] { return TaskBarButtons(p.Pid()).size() == 1; }));
    const std::vector<TaskBarButton> buttons = TaskBarButtons(p.Pid());
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].window, p.Main());
    EXPECT_EQ(TextOf(buttons[0].window), "Quorvel");
}

TEST_F(TaskBarTest, CloseOnTheButtonsMenuExitsWithCodeZeroAskingAndWritingNothing) {
    const auto before = ExportCurrentUser();
    Program& p = Start();
    ASSERT_TRUE(WaitUntil([&] { return TaskBarButtons(p.Pid()).size() == 1; }));
    // The task bar lays its buttons out anew as windows come and go; under the emulated 32-bit
    // Wine a click can come before that settles, so a click without a menu is given again.
    const auto menuShown = [] {
        HWND menu = FindWindowA("#32768", nullptr);
        return menu && IsWindowVisible(menu);
    };
    for (int attempt = 0; attempt < 3 && !menuShown(); ++attempt) {
        RightClick(CenterOf(TaskBarButtons(p.Pid())[0].button));
        WaitUntil(menuShown, 10000);
    }
    ASSERT_TRUE(menuShown());
    TypeChar('c'); // Close
    EXPECT_EQ(p.WaitForExit(), 0);
    EXPECT_EQ(p.Box(), nullptr);
    EXPECT_EQ(Changes(before, ExportCurrentUser()), std::vector<std::string>{});
}

TEST_F(EndToEndTest, BrokenLayoutIsReportedAndEndsWithCodeOne) {
    m_program.emplace(BuiltExe("quorvel_broken.exe"));
    Program& p = *m_program;
    ASSERT_TRUE(p.WaitForBox(10000));
    const fixtures::BoxSeen box = fixtures::DescribeBox(p.Box());
    EXPECT_EQ(box.text, "TMAINFORM line 18: unknown property 'Colour' of TMainForm");
    EXPECT_EQ(p.VisibleWindows(), 1);
    BringToFront(p.Box());
    PressKey(VK_RETURN);
    EXPECT_EQ(p.WaitForExit(), 1);
}

class ScaledEndToEndTest : public EndToEndTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        HKEY key = nullptr;
        RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_SET_VALUE, &key);
        const DWORD dpi = static_cast<DWORD>(GetParam());
        RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
        RegCloseKey(key);
    }
    void TearDown() override {
        EndToEndTest::TearDown();
        RegDeleteKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels");
    }
};

TEST_P(ScaledEndToEndTest, WindowAndControlsScaleInProportion) {
    const int dpi = GetParam();
    Program& p = Start();
    const auto scaled = [&](int v) { return MulDiv(v, dpi, 96); };
    RECT window, client;
    GetWindowRect(p.Main(), &window);
    GetClientRect(p.Main(), &client);
    EXPECT_EQ(window.left, 493);
    EXPECT_EQ(window.top, 324);
    EXPECT_EQ(client.right, scaled(282));
    EXPECT_EQ(client.bottom, scaled(166));
    RECT button;
    GetWindowRect(p.Control("E&xit"), &button);
    MapWindowPoints(nullptr, p.Main(), reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.left, scaled(192));
    EXPECT_EQ(button.top, scaled(128));
    EXPECT_EQ(button.right - button.left, scaled(75));
    EXPECT_EQ(button.bottom - button.top, scaled(25));
    RECT option;
    GetWindowRect(p.Control(Expansion), &option);
    MapWindowPoints(nullptr, GetParent(p.Control(Expansion)), reinterpret_cast<POINT*>(&option), 2);
    EXPECT_EQ(option.left, scaled(16));
    EXPECT_EQ(option.top, scaled(48));
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledEndToEndTest, ::testing::Values(120, 144));

} // namespace
