/*
 * Loads a form's layout, builds its controls and windows, and routes its window messages and keys
 * to them. Load finds the layout text, LoadFromText parses it, ReadObject makes and binds each
 * control and applies its properties, and CreateWnd then creates the window, fits the font and
 * creates the children. m_components owns every control, while each control's Controls holds its
 * children without owning them. After creation, WndProc hands notifications to the sending
 * control, and m_focused, which ControlFocused keeps current, gives focus back to the last focused
 * control.
 */
#include "platform/Form.h"

#include "platform/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Returns nullptr for any other class name; ReadObject reports that as an unknown class at the
// child's line.
std::unique_ptr<TControl> MakeControl(const std::string& className) {
    if (className == "TLabel") return std::make_unique<TLabel>();
    if (className == "TGroupBox") return std::make_unique<TGroupBox>();
    if (className == "TButton") return std::make_unique<TButton>();
    if (className == "TRadioButton") return std::make_unique<TRadioButton>();
    if (className == "TTrackBar") return std::make_unique<TTrackBar>();
    return nullptr;
}

int ScreenPixelsPerInch() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    // A zero or negative reading falls back to 96 pixels per inch.
    return dpi > 0 ? dpi : 96;
}

} // namespace

TForm::TForm(const TFormClass& formClass) : m_class(formClass) {}

TForm::~TForm() {
    // The form's window is reset before the class is unregistered.
    m_window.reset();
    // Fails, harmlessly, while another form of the class still has its window.
    UnregisterClassA(m_class.name, GetModuleHandleA(nullptr));
}

