#include "platform/Controls.h"

#include "platform/Form.h"

#include <commctrl.h>

#include <algorithm>
#include <cctype>

namespace {

// Whether control is the first of its parent's children of class T; it then starts a group.
template <class T> bool IsFirstOfKind(const TControl& control) {
    for (const TControl* sibling : control.Parent->Controls)
        if (dynamic_cast<const T*>(sibling)) return sibling == &control;
    return false;
}

// A caption as one line in the font selected into dc; '&' marks an access key and takes no room.
SIZE CaptionExtent(HDC dc, const std::string& caption) {
    RECT rc{0, 0, 0, 0};
    DrawTextA(dc, caption.c_str(), -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    return {rc.right, std::max<LONG>(rc.bottom, tm.tmHeight)};
}

// The width of the digit 0, the unit of the gaps the controls leave around their text.
int DigitWidth(HDC dc) {
    int width = 0;
    GetCharWidth32A(dc, '0', '0', &width);
    return width;
}

} // namespace

// --- TPropertyReader ---

void TPropertyReader::Fail(const std::string& what) const {
    ThrowLayoutError(m_source, m_property.line, what);
}

const LayoutValue& TPropertyReader::Expect(LayoutValue::Kind kind, const char* what) const {
    if (m_property.value.kind != kind) Fail(std::string(what) + " expected for " + Name());
    return m_property.value;
}

int32_t TPropertyReader::Integer() const {
    return Expect(LayoutValue::Kind::Integer, "a number").integer;
}

std::string TPropertyReader::String() const {
    return Expect(LayoutValue::Kind::String, "a string").text;
}

std::string TPropertyReader::Identifier() const {
    return Expect(LayoutValue::Kind::Identifier, "a name").text;
}

std::vector<std::string> TPropertyReader::Set() const {
    return Expect(LayoutValue::Kind::Set, "a set").items;
}

bool TPropertyReader::Boolean() const {
    return Choice({"False", "True"}) == 1;
}

int TPropertyReader::Choice(std::initializer_list<const char*> options) const {
    const std::string value = Identifier();
    int index = 0;
    for (const char* option : options) {
        if (value == option) return index;
        ++index;
    }
    Fail("unknown value '" + value + "' for " + Name());
}

TNotifyEvent TPropertyReader::Event() const {
    const std::string name = Identifier();
    TNotifyEvent event = m_form.FindHandler(name);
    if (!event) Fail("unknown handler '" + name + "' for " + Name());
    return event;
}

// --- TControl ---

void TControl::SetCaption(const std::string& caption) {
    if (caption == m_caption) return;
    m_caption = caption;
    if (m_hwnd) SetWindowTextA(m_hwnd, m_caption.c_str());
}

void TControl::ReadProperty(const TPropertyReader& reader) {
    const std::string& name = reader.Name();
    if (name == "Left")
        Left = reader.Integer();
    else if (name == "Top")
        Top = reader.Integer();
    else if (name == "Width")
        Width = reader.Integer();
    else if (name == "Height")
        Height = reader.Integer();
    else if (name == "Caption")
        SetCaption(reader.String());
    else if (name == "TabOrder")
        TabOrder = reader.Integer();
    else
        reader.Fail(std::string("unknown property '") + name + "' of " + ClassName());
}

namespace {

// Tells the form each time one of its controls takes the focus.
LRESULT CALLBACK FocusTrackingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR form) noexcept {
    switch (msg) {
    case WM_SETFOCUS: reinterpret_cast<TForm*>(form)->ControlFocused(hwnd); break;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &FocusTrackingProc, 0); break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

} // namespace

HWND TControl::CreateControlWindow(TCreateContext& ctx, const char* windowClass, DWORD style,
                                   DWORD exStyle) {
    m_hwnd =
        CreateWindowExA(exStyle, windowClass, m_caption.c_str(), WS_CHILD | WS_VISIBLE | style,
                        ctx.Scale(Left), ctx.Scale(Top), ctx.Scale(Width), ctx.Scale(Height),
                        ctx.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ctx.nextId++)),
                        GetModuleHandleA(nullptr), nullptr);
    if (!m_hwnd) throw Exception(std::string("Cannot create the window of ") + Name);
    SetWindowSubclass(m_hwnd, &FocusTrackingProc, 0, reinterpret_cast<DWORD_PTR>(ctx.form));
    SendMessageA(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(ctx.font), FALSE);
    return m_hwnd;
}

