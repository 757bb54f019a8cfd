#pragma once
// A form: a top-level window built from a text layout. The layout names the form's controls and
// handlers; the derived form class lists which of its fields and methods those names mean.

#include "platform/Controls.h"
#include "platform/Handles.h"

#include <memory>
#include <span>

class TForm;

// Binds a control of the layout to a field of the form; false when the control's class does not
// fit the field.
struct TFieldBinding {
    const char* name;
    bool (*bind)(TForm& form, TControl* control);
};

// Binds a handler name of the layout to a method of the form.
struct THandlerBinding {
    const char* name;
    void (*call)(TForm& form, TObject* sender);
};

struct TFormClass {
    const char* name; // also names the layout resource, in upper case
    std::span<const TFieldBinding> fields;
    std::span<const THandlerBinding> handlers;
};

namespace detail {
template <class> struct MemberOf;
template <class C, class V> struct MemberOf<V C::*> {
    using Class = C;
    using Value = V;
};
} // namespace detail

// Field<&TMyForm::Button1>("Button1")
template <auto Member> constexpr TFieldBinding Field(const char* name) {
    using M = detail::MemberOf<decltype(Member)>;
    return {name, [](TForm& form, TControl* control) {
                auto* typed = dynamic_cast<typename M::Value>(control);
                if (!typed) return false;
                static_cast<typename M::Class&>(form).*Member = typed;
                return true;
            }};
}

// Handler<&TMyForm::Button1Click>("Button1Click")
template <auto Method> constexpr THandlerBinding Handler(const char* name) {
    using M = detail::MemberOf<decltype(Method)>;
    return {name, [](TForm& form, TObject* sender) {
                (static_cast<typename M::Class&>(form).*Method)(sender);
            }};
}

class TForm : public TControl {
public:
    TNotifyEvent OnCreate;

    explicit TForm(const TFormClass& formClass);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    const char* ClassName() const override { return m_class.name; }

    // Builds the window, hidden, and its controls from the layout resource named after the
    // class. Applies the properties in layout order and runs no handler.
    void Load();
    // The same from layout text; source names it in error messages.
    void LoadFromText(std::string_view text, std::string_view source);
    // Runs OnCreate; an error it raises goes to the application's error box.
    void DoCreate();

    // Shows the window in the given state with the focus on the first tab stop.
    void Show(int cmdShow);
    // Closes the form; closing the main form ends the application.
    void Close();

    // A control of the form took the focus; the form gives it back to it when it returns.
    void ControlFocused(HWND control);

    // Keys the form handles itself before the dialog manager sees them; true if taken.
    bool PreTranslateMessage(const MSG& msg);

    TNotifyEvent FindHandler(const std::string& name) const;
    TControl* FindComponent(const std::string& name) const;
    TControl* ControlOf(HWND hwnd) const;

    void ReadProperty(const TPropertyReader& reader) override;
    void CreateWnd(TCreateContext& ctx) override;
    int ClientWidth() const override { return m_clientWidth; }

private:
    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam,
                                          LPARAM lParam) noexcept;
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void ReadObject(const LayoutObject& object, TControl& control, std::string_view source);
    HFONT CreateLayoutFont(int height) const;
    // Gives the focus back to the control that had it last; false if there is none.
    bool RestoreFocus();
    void FitFont(const TCreateContext& ctx);

    const TFormClass& m_class;
    int m_clientWidth = 0, m_clientHeight = 0;
    DWORD m_frameStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
    std::string m_fontName = "MS Sans Serif";
    int m_fontHeight = -11;
    bool m_bold = false, m_italic = false, m_underline = false;
    int m_pixelsPerInch = 96;
    bool m_scaled = true;
    HWND m_focused = nullptr; // the control that had the focus last

    // Declared before the window, so that both outlive it.
    std::vector<std::unique_ptr<TControl>> m_components;
    UniqueHandle<HFONT, &::DeleteObject> m_font;
    UniqueHandle<HWND, &::DestroyWindow> m_window;
};
