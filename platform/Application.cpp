#include "platform/Application.h"

#include <commctrl.h>

TApplication* Application = nullptr;

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

TApplication::TApplication() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    m_icon.reset(
        static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON), 0)));
    m_smallIcon.reset(static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXSMICON),
                                                    GetSystemMetrics(SM_CYSMICON), 0)));
    Application = this;
}

TApplication::~TApplication() {
    m_forms.clear();
    if (Application == this) Application = nullptr;
}

TForm& TApplication::AddForm(std::unique_ptr<TForm> form) {
    m_forms.push_back(std::move(form));
    return *m_forms.back();
}

void TApplication::Run() {
    if (!MainForm()) return;
    // The state the starter asked for: normal, minimised or maximised.
    MainForm()->Show(SW_SHOWDEFAULT);
    MSG msg;
    while (!m_terminated) {
        try {
            const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got == 0 || got == -1) {
                m_terminated = true;
                break;
            }
            ProcessMessage(msg);
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
}

void TApplication::ProcessMessage(MSG& msg) {
    if (TForm* form = MainForm()) {
        if (form->PreTranslateMessage(msg)) return;
        // Tab, Shift+Tab and the arrow keys move between the controls as in a dialog.
        if (IsDialogMessageA(form->Handle(), &msg)) return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void TApplication::Terminate() {
    PostQuitMessage(0);
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    // A pressed button springs back and a dragged thumb is let go before the box appears.
    if (GetCapture()) ReleaseCapture();
    // The box is modal for the whole program: its owner, the main form when it is shown, is
    // disabled while it is open and active again afterwards.
    HWND owner = nullptr;
    if (TForm* form = MainForm(); form && form->Handle() && IsWindowVisible(form->Handle()))
        owner = form->Handle();
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        MessageBoxA(owner, ErrorBoxText(e.Message()).c_str(), Title.c_str(), MB_OK | MB_ICONERROR);
    } catch (const std::exception& e) {
        MessageBoxA(owner, e.what(), "Error", MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxA(owner, "Unknown error", "Error", MB_OK | MB_ICONERROR);
    }
}

int RunApplication(void (*entrySequence)()) {
    try {
        TApplication application;
        entrySequence();
        return 0;
    } catch (const std::exception& e) {
        MessageBoxA(nullptr, e.what(), "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    } catch (...) {
        MessageBoxA(nullptr, "Unknown error", "Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    }
    return 1;
}