bool TControl::CaptionsFit(HDC dc, const TCreateContext& ctx) const {
    if (!CaptionFits(dc, ctx)) return false;
    return std::all_of(Controls.begin(), Controls.end(),
                       [&](const TControl* child) { return child->CaptionsFit(dc, ctx); });
}

void TControl::CreateChildren(TCreateContext& ctx) {
    // Window order is tab order; controls that take no focus come first, in layout order.
    std::vector<TControl*> ordered = Controls;
    std::stable_sort(ordered.begin(), ordered.end(), [](const TControl* a, const TControl* b) {
        return a->TabOrder < b->TabOrder;
    });
    TCreateContext inner = ctx;
    inner.parent = m_hwnd;
    for (TControl* child : ordered)
        child->CreateWnd(inner);
    ctx.nextId = inner.nextId;
}

// --- TLabel ---

void TLabel::ReadProperty(const TPropertyReader& reader) {
    if (reader.Name() == "AutoSize")
        m_autoSize = reader.Boolean();
    else
        TControl::ReadProperty(reader);
}

void TLabel::SetCaption(const std::string& caption) {
    if (caption == m_caption) return;
    TControl::SetCaption(caption);
    AdjustBounds();
}

void TLabel::CreateWnd(TCreateContext& ctx) {
    // Left-justified, one line; '&' marks an access key as in the other captions.
    CreateControlWindow(ctx, "STATIC", SS_LEFTNOWORDWRAP);
    AdjustBounds();
}

// With AutoSize, the label takes the size of its text and keeps its left and top edges.
void TLabel::AdjustBounds() {
    if (!m_hwnd || !m_autoSize) return;
    HDC dc = GetDC(m_hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(m_hwnd, WM_GETFONT, 0, 0)));
    RECT rc{0, 0, 0, 0};
    DrawTextA(dc, m_caption.empty() ? " " : m_caption.c_str(), -1, &rc,
              DT_CALCRECT | DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(m_hwnd, dc);
    SetWindowPos(m_hwnd, nullptr, 0, 0, rc.right, rc.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_hwnd, nullptr, TRUE);
}

// It grows to the right from its left edge, as far as its parent's inside.
bool TLabel::CaptionFits(HDC dc, const TCreateContext& ctx) const {
    const SIZE text = CaptionExtent(dc, m_caption);
    return text.cx <= ctx.Scale(Parent->ClientWidth()) - ctx.Scale(Left) &&
           (m_autoSize || (text.cx <= ctx.Scale(Width) && text.cy <= ctx.Scale(Height)));
}

// --- TGroupBox ---

namespace {

// A group box is a button window: it keeps its children's notifications to itself. This passes
// them on to the form, which hands them to the control that sent them.
LRESULT CALLBACK GroupBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) noexcept {
    switch (msg) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return SendMessageA(GetParent(hwnd), msg, wParam, lParam);
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &GroupBoxProc, 0); break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

} // namespace

// Its title sits on the frame, a digit in from each end.
bool TGroupBox::CaptionFits(HDC dc, const TCreateContext& ctx) const {
    const SIZE text = CaptionExtent(dc, m_caption);
    return text.cx <= ctx.Scale(Width) - 2 * DigitWidth(dc) && text.cy <= ctx.Scale(Height);
}

