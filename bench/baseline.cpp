// The physical limit for this job on Win32: the same window and controls made directly with
// CreateWindowEx, the same registry value read and put on the slider; no layout, no exceptions.

#include <windows.h>
#include <commctrl.h>

namespace {

// Creates one visible child control with the given class, text, extra style, position, size and
// control id, then gives it the shared font. For a child window the HMENU argument carries its
// control id, which is why the id is cast into that slot.
HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
           int id, HFONT font) {
    HWND hwnd = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleA(nullptr), nullptr);
    // FALSE sets the font without a redraw, since the window is not shown until ShowWindow below.
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Closing only posts the quit that ends the message loop in WinMain; the window is destroyed
    // there, after the loop.
    if (msg == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIcon =
        static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    // A system colour index plus one stands for that colour's brush in a window class, so the
    // client area is painted in the button-face colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "Baseline";
    RegisterClassExA(&wc);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // This is the client area wanted, 282 by 166. AdjustWindowRectEx grows it to the outer size
    // for this style, so every control position below is in client coordinates.
    RECT frame{0, 0, 282, 166};
    AdjustWindowRectEx(&frame, style, FALSE, WS_EX_CONTROLPARENT);
    HWND main = CreateWindowExA(WS_EX_CONTROLPARENT, "Baseline", "Quorvel", style, 493, 324,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);
    HFONT font =
        CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    // The label starts at "15", the same default that speed takes below, and is replaced once the
    // stored value is read.
    HWND label = Child(main, "STATIC", "15", SS_LEFTNOWORDWRAP, 252, 100, 12, 13, 100, font);
    HWND group = Child(main, "BUTTON", " Game ", BS_GROUPBOX, 8, 8, 265, 81, 101, font);
    Child(main, "BUTTON", "Age of Empires II: Age of Kings",
          BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 24, 32, 169, 17, 102, font);
    Child(main, "BUTTON", "Age of Empires II: The Conquerors Expansion", BS_AUTORADIOBUTTON, 24, 56,
          241, 17, 103, font);
    HWND slider = Child(main, TRACKBAR_CLASSA, "",
                        TBS_HORZ | TBS_NOTICKS | TBS_FIXEDLENGTH | WS_TABSTOP | WS_GROUP, 8, 96,
                        241, 25, 104, font);
    Child(main, "BUTTON", "&Default", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 16, 128, 75, 25, 105,
          font);
    Child(main, "BUTTON", "&Change", BS_PUSHBUTTON | WS_TABSTOP, 104, 128, 75, 25, 106, font);
    Child(main, "BUTTON", "E&xit", BS_PUSHBUTTON | WS_TABSTOP, 192, 128, 75, 25, 107, font);
    (void)group;
    SendMessageA(slider, TBM_SETTHUMBLENGTH, 20, 0);
    // The range of 1 to 160 matches the clamp applied to the stored value before it is put on the
    // slider.
    SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(1, 160));
    SendMessageA(slider, TBM_SETPAGESIZE, 0, 2);

    // The default of 15 stays when the key cannot be opened, when the value cannot be read, or
    // when it is not a REG_DWORD.
    int speed = 15;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER,
                      "Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        DWORD type = 0, data = 0, size = sizeof data;
        if (RegQueryValueExA(key, "Game Speed", nullptr, &type, reinterpret_cast<BYTE*>(&data),
                             &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            speed = static_cast<int>(data);
        RegCloseKey(key);
    }
    // The stored value is clamped to the slider's range: 0 becomes 1, 500 becomes 160, and 42
    // stays 42.
    speed = speed < 1 ? 1 : speed > 160 ? 160 : speed;
    SendMessageA(slider, TBM_SETPOS, TRUE, speed);
    // Twelve characters hold any 32-bit int with its sign and the terminating zero.
    char text[12];
    wsprintfA(text, "%d", speed);
    SetWindowTextA(label, text);

    ShowWindow(main, SW_SHOWDEFAULT);
    MSG msg;
    // GetMessage returns 0 on WM_QUIT and -1 on error, and both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // IsDialogMessage moves Tab and arrow-key focus across the WS_TABSTOP and WS_GROUP
        // controls. A message it handles is neither translated nor dispatched.
        if (IsDialogMessageA(main, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The window and its controls are destroyed before the font they use is deleted.
    DestroyWindow(main);
    DeleteObject(font);
    DestroyIcon(wc.hIcon);
    DestroyIcon(wc.hIconSm);
    return 0;
}
