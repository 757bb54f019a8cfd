// Every caption of the main window is shown whole: each one measured with the font its control
// really uses, against the room its control gives it. The suite runs in a prefix with Windows'
// fonts and in one without them (where the system substitutes a wider face), and at 96, 120 and
// 144 DPI, each in a process of its own, since a process reads the resolution when it starts.

#include "tests/ui/MainFormFixture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <vector>

using fixtures::StoredValue;

namespace {

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

struct Measure {
    SIZE text{};      // the caption, '&' taken out
    int zeroWidth{};  // of the digit 0
    int lineHeight{}; // of a line of the font
    std::string face;
    int height{}; // the font's character height
};

// The caption of a control as its own font draws it.
Measure MeasureCaption(HWND control) {
    Measure m;
    HDC dc = GetDC(control);
    auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    const std::string caption = TextOf(control);
    RECT rc{0, 0, 0, 0};
    DrawTextA(dc, caption.c_str(), -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    m.text = {rc.right, rc.bottom};
    GetCharWidth32A(dc, '0', '0', &m.zeroWidth);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    m.lineHeight = tm.tmHeight;
    m.height = tm.tmHeight - tm.tmInternalLeading;
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    m.face = face;
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return m;
}

int ClientWidth(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.right;
}

int ClientHeight(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.bottom;
}

// The captions that do not fit, each with its width and its room; empty when all are whole.
std::vector<std::string> CutCaptions(const TMainForm& form) {
    std::vector<std::string> cut;
    const auto check = [&](const TControl* control, int textWidth, int room, int textHeight,
                           int heightRoom) {
        if (textWidth <= room && textHeight <= heightRoom) return;
        std::ostringstream what;
        what << control->Name << " '" << TextOf(control->Handle()) << "': " << textWidth << " x "
             << textHeight << " px in " << room << " x " << heightRoom;
        cut.push_back(what.str());
    };
    // An option's text starts after the check mark and a gap of half a digit.
    for (const TRadioButton* option : {form.AOKRB, form.AOCRB}) {
        const Measure m = MeasureCaption(option->Handle());
        check(option, m.text.cx,
              ClientWidth(option->Handle()) - GetSystemMetrics(SM_CXMENUCHECK) - m.zeroWidth / 2,
              m.lineHeight, ClientHeight(option->Handle()));
    }
    // A push button keeps its edge and a pixel inside it clear on each side.
    for (const TButton* button : {form.Button1, form.Button2, form.Button3}) {
        const Measure m = MeasureCaption(button->Handle());
        check(button, m.text.cx,
              ClientWidth(button->Handle()) - 2 * (GetSystemMetrics(SM_CXEDGE) + 1), m.lineHeight,
              ClientHeight(button->Handle()) - 2 * GetSystemMetrics(SM_CYEDGE));
    }
    // A group box's title sits on its frame, a digit in from each end.
    {
        const Measure m = MeasureCaption(form.GroupBox1->Handle());
        check(form.GroupBox1, m.text.cx, ClientWidth(form.GroupBox1->Handle()) - 2 * m.zeroWidth,
              m.lineHeight, ClientHeight(form.GroupBox1->Handle()));
    }
    // The number: its label grows to the right and must stay inside the window.
    {
        const Measure m = MeasureCaption(form.ValueLabel->Handle());
        RECT label;
        GetWindowRect(form.ValueLabel->Handle(), &label);
        MapWindowPoints(nullptr, form.Handle(), reinterpret_cast<POINT*>(&label), 2);
        check(form.ValueLabel, m.text.cx, ClientWidth(form.Handle()) - label.left, m.lineHeight,
              ClientHeight(form.Handle()) - label.top);
        check(form.ValueLabel, m.text.cx, label.right - label.left, m.lineHeight,
              label.bottom - label.top);
    }
    return cut;
}

class CaptionTest : public MainFormTest {};

// In this process, at the resolution it started with (the prefix's, or the one the test below
// set for it).
TEST_F(CaptionTest, EveryCaptionIsWholeInTheFontItsControlUses) {
    char expected[16] = {};
    if (GetEnvironmentVariableA("QUORVEL_TEST_DPI", expected, sizeof expected) > 0) {
        ASSERT_EQ(ScreenDpi(), atoi(expected));
    }

    fixtures::SetGame(0, StoredValue::Dword(160));
    TMainForm& form = Create();
    form.Show(SW_SHOWNORMAL);
    ASSERT_EQ(TextOf(form.ValueLabel->Handle()), "160");

    const Measure m = MeasureCaption(form.AOCRB->Handle());
    std::cout << "at " << ScreenDpi() << " DPI the controls use " << m.face << ", " << m.height
              << " px (line " << m.lineHeight << " px); the longest option is " << m.text.cx
              << " px in a control " << ClientWidth(form.AOCRB->Handle()) << " px wide\n";
    EXPECT_EQ(CutCaptions(form), std::vector<std::string>{});

    // The number keeps fitting as it changes.
    for (int position : {1, 15, 99, 100, 160}) {
        form.TrackBar->SetPosition(position);
        EXPECT_EQ(CutCaptions(form), std::vector<std::string>{}) << "at " << position;
    }
}

// The same at 120 and 144 DPI, each in a fresh process of this test program.
class ScaledCaptionTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetLogPixels(GetParam()); }
    void TearDown() override { SetLogPixels(0); }

    static void SetLogPixels(int dpi) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
        const DWORD value = static_cast<DWORD>(dpi);
        if (dpi)
            RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        else
            RegDeleteValueA(key, "LogPixels");
        RegCloseKey(key);
    }
};

TEST_P(ScaledCaptionTest, EveryCaptionIsWholeInAProcessStartedAtThatResolution) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self +
                          "\" --gtest_brief=1 "
                          "--gtest_filter=CaptionTest.EveryCaptionIsWholeInTheFontItsControlUses";
    SetEnvironmentVariableA("QUORVEL_TEST_DPI", std::to_string(GetParam()).c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES; // its report goes where this program's goes
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &pi);
    SetEnvironmentVariableA("QUORVEL_TEST_DPI", nullptr);
    ASSERT_TRUE(started);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u) << "its output above says which caption is cut";
}

INSTANTIATE_TEST_SUITE_P(Dpi, ScaledCaptionTest, ::testing::Values(120, 144));

} // namespace