void TGroupBox::CreateWnd(TCreateContext& ctx) {
    // Dialog navigation (Tab, arrows) reaches into the group through WS_EX_CONTROLPARENT.
    CreateControlWindow(ctx, "BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT);
    SetWindowSubclass(m_hwnd, &GroupBoxProc, 0, 0);
    CreateChildren(ctx);
}

// --- TButton ---

void TButton::ReadProperty(const TPropertyReader& reader) {
    if (reader.Name() == "OnClick")
        OnClick = reader.Event();
    else
        TControl::ReadProperty(reader);
}

// Inside its edge and a pixel more on each side.
bool TButton::CaptionFits(HDC dc, const TCreateContext& ctx) const {
    const SIZE text = CaptionExtent(dc, m_caption);
    return text.cx <= ctx.Scale(Width) - 2 * (GetSystemMetrics(SM_CXEDGE) + 1) &&
           text.cy <= ctx.Scale(Height) - 2 * GetSystemMetrics(SM_CYEDGE);
}

void TButton::CreateWnd(TCreateContext& ctx) {
    // The first button starts a group, so that arrow keys on the slider stay with the slider.
    const bool first = IsFirstOfKind<TButton>(*this);
    CreateControlWindow(ctx, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP | (first ? WS_GROUP : 0));
}

void TButton::Notify(UINT code) {
    if (code == BN_CLICKED) Click();
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

char TButton::AccessKey() const {
    for (size_t i = 0; i + 1 < m_caption.size(); ++i) {
        if (m_caption[i] != '&') continue;
        if (m_caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(m_caption[i + 1])));
    }
    return 0;
}

// --- TRadioButton ---

void TRadioButton::ReadProperty(const TPropertyReader& reader) {
    if (reader.Name() == "Checked")
        SetChecked(reader.Boolean());
    else if (reader.Name() == "OnClick")
        OnClick = reader.Event();
    else
        TControl::ReadProperty(reader);
}

void TRadioButton::SetChecked(bool checked) {
    m_checked = checked;
    if (m_hwnd) {
        SendMessageA(m_hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        // The selected option is the group's only tab stop.
        LONG_PTR style = GetWindowLongPtrA(m_hwnd, GWL_STYLE);
        style = checked ? (style | WS_TABSTOP) : (style & ~LONG_PTR(WS_TABSTOP));
        SetWindowLongPtrA(m_hwnd, GWL_STYLE, style);
    }
    if (!checked || !Parent) return;
    for (TControl* sibling : Parent->Controls)
        if (auto* other = dynamic_cast<TRadioButton*>(sibling);
            other && other != this && other->m_checked)
            other->SetChecked(false);
}

// After the check mark and a gap of half a digit.
bool TRadioButton::CaptionFits(HDC dc, const TCreateContext& ctx) const {
    const SIZE text = CaptionExtent(dc, m_caption);
    return text.cx <= ctx.Scale(Width) - GetSystemMetrics(SM_CXMENUCHECK) - DigitWidth(dc) / 2 &&
           text.cy <= ctx.Scale(Height);
}

void TRadioButton::CreateWnd(TCreateContext& ctx) {
    const bool first = IsFirstOfKind<TRadioButton>(*this);
    CreateControlWindow(ctx, "BUTTON", BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0));
    SetChecked(m_checked);
}

void TRadioButton::Notify(UINT code) {
    // The dialog manager and the button report clicks on an option that is already selected
    // too; only a change of selection counts.
    if (code != BN_CLICKED || m_checked) return;
    if (SendMessageA(m_hwnd, BM_GETCHECK, 0, 0) != BST_CHECKED) return;
    SetChecked(true);
    if (OnClick) OnClick(this);
}

// --- TTrackBar ---

void TTrackBar::ReadProperty(const TPropertyReader& reader) {
    const std::string& name = reader.Name();
    if (name == "Min")
        m_min = reader.Integer();
    else if (name == "Max")
        m_max = reader.Integer();
    else if (name == "Position")
        SetPosition(reader.Integer());
    else if (name == "LineSize")
        m_lineSize = reader.Integer();
    else if (name == "PageSize")
        m_pageSize = reader.Integer();
    else if (name == "ThumbLength")
        m_thumbLength = reader.Integer();
    else if (name == "TickStyle")
        reader.Choice({"tsNone"});
    else if (name == "Orientation")
        reader.Choice({"trHorizontal"});
    else if (name == "OnChange")
        OnChange = reader.Event();
    else
        TControl::ReadProperty(reader);
    if (m_max < m_min) reader.Fail("Max is below Min");
}

void TTrackBar::SetPosition(int32_t value) {
    value = std::clamp(value, m_min, m_max);
    if (value == m_position) return;
    m_position = value;
    if (m_hwnd) SendMessageA(m_hwnd, TBM_SETPOS, TRUE, m_position);
    if (OnChange) OnChange(this);
}

void TTrackBar::CreateWnd(TCreateContext& ctx) {
    CreateControlWindow(ctx, TRACKBAR_CLASSA,
                        TBS_HORZ | TBS_NOTICKS | TBS_FIXEDLENGTH | WS_TABSTOP | WS_GROUP);
    SendMessageA(m_hwnd, TBM_SETTHUMBLENGTH, ctx.Scale(m_thumbLength), 0);
    SendMessageA(m_hwnd, TBM_SETRANGEMIN, FALSE, m_min);
    SendMessageA(m_hwnd, TBM_SETRANGEMAX, FALSE, m_max);
    SendMessageA(m_hwnd, TBM_SETLINESIZE, 0, m_lineSize);
    SendMessageA(m_hwnd, TBM_SETPAGESIZE, 0, m_pageSize);
    SendMessageA(m_hwnd, TBM_SETPOS, TRUE, m_position);
}

void TTrackBar::Notify(UINT) {
    m_position = static_cast<int>(SendMessageA(m_hwnd, TBM_GETPOS, 0, 0));
    if (OnChange) OnChange(this);
}
