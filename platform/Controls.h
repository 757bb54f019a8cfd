#pragma once
// The controls a form is built from: thin wrappers over the standard Win32 controls that add the
// component library's rules (property names, events, the slider's clamping and change events).

#include "platform/Layout.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class TForm;

class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler with the sender as its one argument.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// One property of a layout being applied, read as the type its control expects; every failure
// names the property's line.
class TPropertyReader {
public:
    TPropertyReader(const LayoutProperty& property, std::string_view source, const TForm& form)
        : m_property(property), m_source(source), m_form(form) {}

    const std::string& Name() const { return m_property.name; }
    int32_t Integer() const;
    std::string String() const;
    bool Boolean() const;
    std::string Identifier() const;
    std::vector<std::string> Set() const;
    // The form's handler that the property names.
    TNotifyEvent Event() const;
    // The index of the property's identifier among options.
    int Choice(std::initializer_list<const char*> options) const;
    [[noreturn]] void Fail(const std::string& what) const;

private:
    const LayoutValue& Expect(LayoutValue::Kind kind, const char* what) const;

    const LayoutProperty& m_property;
    std::string_view m_source;
    const TForm& m_form;
};

// What a control needs to create its window.
struct TCreateContext {
    TForm* form; // the form the controls belong to
    HWND parent;
    HFONT font;
    int dpi;       // the screen's pixels per inch
    int designDpi; // the layout's pixels per inch
    int nextId;    // control ids start above IDOK and IDCANCEL, which the dialog manager sends
    int Scale(int v) const { return MulDiv(v, dpi, designDpi); }
};

class TControl : public TObject {
public:
    std::string Name;
    TControl* Parent = nullptr;
    std::vector<TControl*> Controls; // children, in layout order
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int TabOrder = -1; // -1: the control takes no focus

    virtual const char* ClassName() const = 0;
    // The window; it belongs to the form's window and dies with it.
    HWND Handle() const { return m_hwnd; }

    const std::string& Caption() const { return m_caption; }
    virtual void SetCaption(const std::string& caption);

    // Applies one layout property; unknown names fail.
    virtual void ReadProperty(const TPropertyReader& reader);
    // Creates the window inside ctx.parent, then the children's windows in tab order.
    virtual void CreateWnd(TCreateContext& ctx) = 0;
    // A notification the control's window sent to its parent (WM_COMMAND code or scroll code).
    virtual void Notify(UINT) {}
    // Whether the caption, drawn in the font selected into dc, fits the room the control gives
    // it at ctx's resolution; the control's children too.
    bool CaptionsFit(HDC dc, const TCreateContext& ctx) const;
    // The width of the control's inside, where its children go, in layout units.
    virtual int ClientWidth() const { return Width; }

protected:
    // The room for this control's own caption; true for a control that shows none.
    virtual bool CaptionFits(HDC, const TCreateContext&) const { return true; }
    HWND CreateControlWindow(TCreateContext& ctx, const char* windowClass, DWORD style,
                             DWORD exStyle = 0);
    void CreateChildren(TCreateContext& ctx);

    HWND m_hwnd = nullptr;
    std::string m_caption;
};

class TLabel : public TControl {
public:
    const char* ClassName() const override { return "TLabel"; }
    void SetCaption(const std::string& caption) override;
    void ReadProperty(const TPropertyReader& reader) override;
    void CreateWnd(TCreateContext& ctx) override;

protected:
    bool CaptionFits(HDC dc, const TCreateContext& ctx) const override;

private:
    void AdjustBounds();
    bool m_autoSize = true;
};

class TGroupBox : public TControl {
public:
    const char* ClassName() const override { return "TGroupBox"; }
    void CreateWnd(TCreateContext& ctx) override;

protected:
    bool CaptionFits(HDC dc, const TCreateContext& ctx) const override;
};

class TButton : public TControl {
public:
    TNotifyEvent OnClick;
    const char* ClassName() const override { return "TButton"; }
    void ReadProperty(const TPropertyReader& reader) override;
    void CreateWnd(TCreateContext& ctx) override;
    void Notify(UINT code) override;
    // Runs the button's command, as a click does.
    void Click();
    // The upper-case access key marked by '&' in the caption, or 0.
    char AccessKey() const;

protected:
    bool CaptionFits(HDC dc, const TCreateContext& ctx) const override;
};

class TRadioButton : public TControl {
public:
    TNotifyEvent OnClick;
    const char* ClassName() const override { return "TRadioButton"; }
    bool Checked() const { return m_checked; }
    // Selects or clears this option; selecting it clears the others of its group.
    void SetChecked(bool checked);
    void ReadProperty(const TPropertyReader& reader) override;
    void CreateWnd(TCreateContext& ctx) override;
    void Notify(UINT code) override;

protected:
    bool CaptionFits(HDC dc, const TCreateContext& ctx) const override;

private:
    bool m_checked = false;
};

class TTrackBar : public TControl {
public:
    TNotifyEvent OnChange;
    const char* ClassName() const override { return "TTrackBar"; }
    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Position() const { return m_position; }
    // Brings value into Min..Max; when that differs from the position, moves the thumb there and
    // runs OnChange once.
    void SetPosition(int32_t value);
    void ReadProperty(const TPropertyReader& reader) override;
    void CreateWnd(TCreateContext& ctx) override;
    // Every scroll notification takes the control's position and runs OnChange.
    void Notify(UINT code) override;

private:
    int m_min = 0, m_max = 10, m_position = 0;
    int m_lineSize = 1, m_pageSize = 2, m_thumbLength = 20;
};