void TForm::Load() {
    // The resource name is the class name in upper case, so class TMainForm reads resource
    // TMAINFORM.
    std::string resource = m_class.name;
    for (char& c : resource)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceA(module, resource.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    const char* text = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    if (!text) throw Exception("Resource " + resource + " not found");
    // The length comes from SizeofResource, so the resource text needs no terminating zero.
    LoadFromText(std::string_view(text, SizeofResource(module, info)), resource);
}

void TForm::LoadFromText(std::string_view text, std::string_view source) {
    const LayoutObject root = ParseLayout(text, source);
    if (root.className != m_class.name)
        ThrowLayoutError(source, root.line,
                         "the layout is of " + root.className + ", not of " + m_class.name);
    Name = root.name;
    ReadObject(root, *this, source);

    // The context is built only after the properties are read, because PixelsPerInch and Scaled
    // come from the layout. With PixelsPerInch 96 on a 144 dpi screen, Scale(200) gives
    // MulDiv(200, 144, 96) = 300.
    TCreateContext ctx{this, nullptr, nullptr, ScreenPixelsPerInch(), m_pixelsPerInch, 100};
    // With Scaled False both resolutions are equal, so Scale returns every value unchanged.
    if (!m_scaled) ctx.dpi = ctx.designDpi;
    CreateWnd(ctx);
}

// Applies object's properties to control, then makes and reads each child, in layout order.
void TForm::ReadObject(const LayoutObject& object, TControl& control, std::string_view source) {
    for (const LayoutProperty& property : object.properties)
        control.ReadProperty(TPropertyReader(property, source, *this));
    for (const LayoutObject& child : object.children) {
        std::unique_ptr<TControl> made = MakeControl(child.className);
        if (!made) ThrowLayoutError(source, child.line, "unknown class " + child.className);
        // FindComponent searches the whole form, so names must be unique across all levels, not
        // only among siblings.
        if (FindComponent(child.name))
            ThrowLayoutError(source, child.line, "a second control named " + child.name);
        const auto field = std::find_if(m_class.fields.begin(), m_class.fields.end(),
                                        [&](const auto& f) { return child.name == f.name; });
        if (field == m_class.fields.end())
            ThrowLayoutError(source, child.line,
                             std::string("no field ") + child.name + " in " + m_class.name);
        // The field is bound before the control goes into m_components; a failed bind means the
        // field's type is not the layout's class.
        if (!field->bind(*this, made.get()))
            ThrowLayoutError(source, child.line,
                             "field " + child.name + " is no " + child.className);
        // The reference stays valid after the move below, because moving the unique_ptr leaves the
        // control where it is.
        TControl& created = *made;
        created.Name = child.name;
        created.Parent = &control;
        control.Controls.push_back(&created);
        m_components.push_back(std::move(made));
        // Recursing here makes the order depth-first: a child's own children are read before its
        // next sibling.
        ReadObject(child, created, source);
    }
}

// Some properties accept only one value; Choice with a single option fails on any other value, and
// the value itself is not used. TextHeight is read only to check that it is a number.
void TForm::ReadProperty(const TPropertyReader& reader) {
    const std::string& name = reader.Name();
    if (name == "ClientWidth")
        m_clientWidth = reader.Integer();
    else if (name == "ClientHeight")
        m_clientHeight = reader.Integer();
    else if (name == "BorderStyle") {
        // bsSingle: a fixed frame; bsSizeable: a frame the user can drag.
        m_frameStyle = (m_frameStyle & ~DWORD(WS_THICKFRAME)) |
                       (reader.Choice({"bsSingle", "bsSizeable"}) == 1 ? WS_THICKFRAME : 0);
    } else if (name == "BorderIcons") {
        // The three icon bits are cleared first, so the set replaces them, and an empty set leaves
        // a frame without them.
        m_frameStyle &= ~DWORD(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
        for (const std::string& icon : reader.Set()) {
            if (icon == "biSystemMenu")
                m_frameStyle |= WS_SYSMENU;
            else if (icon == "biMinimize")
                m_frameStyle |= WS_MINIMIZEBOX;
            else if (icon == "biMaximize")
                m_frameStyle |= WS_MAXIMIZEBOX;
            else
                reader.Fail("unknown border icon " + icon);
        }
    } else if (name == "Color")
        reader.Choice({"clBtnFace"});
    else if (name == "Font.Charset")
        reader.Choice({"DEFAULT_CHARSET"});
    else if (name == "Font.Color")
        reader.Choice({"clWindowText"});
    else if (name == "Font.Height")
        m_fontHeight = reader.Integer();
    else if (name == "Font.Name")
        m_fontName = reader.String();
    else if (name == "Font.Style") {
        // Font.Style replaces the earlier style in the same way.
        m_bold = m_italic = m_underline = false;
        for (const std::string& style : reader.Set()) {
            if (style == "fsBold")
                m_bold = true;
            else if (style == "fsItalic")
                m_italic = true;
            else if (style == "fsUnderline")
                m_underline = true;
            else
                reader.Fail("unknown font style " + style);
        }
    } else if (name == "OldCreateOrder") {
        // OnCreate always runs after the whole layout is loaded.
        reader.Choice({"False"});
    } else if (name == "Position")
        reader.Choice({"poDesigned"});
    else if (name == "PixelsPerInch")
        m_pixelsPerInch = std::max(1, reader.Integer());
    else if (name == "TextHeight")
        reader.Integer();
    else if (name == "Scaled")
        m_scaled = reader.Boolean();
    else if (name == "OnCreate")
        OnCreate = reader.Event();
    else
        TControl::ReadProperty(reader);
}

void TForm::CreateWnd(TCreateContext& ctx) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // The class is registered once per class name; later forms of the same class reuse it. Its
    // icons are therefore the ones the application held at that first registration.
    if (!GetClassInfoExA(instance, m_class.name, &wc)) {
        wc = {};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &TForm::StaticWndProc;
        wc.hInstance = instance;
        wc.hIcon = Application ? Application->Icon() : nullptr;
        wc.hIconSm = Application ? Application->SmallIcon() : nullptr;
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
        // A system colour index plus one is how a window class names that colour's brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = m_class.name;
        if (!RegisterClassExA(&wc)) throw Exception("Cannot register the window class");
    }

    const DWORD style = WS_OVERLAPPED | WS_CLIPSIBLINGS | m_frameStyle;
    const DWORD exStyle = WS_EX_CONTROLPARENT;
    // Only the client area is scaled; AdjustWindowRectEx then adds the frame for the style, so the
    // outer size follows.
    RECT frame{0, 0, ctx.Scale(m_clientWidth), ctx.Scale(m_clientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    // The outer top-left corner stays where the layout puts it, at every resolution.
    CreateWindowExA(exStyle, m_class.name, m_caption.c_str(), style, Left, Top,
                    frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                    this);
    // The window is checked through m_window, which StaticWndProc fills on WM_NCCREATE during
    // CreateWindowExA.
    if (!m_window) throw Exception("Cannot create the window of " + Name);
    m_hwnd = m_window.get();

    // The font is fitted before the children exist, since each child receives ctx.font when its
    // window is created.
    FitFont(ctx);
    ctx.font = m_font.get();
    SendMessageA(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(ctx.font), FALSE);
    CreateChildren(ctx);
}

HFONT TForm::CreateLayoutFont(int height) const {
    return CreateFontA(height, 0, 0, 0, m_bold ? FW_BOLD : FW_NORMAL, m_italic, m_underline, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, m_fontName.c_str());
}

// The layout's font at the screen's resolution. Where that face is not installed (Wine without
// Windows' fonts), the system gives another, usually wider one, and the controls that the layout
// sized for the original would cut their captions: then the font shrinks a pixel at a time, to
// at most half its size, until every caption fits its control.
void TForm::FitFont(const TCreateContext& ctx) {
    const int design = ctx.Scale(m_fontHeight);
    m_font.reset(CreateLayoutFont(design));
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, m_font.get());
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, sizeof face, face);
    // Shrinking happens only when the face the system chose differs from the layout's face name,
    // compared without case.
    if (lstrcmpiA(face, m_fontName.c_str()) != 0) {
        // A negative height is a character height, so the step moves toward zero either way. From
        // -16 the loop goes -15, -14 and so on, and it stops at -8 at the latest, because abs(-8)
        // > 16/2 is false.
        const int step = design < 0 ? 1 : -1;
        for (int height = design;
             !CaptionsFit(dc, ctx) && std::abs(height) > std::abs(design) / 2;) {
            height += step;
            // The old font is selected back before reset replaces the current one, so the font
            // being deleted is never the one selected into dc.
            SelectObject(dc, old);
            m_font.reset(CreateLayoutFont(height));
            SelectObject(dc, m_font.get());
        }
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

void TForm::DoCreate() {
    try {
        // Errors from OnCreate go to the error box and do not leave CreateForm.
        if (OnCreate) OnCreate(this);
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

void TForm::Show(int cmdShow) {
    // No UpdateWindow: painting synchronously here holds the message loop back for some 20 ms
    // under Wine; the first paint comes from the loop soon enough.
    ShowWindow(m_hwnd, cmdShow);
    // With no control focused yet, the form's first tab stop is used.
    if (!m_focused) m_focused = GetNextDlgTabItem(m_hwnd, nullptr, FALSE);
    // A minimised window gives no focus; WndProc restores it when the window comes back.
    if (m_focused && !IsIconic(m_hwnd)) SetFocus(m_focused);
}

void TForm::Close() {
    // Closing the main form ends the message loop; any other form is only hidden and keeps its
    // window and controls.
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        ShowWindow(m_hwnd, SW_HIDE);
}

bool TForm::PreTranslateMessage(const MSG& msg) {
    // Only messages for this form's window or its descendants are handled; true means the message
    // was used up here.
    if (msg.hwnd != m_hwnd && !IsChild(m_hwnd, msg.hwnd)) return false;
    switch (msg.message) {
    case WM_CHAR:
    case WM_SYSCHAR: {
        // A button's access key, typed alone or with Alt, runs it where the focus is.
        const char key = static_cast<char>(std::toupper(static_cast<int>(msg.wParam & 0xFF)));
        if (!std::isalnum(static_cast<unsigned char>(key))) return false;
        // The first visible and enabled match in m_components order wins, which is the depth-first
        // layout order.
        for (const auto& component : m_components) {
            auto* button = dynamic_cast<TButton*>(component.get());
            if (button && button->AccessKey() == key && IsWindowVisible(button->Handle()) &&
                IsWindowEnabled(button->Handle())) {
                button->Click();
                return true;
            }
        }
        return false;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Escape is swallowed, so it does nothing on this form.
        if (msg.wParam == VK_ESCAPE) return true; // no cancel button
        if (msg.wParam == VK_RETURN) {
            // No default button: Enter runs only the focused button, and only unmodified.
            const bool modified = msg.message == WM_SYSKEYDOWN || GetKeyState(VK_SHIFT) < 0 ||
                                  GetKeyState(VK_CONTROL) < 0;
            if (auto* button = dynamic_cast<TButton*>(ControlOf(GetFocus())); button && !modified)
                button->Click();
            // Enter is consumed even when no button has the focus.
            return true;
        }
        return false;
    }
    return false;
}

void TForm::ControlFocused(HWND control) {
    // Only descendants of this form's window are recorded.
    if (IsChild(m_hwnd, control)) m_focused = control;
}

bool TForm::RestoreFocus() {
    // False when no control was recorded or its window is gone, so the caller falls back to the
    // default handling.
    if (!m_focused || !IsWindow(m_focused)) return false;
    SetFocus(m_focused);
    return true;
}

TNotifyEvent TForm::FindHandler(const std::string& name) const {
    for (const THandlerBinding& handler : m_class.handlers)
        if (name == handler.name)
            return [form = const_cast<TForm*>(this), call = handler.call](TObject* sender) {
                call(*form, sender);
            };
    // An empty event; TPropertyReader::Event turns it into a layout error.
    return nullptr;
}

TControl* TForm::FindComponent(const std::string& name) const {
    for (const auto& component : m_components)
        if (component->Name == name) return component.get();
    return nullptr;
}

TControl* TForm::ControlOf(HWND hwnd) const {
    // A null handle is rejected first, because controls whose window does not exist yet also have
    // a null handle and would otherwise match a WM_COMMAND that no control sent.
    if (!hwnd) return nullptr;
    for (const auto& component : m_components)
        if (component->Handle() == hwnd) return component.get();
    return nullptr;
}

LRESULT CALLBACK TForm::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    // WM_NCCREATE carries the form pointer from CreateWindowExA; earlier messages find no user
    // data and get the default handling.
    if (msg == WM_NCCREATE) {
        auto* form = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->m_window.reset(hwnd);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!form) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // After the last message the form no longer owns the handle, so releasing it keeps the window
    // from being destroyed a second time.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        form->m_window.release();
        form->m_hwnd = nullptr;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // No exception may unwind through the system's frames: handlers' errors stop here.
    try {
        return form->WndProc(hwnd, msg, wParam, lParam);
    } catch (...) {
        if (Application) Application->HandleException(std::current_exception());
        return 0;
    }
}

LRESULT TForm::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        // Notifications go to the control that sent them; IDOK and IDCANCEL from the dialog
        // manager come from no control and are dropped.
        if (TControl* control = ControlOf(reinterpret_cast<HWND>(lParam)))
            control->Notify(HIWORD(wParam));
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (TControl* control = ControlOf(reinterpret_cast<HWND>(lParam)))
            control->Notify(LOWORD(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Static and button controls draw on the button-face colour, the same as the class
        // background.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // The control that last had the focus gets it back whenever the window itself would take it:
    // on activation (Alt+Tab, a click, a box closed), and when it comes back from its minimised
    // state, which the system may activate before or after restoring it.
    case WM_ACTIVATE:
        // A nonzero high word means the window is minimised; returning 0 keeps the default
        // handling from moving the focus to the form itself.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) && RestoreFocus()) return 0;
        break;
    case WM_SETFOCUS:
        if (!IsIconic(hwnd) && RestoreFocus()) return 0;
        break;
    case WM_SIZE:
        // Focus is restored after a restore only when this window is active and the focus is on
        // the form itself or nowhere.
        if (wParam == SIZE_RESTORED && GetActiveWindow() == hwnd &&
            (GetFocus() == hwnd || !GetFocus()))
            RestoreFocus();
        break;
    // The close box goes through Close, so it follows the same rule for the main form and other
    // forms.
    case WM_CLOSE: Close(); return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
