// The main window built from the real layout resource, in this process, against the real
// registry: start-up, the slider's rules, the error box and the layout's place on screen.

#include "platform/Application.h"
#include "platform/Registry.h"
#include "tests/ui/MainFormFixture.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using fixtures::StoredValue;

namespace {

// One start-up scenario: what the fixture stores for game 0 before the form is created, the slider
// position expected afterwards, and the error box's text, or nullptr when no box may appear.
struct StartupCase {
    const char* name;
    StoredValue stored;
    int slider;
    const char* error; // the error box's text, or none
};

// gtest finds this overload by argument-dependent lookup and prints the case by its name in
// failure messages instead of dumping its bytes.
void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.name;
}

class StartupTest : public MainFormTest, public ::testing::WithParamInterface<StartupCase> {};

// Game 1 holds 99 so that a read of the wrong game would show up as 99; both stored values must be
// untouched afterwards, because creating the form only reads.
TEST_P(StartupTest, ShowsBaseGameSpeedInRangeOrErrorBoxThenDefault) {
    const StartupCase& c = GetParam();
    fixtures::SetGame(0, c.stored);
    fixtures::SetGame(1, StoredValue::Dword(99));
    TMainForm& form = Create();

    EXPECT_EQ(form.TrackBar->Position(), c.slider);
    // Position() and the control's own TBM_GETPOS are checked separately, so the wrapper's value
    // and the slider on screen cannot drift apart unnoticed.
    EXPECT_EQ(SliderOnScreen(form), c.slider);
    EXPECT_EQ(TextOf(form.ValueLabel->Handle()), std::to_string(c.slider));
    EXPECT_EQ(TextOf(form.Handle()), "Quorvel");
    EXPECT_EQ(SendMessageA(form.AOKRB->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(form.AOCRB->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    if (c.error) {
        ASSERT_EQ(m_boxes.Seen().size(), 1u);
        const fixtures::BoxSeen& box = m_boxes.Seen()[0];
        EXPECT_EQ(box.caption, "Quorvel");
        EXPECT_EQ(box.text, c.error);
        EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(box.icon, ErrorIcon());
    } else {
        EXPECT_TRUE(m_boxes.Seen().empty());
    }
    EXPECT_FALSE(IsWindowVisible(form.Handle())); // shown only by Run
    EXPECT_EQ(fixtures::GetGame(0), c.stored);
    EXPECT_EQ(fixtures::GetGame(1), StoredValue::Dword(99));
}

// Stored values outside 1..160 are clamped by the slider, not rejected: 0 and 0xFFFFFFFF show 1,
// and 500 shows 160. A failed read leaves the slider at 15, the default that FormCreate sets
// before reading.
const StartupCase StartupCases[] = {
    {"Stored42", StoredValue::Dword(42), 42, nullptr},
    {"Stored15", StoredValue::Dword(15), 15, nullptr},
    {"Stored1", StoredValue::Dword(1), 1, nullptr},
    {"Stored160", StoredValue::Dword(160), 160, nullptr},
    {"Stored0", StoredValue::Dword(0), 1, nullptr},
    {"StoredMinus1", StoredValue::Dword(0xFFFFFFFF), 1, nullptr},
    {"Stored500", StoredValue::Dword(500), 160, nullptr},
    {"KeyMissing", StoredValue::NoKey(), 15, "Failed to get data for 'Game Speed'"},
    {"ValueMissing", StoredValue::NoValue(), 15, "Failed to get data for 'Game Speed'"},
    {"WrongType", StoredValue::Sz("42"), 15, "Invalid data type for 'Game Speed'"},
};

INSTANTIATE_TEST_SUITE_P(States, StartupTest, ::testing::ValuesIn(StartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The registry's OpenKeyEx is wrapped with a counter to show that Load alone opens no key and that
// DoCreate opens exactly one.
TEST_F(MainFormTest, LoadingRunsNoHandlerAndFormCreateMovesSliderFromOneTo15ThenStored) {
    for (uint32_t stored : {15u, 42u}) {
        fixtures::SetGame(0, StoredValue::Dword(stored));
        int storeCalls = 0;
        // The whole table is saved so it can be restored right after DoCreate; the next loop pass
        // and the fixture's teardown then use the real functions.
        const RegistryApi real = Advapi();
        // Only a captureless lambda converts to the WINAPI function pointer, so the counter is
        // reached through this static pointer, not a capture.
        static int* calls;
        calls = &storeCalls;
        Advapi().OpenKeyEx = [](HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY key)
                                 WINAPI {
                                     ++*calls;
                                     return RegOpenKeyExA(root, path, options, access, key);
                                 };

        auto form = std::make_unique<TMainForm>();
        // Load builds the controls from the layout without running FormCreate: the slider sits at
        // the layout's 1, the label still holds the layout's text 15, and the caption is empty
        // until FormCreate sets the title.
        form->Load();
        // Constructed: the layout's slider position and label text, no store call.
        EXPECT_EQ(SliderOnScreen(*form), 1);
        EXPECT_EQ(TextOf(form->ValueLabel->Handle()), "15");
        EXPECT_EQ(TextOf(form->Handle()), "");
        EXPECT_EQ(storeCalls, 0);

        std::vector<std::string> changes;
        const TNotifyEvent original = form->TrackBar->OnChange;
        // Wraps the handler from the layout so that each change records the label text after the
        // original handler has updated it.
        form->TrackBar->OnChange = [&](TObject* sender) {
            original(sender);
            changes.push_back(TextOf(form->ValueLabel->Handle()));
        };
        form->DoCreate();
        Advapi() = real;
        EXPECT_EQ(storeCalls, 1);
        // FormCreate sets 15 and then the stored value. With 15 stored, the second SetPosition
        // changes nothing and raises no OnChange, so there is one entry; with 42 there are two.
        if (stored == 15)
            EXPECT_EQ(changes, std::vector<std::string>{"15"});
        else
            EXPECT_EQ(changes, (std::vector<std::string>{"15", "42"}));
    }
}

// SetPosition reports OnChange only when the clamped position differs: 42 is already shown (no
// change), -7 clamps to 1 (first change), 0 also clamps to 1 (none), and 1000 clamps to 160
// (second change).
TEST_F(MainFormTest, SliderClampsAndReportsOnlyRealChangesWhenSetButEveryUserScroll) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    TMainForm& form = Create();
    int changes = 0;
    const TNotifyEvent original = form.TrackBar->OnChange;
    form.TrackBar->OnChange = [&](TObject* sender) {
        ++changes;
        original(sender);
    };
    form.TrackBar->SetPosition(42);
    EXPECT_EQ(changes, 0);
    form.TrackBar->SetPosition(-7);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(SliderOnScreen(form), 1);
    EXPECT_EQ(TextOf(form.ValueLabel->Handle()), "1");
    form.TrackBar->SetPosition(0);
    EXPECT_EQ(changes, 1);
    form.TrackBar->SetPosition(1000);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(TextOf(form.ValueLabel->Handle()), "160");

    // A key on the slider: a line-down and an end-track notification, each reported.
    form.TrackBar->SetPosition(80);
    // The count is reset after the move to 80, so only the two notifications from the key press
    // are counted; only the first of them moves the slider, from 80 to 81.
    changes = 0;
    SendMessageA(form.TrackBar->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageA(form.TrackBar->Handle(), WM_KEYUP, VK_RIGHT, 0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(form.TrackBar->Position(), 81);
    EXPECT_EQ(TextOf(form.ValueLabel->Handle()), "81");
    SendMessageA(form.TrackBar->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(TextOf(form.ValueLabel->Handle()), "83");      // page size 2
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(42)); // moving writes nothing
}

// Change stores the shown 42, then Default stores 15 and moves the slider to 15. Each command
// shows its own information box, owned by the shown window, which stays disabled while the box is
// open.
TEST_F(MainFormTest, CommandsConfirmWithTheInformationMessageOwnedByTheDisabledWindow) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    TMainForm& form = Create();
    form.Show(SW_SHOWNORMAL);
    m_boxes.window = form.Handle();
    form.Button2->Click();
    form.Button1->Click();
    ASSERT_EQ(m_boxes.Seen().size(), 2u);
    for (const fixtures::BoxSeen& box : m_boxes.Seen()) {
        EXPECT_EQ(box.caption, "Information");
        EXPECT_EQ(box.text, "Registry has been successfuly updated.");
        EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(box.icon, LoadIconA(nullptr, MAKEINTRESOURCEA(32516) /* IDI_INFORMATION */));
        EXPECT_EQ(box.owner, form.Handle());
        EXPECT_FALSE(box.ownerEnabled);
    }
    // Default ran last, so the stored value is its 15, not the 42 that Change wrote just before.
    EXPECT_EQ(fixtures::GetGame(0), StoredValue::Dword(15));
    EXPECT_EQ(form.TrackBar->Position(), 15);
}

TEST_F(MainFormTest, GameChoiceRunsOnceEachTimeAnOptionBecomesSelectedAndNeverForTheSelectedOne) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    fixtures::SetGame(1, StoredValue::Dword(99));
    TMainForm& form = Create();
    form.Show(SW_SHOWNORMAL);
    std::vector<std::string> runs;
    for (TRadioButton* option : {form.AOKRB, form.AOCRB}) {
        const TNotifyEvent original = option->OnClick;
        // option and original are captured by value because both end with the loop body; runs is
        // captured by reference and outlives the loop.
        option->OnClick = [&runs, original, option](TObject* sender) {
            runs.push_back(option->Name);
            original(sender);
        };
    }
    // MK_LBUTTON is reported on every message except the button-up, as a real press would report
    // it.
    const auto mouse = [](HWND option, std::initializer_list<UINT> messages) {
        for (UINT msg : messages)
            SendMessageA(option, msg, MK_LBUTTON * (msg != WM_LBUTTONUP), MAKELPARAM(5, 5));
    };
    SendMessageA(form.AOKRB->Handle(), BM_CLICK, 0, 0); // already selected
    EXPECT_EQ(runs, std::vector<std::string>{});
    SendMessageA(form.AOCRB->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(runs, std::vector<std::string>{"AOCRB"});
    EXPECT_EQ(form.TrackBar->Position(), 99);
    // The double-click arrives while AOKRB is already selected, so the whole sequence adds only
    // one run.
    mouse(form.AOKRB->Handle(), {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_EQ(runs, (std::vector<std::string>{"AOCRB", "AOKRB"}));
    EXPECT_EQ(form.TrackBar->Position(), 42);
    SetFocus(form.AOKRB->Handle());
    SendMessageA(form.AOKRB->Handle(), WM_KEYDOWN, VK_SPACE, 0);
    SendMessageA(form.AOKRB->Handle(), WM_KEYUP, VK_SPACE, 0);
    // Space on the already selected AOKRB must not run the choice again.
    EXPECT_EQ(runs, (std::vector<std::string>{"AOCRB", "AOKRB"}));
    // The selected option is the group's only tab stop.
    EXPECT_TRUE(GetWindowLongPtrA(form.AOKRB->Handle(), GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongPtrA(form.AOCRB->Handle(), GWL_STYLE) & WS_TABSTOP);
}

// An exception message and the text the error box is expected to show for it.
struct FullStopCase {
    const char* name;
    const char* message;
    const char* shown;
};

void PrintTo(const FullStopCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrorBoxTest : public MainFormTest, public ::testing::WithParamInterface<FullStopCase> {};

// The form is shown with plain ShowWindow so that it can own the box; once the box closes, the
// form must be enabled again.
TEST_P(ErrorBoxTest, ShowsMessageWithFullStopOnlyAfterCharactersAboveIt) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    TMainForm& form = Create();
    ShowWindow(form.Handle(), SW_SHOWNORMAL);
    Application->HandleException(std::make_exception_ptr(Exception(GetParam().message)));
    ASSERT_EQ(m_boxes.Seen().size(), 1u);
    const fixtures::BoxSeen& box = m_boxes.Seen()[0];
    EXPECT_EQ(box.text, GetParam().shown);
    EXPECT_EQ(box.caption, "Quorvel");
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(box.icon, ErrorIcon());
    EXPECT_EQ(box.owner, form.Handle());
    EXPECT_FALSE(box.ownerEnabled); // modal for the program
    EXPECT_TRUE(IsWindowEnabled(form.Handle()));
}

// A full stop is added only when the last character's code is above '.': letters, digits and '?'
// (0x3F) get one, while ')', '!', the quote, a blank, a line break and '.' itself do not. An empty
// message stays empty.
const FullStopCase FullStopCases[] = {
    {"Letter", "Disk full", "Disk full."},
    {"Digit", "Code 42", "Code 42."},
    {"FullStop", "Done.", "Done."},
    {"Question", "Why?", "Why?."},
    {"Parenthesis", "Failed (x)", "Failed (x)"},
    {"Exclamation", "Stop!", "Stop!"},
    {"Apostrophe", "Failed to get data for 'Game Speed'", "Failed to get data for 'Game Speed'"},
    {"Blank", "Trailing ", "Trailing "},
    {"LineBreak", "Two\r\nlines\n", "Two\r\nlines\n"},
    {"Empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Messages, ErrorBoxTest, ::testing::ValuesIn(FullStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// std::runtime_error is not an Exception: its text is shown unchanged, with no full stop, under
// the caption Error. The second failure, an Exception, still gets its own box and its full stop.
TEST_F(MainFormTest, OtherErrorsGoToTheFallbackBoxAndTwoFailuresGiveTwoBoxes) {
    fixtures::SetGame(0, StoredValue::Dword(42));
    Create();
    Application->HandleException(std::make_exception_ptr(std::runtime_error("not ours")));
    Application->HandleException(std::make_exception_ptr(Exception("again")));
    ASSERT_EQ(m_boxes.Seen().size(), 2u);
    EXPECT_EQ(m_boxes.Seen()[0].text, "not ours");
    EXPECT_EQ(m_boxes.Seen()[0].caption, "Error");
    EXPECT_EQ(m_boxes.Seen()[1].text, "again.");
}

TEST_F(MainFormTest, WindowAndControlsSitWhereTheLayoutPutsThemAt96Dpi) {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    // The expected pixel places are the layout's values at 96 DPI; at any other DPI they would
    // scale, so the test stops here instead of reporting every place as wrong.
    ASSERT_EQ(dpi, 96) << "the test prefix runs at 96 DPI";

    fixtures::SetGame(0, StoredValue::Dword(42));
    TMainForm& form = Create();
    form.Show(SW_SHOWNORMAL);

    RECT window, client;
    GetWindowRect(form.Handle(), &window);
    GetClientRect(form.Handle(), &client);
    EXPECT_EQ(window.left, 493);
    EXPECT_EQ(window.top, 324);
    EXPECT_EQ(client.right, 282);
    EXPECT_EQ(client.bottom, 166);

    struct Place {
        TControl* control;
        RECT rect;
    };
    const Place places[] = {
        {form.GroupBox1, {8, 8, 273, 89}},    {form.AOKRB, {16, 24, 185, 41}},
        {form.AOCRB, {16, 48, 257, 65}},      {form.TrackBar, {8, 96, 249, 121}},
        {form.Button1, {16, 128, 91, 153}},   {form.Button2, {104, 128, 179, 153}},
        {form.Button3, {192, 128, 267, 153}},
    };
    // Rectangles are compared in the parent's client coordinates, as PlaceOf maps them, and all
    // four edges must match.
    for (const Place& p : places) {
        const RECT rc = PlaceOf(p.control->Handle());
        EXPECT_TRUE(EqualRect(&rc, &p.rect)) << p.control->Name << " at " << rc.left << ','
                                             << rc.top << ',' << rc.right << ',' << rc.bottom;
    }

    // The label keeps its left edge and grows to the right with its text.
    int lastWidth = 0;
    // SetPosition updates the label through TrackBarChange. The texts 1, 15 and 160 have one, two
    // and three digits, so each width must exceed the last while the left and top edges stay put.
    for (int position : {1, 15, 160}) {
        form.TrackBar->SetPosition(position);
        const RECT rc = PlaceOf(form.ValueLabel->Handle());
        EXPECT_EQ(rc.left, 252);
        EXPECT_EQ(rc.top, 100);
        EXPECT_GT(rc.right - rc.left, lastWidth);
        lastWidth = rc.right - rc.left;
    }

    // The window has a fixed size, with no sizing border and no maximize box, but it keeps the
    // minimize box and the system menu.
    const LONG_PTR style = GetWindowLongPtrA(form.Handle(), GWL_STYLE);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    // Focus starts on the selected option, AOKRB.
    EXPECT_EQ(GetFocus(), form.AOKRB->Handle());
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(form.Handle(), GCLP_HICON)),
              Application->Icon());
    EXPECT_NE(Application->Icon(), nullptr);
}

// The real layout with one line replaced.
std::string LayoutWith(const std::string& line, const std::string& replacement) {
    // Reads the TMAINFORM layout from this executable's resources and replaces only the first
    // occurrence of the line. A missing line throws, so a changed layout fails loudly instead of
    // silently testing an unaltered one.
    HRSRC info = FindResourceA(nullptr, "TMAINFORM", MAKEINTRESOURCEA(10));
    std::string text(static_cast<const char*>(LockResource(LoadResource(nullptr, info))),
                     SizeofResource(nullptr, info));
    const size_t at = text.find(line);
    if (at == std::string::npos) throw std::runtime_error("no line " + line);
    return text.replace(at, line.size(), replacement);
}

int LineOf(const std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Each case breaks one thing in the layout: an unknown class, a class that does not match the
// field, a field TMainForm lacks, an unknown property, enum value or handler, or a quoted value
// where a number is expected. The error must name the line of the replaced text.
TEST_F(MainFormTest, LayoutNamingUnknownThingsFailsNamingTheLine) {
    struct Case {
        const char* line;
        const char* replacement;
        const char* message;
    };
    const Case cases[] = {
        {"object Button2: TButton", "object Button2: TSpinner", "unknown class TSpinner"},
        {"object Button2: TButton", "object Button2: TLabel", "field Button2 is no TLabel"},
        {"object Button2: TButton", "object Button9: TButton", "no field Button9 in TMainForm"},
        {"PageSize = 2", "Frequency = 2", "unknown property 'Frequency' of TTrackBar"},
        {"TickStyle = tsNone", "TickStyle = tsBoth", "unknown value 'tsBoth' for TickStyle"},
        {"OnClick = Button2Click", "OnClick = Button9Click",
         "unknown handler 'Button9Click' for OnClick"},
        {"Max = 160", "Max = '160'", "a number expected for Max"},
    };
    for (const Case& c : cases) {
        const std::string text = LayoutWith(c.line, c.replacement);
        // A fresh form for each case, loaded straight from the text without the application's
        // CreateForm.
        TMainForm form;
        try {
            form.LoadFromText(text, "TMAINFORM");
            // Reached only when LoadFromText accepts the broken layout.
            ADD_FAILURE() << c.replacement << " loaded";
        } catch (const ELayoutError& e) {
            EXPECT_EQ(e.Message(), "TMAINFORM line " + std::to_string(LineOf(text, c.replacement)) +
                                       ": " + c.message);
        }
    }
}

} // namespace
