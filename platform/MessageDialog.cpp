/*
 * Shows a modal information box from a dialog template built in memory. DialogTemplate lays out
 * the header and the three items with no size. MessageDlg passes a DialogState through
 * DialogBoxIndirectParamA. On WM_INITDIALOG, DialogProc fills in the icon and text, and LayOut
 * sizes and places everything around the measured text. The template and the state live on
 * MessageDlg's stack, which holds because the dialog runs modally inside that call.
 */
#include "platform/MessageDialog.h"

#include "platform/Application.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int IconId = 100;
constexpr int TextId = 101;

// Builds an in-memory dialog template: title, font and three controls, all sized later.
class DialogTemplate {
public:
    // The order is the template's format: the header, the menu, the class and the title, then the
    // point size and face that DS_SETFONT requires. cdit must match the three AddItem calls.
    explicit DialogTemplate(const char* title) {
        DLGTEMPLATE dlg{};
        dlg.style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        dlg.cdit = 3;
        Append(&dlg, sizeof dlg);
        AppendWord(0); // no menu
        AppendWord(0); // the standard dialog class
        AppendString(title);
        AppendWord(8);
        AppendString("MS Shell Dlg");
        AddItem(WS_CHILD | WS_VISIBLE | SS_ICON, IconId, 0x0082, "");
        AddItem(WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, TextId, 0x0082, "");
        AddItem(WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 0x0080, "OK");
    }
    // The pointer holds only while the object lives and nothing more is appended. Vector storage
    // comes from operator new and meets the template's DWORD alignment.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_data.data()); }

private:
    void Append(const void* p, size_t n) {
        const auto* bytes = static_cast<const BYTE*>(p);
        m_data.insert(m_data.end(), bytes, bytes + n);
    }
    void AppendWord(WORD w) { Append(&w, sizeof w); }
    // Each char becomes one 16-bit unit of its byte value, followed by a zero unit.
    void AppendString(const char* s) {
        while (*s)
            AppendWord(static_cast<BYTE>(*s++));
        AppendWord(0);
    }
    // Each item must start on a DWORD boundary, hence the padding. 0xFFFF followed by an atom
    // names a predefined class by ordinal. Position and size stay zero until LayOut sets them.
    void AddItem(DWORD style, WORD id, WORD atom, const char* text) {
        while (m_data.size() % 4)
            m_data.push_back(0);
        DLGITEMTEMPLATE item{};
        item.style = style;
        item.id = id;
        Append(&item, sizeof item);
        AppendWord(0xFFFF);
        AppendWord(atom); // 0x0080 button, 0x0082 static
        AppendString(text);
        AppendWord(0); // no creation data
    }
    std::vector<BYTE> m_data;
};

struct DialogState {
    const std::string* text;
    HICON icon;
};

// Sizes the dialog to its text and centres it on the screen.
void LayOut(HWND dlg, const DialogState& state) {
    RECT units{7, 7, 50, 14}; // margin, spacing, button width and height in dialog units
    // MapDialogRect turns dialog units into pixels for the dialog's font.
    MapDialogRect(dlg, &units);
    const int margin = units.left, gap = units.top, buttonW = units.right, buttonH = units.bottom;
    const int iconSize = GetSystemMetrics(SM_CXICON);

    HWND textWnd = GetDlgItem(dlg, TextId);
    HDC dc = GetDC(textWnd);
    // The text is measured with the dialog's own font so the size matches what the static control
    // draws.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0)));
    // DT_CALCRECT wraps at 400 pixels and only measures, returning the width in right and the
    // height in bottom.
    RECT text{0, 0, 400, 0};
    DrawTextA(dc, state.text->c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(textWnd, dc);

    // Take margin and gap as 11, an icon of 32, a button of 75 by 23, and text of 200 by 13. Then
    // textLeft is 65 and contentH is 32. clientW is max(276, 97) = 276, clientH is 99, and the
    // text's top is 11 + 9 = 20.
    const int textLeft = margin + iconSize + 2 * gap;
    const int contentH = std::max<int>(iconSize, text.bottom);
    const int clientW = std::max<int>(textLeft + text.right + margin, buttonW + 2 * margin);
    const int clientH = margin + contentH + gap * 2 + buttonH + margin;

    SetWindowPos(GetDlgItem(dlg, IconId), nullptr, margin, margin, iconSize, iconSize,
                 SWP_NOZORDER);
    SetWindowPos(textWnd, nullptr, textLeft, margin + (contentH - text.bottom) / 2, text.right,
                 text.bottom, SWP_NOZORDER);
    SetWindowPos(GetDlgItem(dlg, IDOK), nullptr, (clientW - buttonW) / 2,
                 clientH - margin - buttonH, buttonW, buttonH, SWP_NOZORDER);

    RECT frame{0, 0, clientW, clientH};
    // The client size grows to the frame size for the dialog's styles, so the window is then
    // centred on the screen.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dlg, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dlg, GWL_EXSTYLE)));
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    SetWindowPos(dlg, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    switch (msg) {
    case WM_INITDIALOG: {
        const auto& state = *reinterpret_cast<const DialogState*>(lParam);
        SendDlgItemMessageA(dlg, IconId, STM_SETICON, reinterpret_cast<WPARAM>(state.icon), 0);
        SetDlgItemTextA(dlg, TextId, state.text->c_str());
        LayOut(dlg, state);
        // Returning TRUE lets the system focus the first tab stop, which is OK.
        return TRUE; // the focus goes to OK
    }
    case WM_COMMAND:
        // OK, Enter, Escape and the close box all end the dialog.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // Escape and the close box arrive as IDCANCEL; both end with IDOK, so a closed box
            // returns IDOK.
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

// The type is unnamed: each call uses the information title and icon.
int MessageDlg(const std::string& msg, TMsgDlgType) {
    const DialogTemplate tmpl("Information");
    // A shared system icon: the system owns it.
    DialogState state{&msg, LoadIconA(nullptr, MAKEINTRESOURCEA(32516) /* IDI_INFORMATION */)};
    HWND owner = nullptr;
    // With the main form as owner, the box is modal for it.
    if (Application && Application->MainForm()) owner = Application->MainForm()->Handle();
    return static_cast<int>(DialogBoxIndirectParamA(GetModuleHandleA(nullptr), tmpl.get(), owner,
                                                    &DialogProc, reinterpret_cast<LPARAM>(&state)));
}
