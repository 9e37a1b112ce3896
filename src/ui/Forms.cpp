#include "ui/Forms.h"

#include <objbase.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>

#include "ui/Accessible.h"

namespace ui {

namespace {

// Per-monitor DPI where Windows has it (Windows 10 1607 and later); Windows 7
// and 8 give the system DPI, which the manifest makes us aware of.
int WindowDpi(HWND hwnd) {
    static const auto getDpiForWindow =
        tarn::GetProc<UINT(WINAPI*)(HWND)>(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi) return static_cast<int>(dpi);
    }
    const tarn::unique_hdc_window screen(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return dpi > 0 ? dpi : 96;
}

constexpr UINT WM_APP_CLICKBUTTON = WM_APP + 1;  // wParam: index into the form's picture buttons
constexpr UINT_PTR kShownTimer = 0x5348;          // not a Timer component's id (those count from 1)

RECT ScaleRect(const RECT& r, int dpi) {
    return RECT{Scale(r.left, dpi), Scale(r.top, dpi), Scale(r.right, dpi), Scale(r.bottom, dpi)};
}

}  // namespace

// ---------------------------------------------------------------- Control

void Control::SetBounds(int left, int top, int width, int height) {
    const RECT before = m_rect;
    m_rect = RECT{left, top, left + width, top + height};
    if (m_visible && !EqualRect(&before, &m_rect)) {
        m_owner.InvalidateRect(before);
        m_owner.InvalidateRect(m_rect);
    }
}

RECT Control::PixelRect() const {
    // Sizes scale on their own, so that a control is as big wherever it stands.
    const int dpi = m_owner.Dpi();
    const int left = Scale(m_rect.left, dpi), top = Scale(m_rect.top, dpi);
    return RECT{left, top, left + Scale(Width(), dpi), top + Scale(Height(), dpi)};
}

void Control::SetVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    m_owner.InvalidateRect(m_rect);
}

void Control::Invalidate() const {
    if (m_visible) m_owner.InvalidateRect(m_rect);
}

// ---------------------------------------------------------------- Picture

Picture::Picture(Form& owner, int left, int top, int resourceId) : Control(owner), m_resourceId(resourceId) {
    const SIZE size = PictureSize(resourceId);
    SetBounds(left, top, size.cx, size.cy);
}

void Picture::Paint(HDC, uint32_t* pixels, int width, int height) {
    const RECT r = PixelRect();
    // Decoded when first seen: hover and disabled looks cost nothing at start-up.
    if (!m_picture || m_picture->width != r.right - r.left || m_picture->height != r.bottom - r.top)
        m_picture = LoadPicture(m_resourceId, r.right - r.left, r.bottom - r.top);
    if (!m_picture) return;
    ::GdiFlush();  // text drawn by GDI must be in the pixels before we blend over it
    BlendPicture(*m_picture, pixels, width, height, r.left, r.top);
}

// ---------------------------------------------------------------- Label

namespace {
UINT TextFlags(const LabelStyle& s) {
    UINT flags = DT_NOPREFIX | DT_EXPANDTABS;
    if (s.wordWrap) flags |= DT_WORDBREAK;
    flags |= s.align == Align::Center ? DT_CENTER : DT_LEFT;
    return flags;
}
}  // namespace

Label::Label(Form& owner, int left, int top, int width, int height, std::wstring caption, LabelStyle style)
    : Control(owner), m_caption(std::move(caption)), m_style(style) {
    SetBounds(left, top, width, height);
    AdjustSize();
}

void Label::SetCaption(std::wstring caption) {
    if (caption == m_caption) return;
    m_caption = std::move(caption);
    Invalidate();
    AdjustSize();
}

void Label::SetFontColor(COLORREF color) {
    if (color == m_style.color) return;
    m_style.color = color;
    Invalidate();
}

SIZE Label::TextExtent() const {
    const int dpi = Owner().Dpi();
    const tarn::unique_hdc_window dc(nullptr);  // the screen's, for measuring
    const tarn::unique_select_object font(dc.get(), Owner().Font(ScaleFont(m_style.fontHeight, dpi), true, L"Verdana"));
    const RECT px = PixelRect();
    RECT r{0, 0, m_style.wordWrap ? px.right - px.left : 0, 0};
    ::DrawTextW(dc.get(), m_caption.empty() ? L" " : m_caption.c_str(), -1, &r, TextFlags(m_style) | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void Label::AdjustSize() {
    if (!m_style.autoSize) return;
    const int dpi = Owner().Dpi();
    const SIZE px = TextExtent();
    // Back to 96-DPI units, rounded up so that the text never loses a pixel.
    const int width = m_style.wordWrap ? Width() : (px.cx * 96 + dpi - 1) / dpi;
    const int height = (px.cy * 96 + dpi - 1) / dpi;
    SetBounds(Left(), Top(), width, height);
}

void Label::Paint(HDC dc, uint32_t*, int, int) {
    if (m_caption.empty()) return;
    const RECT bounds = PixelRect();
    RECT r = bounds;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    ::SelectObject(dc, Owner().Font(ScaleFont(m_style.fontHeight, Owner().Dpi()), true, L"Verdana"));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_style.color);
    if (m_style.centerVertically) {
        RECT calc{0, 0, bounds.right - bounds.left, 0};
        ::DrawTextW(dc, m_caption.c_str(), -1, &calc, TextFlags(m_style) | DT_CALCRECT);
        const int textHeight = calc.bottom - calc.top;
        r.top = bounds.top + ((bounds.bottom - bounds.top) - textHeight) / 2;
        r.bottom = r.top + textHeight;
    }
    ::DrawTextW(dc, m_caption.c_str(), -1, &r, TextFlags(m_style));
    ::RestoreDC(dc, saved);  // also gives back the font selected above
}

// ---------------------------------------------------------------- PictureButton

PictureButton::PictureButton(Form& owner, Label* caption, Picture* normal, Picture* hover, Picture* disabled)
    : m_owner(owner), m_caption(caption), m_normal(normal), m_hover(hover), m_disabled(disabled) {
    for (Control* c : {static_cast<Control*>(caption), static_cast<Control*>(normal), static_cast<Control*>(hover),
                       static_cast<Control*>(disabled)})
        if (c) c->m_button = this;
    caption->OnMouseEnter = [this] { Enter(); };
    caption->OnMouseLeave = [this] { Leave(); };
    caption->OnClick = [this] {
        if (OnClick) OnClick();
    };
}

bool PictureButton::Offered() const {
    return m_caption->Visible() &&
           (m_normal->Visible() || m_hover->Visible() || (m_disabled && m_disabled->Visible()));
}

bool PictureButton::Focused() const { return m_owner.FocusedButton() == this; }

RECT PictureButton::FaceRect() const { return m_normal->BoundsRect(); }

void PictureButton::Enter() {
    // A plain status text and a greyed button keep their look under the pointer.
    if (m_hot || !m_normal->Visible() || !Enabled()) return;
    m_hot = true;
    m_normal->Hide();
    m_hover->Show();
    m_caption->SetBounds(m_caption->Left() + 1, m_caption->Top() + 1, m_caption->Width(), m_caption->Height());
}

void PictureButton::Leave() {
    if (!m_hot) return;
    if (m_hover->Visible()) {
        m_normal->Show();
        m_hover->Hide();
    }
    ResetLook();
}

void PictureButton::ResetLook() {
    m_hover->Hide();
    if (!m_hot) return;
    m_hot = false;
    m_caption->SetBounds(m_caption->Left() - 1, m_caption->Top() - 1, m_caption->Width(), m_caption->Height());
}

void PictureButton::Click() {
    if (OnClick) OnClick();
}

// ---------------------------------------------------------------- Timer

Timer::Timer(Form& owner, UINT interval) : m_owner(owner), m_interval(interval), m_id(owner.m_nextTimerId++) {
    owner.m_timers.push_back(this);
}

Timer::~Timer() {
    SetEnabled(false);
    auto& v = m_owner.m_timers;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (enabled)
        Arm();
    else
        ::KillTimer(m_owner.Handle(), m_id);
}

void Timer::Arm() { ::SetTimer(m_owner.Handle(), m_id, m_interval, nullptr); }

// ---------------------------------------------------------------- windowed controls

WindowedControl::WindowedControl(Form& owner, const wchar_t* className, const wchar_t* text, DWORD style,
                                 DWORD exStyle, RECT rect)
    : m_owner(owner), m_className(className), m_text(text), m_style(style), m_exStyle(exStyle), m_rect(rect) {}

WindowedControl::~WindowedControl() {
    if (m_hwnd) ::DestroyWindow(m_hwnd);
}

HWND WindowedControl::Handle() {
    if (!m_hwnd) {
        const RECT px = ScaleRect(m_rect, m_owner.Dpi());
        m_hwnd = ::CreateWindowExW(m_exStyle, m_className, m_text.c_str(), WS_CHILD | m_style, px.left, px.top,
                                   px.right - px.left, px.bottom - px.top, m_owner.Handle(), nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_owner.Font(ScaleFont(11, m_owner.Dpi()), false, L"Tahoma")),
                       FALSE);
        Created();
    }
    return m_hwnd;
}

void WindowedControl::DpiChanged() {
    if (!m_hwnd) return;
    const RECT px = ScaleRect(m_rect, m_owner.Dpi());
    ::SetWindowPos(m_hwnd, nullptr, px.left, px.top, px.right - px.left, px.bottom - px.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_owner.Font(ScaleFont(11, m_owner.Dpi()), false, L"Tahoma")),
                   TRUE);
    Created();
}

bool WindowedControl::Visible() const { return m_hwnd && (::GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

void WindowedControl::SetVisible(bool visible) {
    // The window is made when it is first shown or used: hidden controls cost nothing.
    if (!visible && !m_hwnd) return;
    ::ShowWindow(Handle(), visible ? SW_SHOWNA : SW_HIDE);
}

PushButton::PushButton(Form& owner, int left, int top, int width, int height, const wchar_t* caption)
    : WindowedControl(owner, L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0,
                      RECT{left, top, left + width, top + height}) {
    owner.m_buttons.push_back(this);
}

ListBox::ListBox(Form& owner, int left, int top, int width, int height, int itemHeight)
    : WindowedControl(owner, L"LISTBOX", L"", WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, WS_EX_CLIENTEDGE,
                      RECT{left, top, left + width, top + height}),
      m_itemHeight(itemHeight) {}
void ListBox::Created() { ::SendMessageW(m_hwnd, LB_SETITEMHEIGHT, 0, m_owner.Px(m_itemHeight)); }
void ListBox::Clear() { ::SendMessageW(Handle(), LB_RESETCONTENT, 0, 0); }
void ListBox::Add(const std::wstring& item) {
    ::SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}
int ListBox::Count() const { return m_hwnd ? static_cast<int>(::SendMessageW(m_hwnd, LB_GETCOUNT, 0, 0)) : 0; }
std::wstring ListBox::Item(int index) const {
    if (!m_hwnd) return {};
    const LRESULT len = ::SendMessageW(m_hwnd, LB_GETTEXTLEN, index, 0);
    if (len == LB_ERR) return {};
    std::wstring s(static_cast<size_t>(len) + 1, L'\0');
    ::SendMessageW(m_hwnd, LB_GETTEXT, index, reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(len));
    return s;
}

// ---------------------------------------------------------------- Form

namespace {
const wchar_t kFormClass[] = L"VanticWizardForm";

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return ::DefWindowProcW(hwnd, msg, wp, lp);
    // No exception leaves a window procedure: it is reported and the loop goes on.
    try {
        return form->HandleMessage(hwnd, msg, wp, lp);
    } catch (const std::exception& e) {
        std::string what = e.what();
        Application::ShowException(std::wstring(what.begin(), what.end()));
    } catch (...) {
        Application::ShowException(L"");
    }
    return 0;
}

void RegisterFormClass() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kFormClass;
    ::RegisterClassExW(&wc);
    done = true;
}
}  // namespace

void Form::Buffer::Reset() {
    selected.reset();
    bitmap.reset();
    dc.reset();
    bits = nullptr;
    width = height = 0;
}

Form::Form(const wchar_t* title, int clientWidth, int clientHeight, Form* owner)
    : m_formOwner(owner), m_width(clientWidth), m_height(clientHeight) {
    RegisterFormClass();
    m_dpi = WindowDpi(nullptr);
    // A borderless window: no frame, caption, system menu or size boxes.
    const DWORD exStyle = owner ? 0 : WS_EX_APPWINDOW;
    m_hwnd = ::CreateWindowExW(exStyle, kFormClass, title, WS_POPUP | WS_CLIPCHILDREN, 0, 0, Px(clientWidth),
                               Px(clientHeight), owner ? owner->Handle() : nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), this);
    if (!m_hwnd) throw WindowError();
    // The monitor the window landed on may have a DPI of its own.
    const int dpi = WindowDpi(m_hwnd);
    if (dpi != m_dpi) ApplyDpi(dpi, nullptr);
    CenterOnScreen();
}

Form::~Form() {
    if (m_accessible) {
        Accessible::Detach(m_accessible);
        m_accessible = nullptr;
    }
    m_windowed.clear();
    m_ownedTimers.clear();
    if (m_hwnd) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hwnd);
    }
}

PictureButton* Form::MakeButton(Label* caption, Picture* normal, Picture* hover, Picture* disabled) {
    m_pictureButtons.push_back(std::make_unique<PictureButton>(*this, caption, normal, hover, disabled));
    return m_pictureButtons.back().get();
}

Timer* Form::MakeTimer(UINT interval) {
    m_ownedTimers.push_back(std::make_unique<Timer>(*this, interval));
    return m_ownedTimers.back().get();
}

void Form::SetClientSize(int width, int height) {
    m_width = width;
    m_height = height;
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, Px(width), Px(height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_buffer.Reset();
}

void Form::ApplyDpi(int dpi, const RECT* suggested) {
    m_dpi = dpi;
    m_buffer.Reset();
    m_fonts.clear();
    if (suggested)
        ::SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        ::SetWindowPos(m_hwnd, nullptr, 0, 0, Px(m_width), Px(m_height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (auto& c : m_controls) c->DpiChanged();
    for (auto& w : m_windowed) w->DpiChanged();
    ::InvalidateRect(m_hwnd, nullptr, FALSE);
}

bool Form::Visible() const { return ::IsWindowVisible(m_hwnd) != FALSE; }

void Form::CenterOnScreen() {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + ((work.right - work.left) - Px(m_width)) / 2;
    const int y = work.top + ((work.bottom - work.top) - Px(m_height)) / 2;
    ::SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::CenterOver(const Form& other) {
    RECT r{};
    ::GetWindowRect(other.Handle(), &r);
    const int x = r.left + ((r.right - r.left) - Px(m_width)) / 2;
    const int y = r.top + ((r.bottom - r.top) - Px(m_height)) / 2;
    ::SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::Show() {
    if (Visible()) return;
    if (OnShow) OnShow();
    FocusFirst();
    m_shownPending = true;
    ::ShowWindow(m_hwnd, SW_SHOW);
    ::UpdateWindow(m_hwnd);
}

void Form::Close() {
    if (m_inModal) {
        m_modalResult = mrCancel;
        return;
    }
    RunShown();  // a window closed at once has still been shown
    if (OnClose) OnClose();
    ::ShowWindow(m_hwnd, SW_HIDE);
    if (Application::MainForm() == this) ::PostQuitMessage(0);
}

int Form::ShowModal() {
    // A show while this form is already shown modally (a timer's question
    // arriving while the user still reads the previous one) asks its own
    // question on top. It must neither end nor answer the open one: that one
    // keeps its pending result and gets its look back afterwards.
    const bool onTop = m_inModal;
    HWND owner = m_formOwner ? m_formOwner->Handle() : nullptr;
    const bool ownerWasEnabled = !onTop && owner && ::IsWindowEnabled(owner);
    if (!onTop) {
        if (m_formOwner && m_formOwner->Visible())
            CenterOver(*m_formOwner);
        else
            CenterOnScreen();
        if (owner) ::EnableWindow(owner, FALSE);
    } else {
        m_pressed = nullptr;
        MouseLeave();  // the open question's hover look is undone before its look is kept
    }
    const int openResult = m_modalResult;
    m_modalResult = mrNone;
    m_inModal = true;
    if (OnShow) OnShow();
    FocusFirst();
    m_looks.push_back(CurrentLook());
    if (!onTop) {
        ::ShowWindow(m_hwnd, SW_SHOW);
        ::SetForegroundWindow(m_hwnd);
        ::SetFocus(m_hwnd);
    }
    ::UpdateWindow(m_hwnd);
    RunModalLoop();
    const int result = m_modalResult;
    m_looks.pop_back();
    m_pressed = nullptr;
    MouseLeave();  // the pointer is no longer over any of its controls
    if (onTop) {
        m_modalResult = openResult;
        RestoreLook(m_looks.back());
        FocusFirst();
        return result;
    }
    if (owner && ownerWasEnabled) ::EnableWindow(owner, TRUE);
    ::ShowWindow(m_hwnd, SW_HIDE);
    if (owner) ::SetActiveWindow(owner);
    m_inModal = false;
    return result;
}

std::vector<Form::ControlLook> Form::CurrentLook() const {
    std::vector<ControlLook> look;
    for (const auto& c : m_controls) {
        const auto* label = dynamic_cast<const Label*>(c.get());
        look.push_back({c.get(), c->BoundsRect(), c->Visible(), label ? label->Caption() : std::wstring()});
    }
    return look;
}

void Form::RestoreLook(const std::vector<ControlLook>& look) {
    for (const ControlLook& l : look) {
        if (auto* label = dynamic_cast<Label*>(l.control)) label->SetCaption(l.caption);
        l.control->SetBounds(l.bounds.left, l.bounds.top, l.bounds.right - l.bounds.left,
                             l.bounds.bottom - l.bounds.top);
        l.control->SetVisible(l.visible);
    }
}

void Form::RunModalLoop() {
    MSG msg;
    while (m_modalResult == mrNone) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) {  // the application is ending
            if (got == 0) ::PostQuitMessage(static_cast<int>(msg.wParam));
            m_modalResult = mrCancel;
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

Control* Form::ControlAt(int x, int y) const {
    const POINT pt{x, y};
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        Control* c = it->get();
        const RECT r = c->BoundsRect();
        if (c->Visible() && ::PtInRect(&r, pt)) return c;
    }
    return nullptr;
}

void Form::InvalidateRect(const RECT& r) {
    if (!m_hwnd) return;
    RECT px = ScaleRect(r, m_dpi);
    ::InflateRect(&px, 1, 1);  // the caption's pixel shift and the focus mark
    ::InvalidateRect(m_hwnd, &px, FALSE);
}

HFONT Form::Font(int pixelHeight, bool bold, const wchar_t* face) {
    for (auto& f : m_fonts)
        if (f.height == pixelHeight && f.bold == bold && f.face == face) return static_cast<HFONT>(f.font.get());
    HFONT font = ::CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                               DEFAULT_PITCH | FF_DONTCARE, face);
    m_fonts.push_back(CachedFont{pixelHeight, bold, face, tarn::unique_hgdiobj(font)});
    return font;
}

void Form::EnsureBuffer() {
    const int w = Px(m_width), h = Px(m_height);
    if (m_buffer.bitmap && m_buffer.width == w && m_buffer.height == h) return;
    m_buffer.Reset();
    m_buffer.dc.reset(::CreateCompatibleDC(nullptr));
    if (!m_buffer.dc) return;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_buffer.bitmap.reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!m_buffer.bitmap) {
        m_buffer.Reset();
        return;
    }
    m_buffer.bits = static_cast<uint32_t*>(bits);
    m_buffer.width = w;
    m_buffer.height = h;
    m_buffer.selected = tarn::unique_select_object(m_buffer.dc.get(), m_buffer.bitmap.get());
}

// A dotted rectangle inside the focused button's face, in the caption's colour.
void Form::PaintFocusMark(uint32_t* pixels) {
    if (!m_focus || !m_focusMarkShown || !CanFocus(m_focus)) return;
    RECT r = ScaleRect(m_focus->FaceRect(), m_dpi);
    const int inset = Px(3);
    ::InflateRect(&r, -inset, -inset);
    r.right -= Px(2);  // the face's shadow
    r.bottom -= Px(1);
    const COLORREF c = m_focus->Caption()->FontColor();
    const uint32_t colour = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    const int w = m_buffer.width, h = m_buffer.height;
    const int thick = std::max(1, Px(1));
    auto dot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) pixels[static_cast<size_t>(y) * w + x] = colour;
    };
    for (int t = 0; t < thick; ++t) {
        for (int x = r.left; x < r.right; ++x)
            if (((x - r.left) / thick) % 2 == 0) {
                dot(x, r.top + t);
                dot(x, r.bottom - 1 - t);
            }
        for (int y = r.top; y < r.bottom; ++y)
            if (((y - r.top) / thick) % 2 == 0) {
                dot(r.left + t, y);
                dot(r.right - 1 - t, y);
            }
    }
}

void Form::Paint() {
    {
        const tarn::unique_hdc_paint paint(m_hwnd);
        const PAINTSTRUCT& ps = paint.paint();
        EnsureBuffer();
        if (m_buffer.bits) {
            HDC mem = m_buffer.dc.get();
            const int saved = ::SaveDC(mem);
            ::IntersectClipRect(mem, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
            ::FillRect(mem, &ps.rcPaint, ::GetSysColorBrush(COLOR_BTNFACE));
            for (auto& c : m_controls) {
                RECT r = c->PixelRect(), hit{};
                if (c->Visible() && ::IntersectRect(&hit, &r, &ps.rcPaint))
                    c->Paint(mem, m_buffer.bits, m_buffer.width, m_buffer.height);
            }
            ::GdiFlush();
            PaintFocusMark(m_buffer.bits);
            ::RestoreDC(mem, saved);
            ::BitBlt(paint.get(), ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                     ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        }
    }  // the paint ends here
    // OnShown once the thread has been idle, so that the painted window reaches the
    // screen first; any click, key or timer of the form that comes sooner runs it first.
    if (m_shownPending && Visible()) ::SetTimer(m_hwnd, kShownTimer, USER_TIMER_MINIMUM, nullptr);
}

void Form::RunShown() {
    if (!m_shownPending) return;
    m_shownPending = false;
    ::KillTimer(m_hwnd, kShownTimer);
    if (OnShown) OnShown();
}

void Form::MouseMove(int x, int y) {
    if (!m_tracking) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hwnd, 0};
        m_tracking = ::TrackMouseEvent(&tme) != FALSE;
    }
    Control* hit = ControlAt(x, y);
    if (hit == m_hover) return;
    Control* old = m_hover;
    m_hover = hit;
    if (old && old->OnMouseLeave) old->OnMouseLeave();
    if (hit && hit->OnMouseEnter) hit->OnMouseEnter();
}

void Form::MouseLeave() {
    m_tracking = false;
    Control* old = m_hover;
    m_hover = nullptr;
    if (old && old->OnMouseLeave) old->OnMouseLeave();
}

void Form::MouseDown(MouseButton b, int x, int y) {
    Control* hit = ControlAt(x, y);
    if (b == MouseButton::Left) m_pressed = hit;  // only a left press can become a click
    if (!hit) return;
    ::SetCapture(m_hwnd);
    if (hit->OnMouseDown) hit->OnMouseDown(b, x, y);
}

void Form::MouseUp(MouseButton b, int x, int y) {
    if (b != MouseButton::Left) {
        if (!m_pressed && ::GetCapture() == m_hwnd) ::ReleaseCapture();  // a left press keeps its capture
        return;
    }
    Control* pressed = m_pressed;
    m_pressed = nullptr;
    if (::GetCapture() == m_hwnd) ::ReleaseCapture();
    // A click is a left press and release on the same control.
    if (pressed && ControlAt(x, y) == pressed && pressed->OnClick) {
        RunShown();
        pressed->OnClick();
    }
}

// ---------------------------------------------------------------- keyboard focus

bool Form::CanFocus(const PictureButton* b) const { return b && b->Offered() && b->Enabled(); }

std::vector<PictureButton*> Form::TabOrder() const {
    std::vector<PictureButton*> order;
    for (auto& b : m_pictureButtons) order.push_back(b.get());
    // Reading order: by rows (tops within half a button's height are one row), then from the left.
    std::stable_sort(order.begin(), order.end(), [](const PictureButton* a, const PictureButton* b) {
        const RECT ra = a->FaceRect(), rb = b->FaceRect();
        if (std::abs(ra.top - rb.top) > 15) return ra.top < rb.top;
        return ra.left < rb.left;
    });
    return order;
}

void Form::FocusButton(PictureButton* b) {
    if (b == m_focus) return;
    if (m_focus) InvalidateRect(m_focus->FaceRect());
    m_focus = b;
    if (!b) return;
    InvalidateRect(b->FaceRect());
    Accessible::NotifyFocus(*this, b);  // screen readers follow the keyboard
}

void Form::ClickLater(PictureButton* b) {
    for (size_t i = 0; i < m_pictureButtons.size(); ++i)
        if (m_pictureButtons[i].get() == b) ::PostMessageW(m_hwnd, WM_APP_CLICKBUTTON, i, 0);
}

void Form::FocusFirst() {
    for (PictureButton* b : TabOrder())
        if (CanFocus(b)) {
            FocusButton(b);
            return;
        }
    FocusButton(nullptr);
}

void Form::MoveFocus(bool forward) {
    std::vector<PictureButton*> order = TabOrder();
    if (!forward) std::reverse(order.begin(), order.end());
    const auto here = std::find(order.begin(), order.end(), m_focus);
    const size_t n = order.size();
    const size_t start = here == order.end() ? n - 1 : static_cast<size_t>(here - order.begin());
    for (size_t step = 1; step <= n; ++step) {
        PictureButton* b = order[(start + step) % n];
        if (CanFocus(b)) {
            FocusButton(b);
            return;
        }
    }
}

bool Form::KeyDown(WPARAM key) {
    RunShown();
    switch (key) {
    case VK_TAB:
        m_focusMarkShown = true;
        MoveFocus(::GetKeyState(VK_SHIFT) >= 0);
        if (m_focus) InvalidateRect(m_focus->FaceRect());
        return true;
    case VK_RETURN:
    case VK_SPACE:
        m_focusMarkShown = true;
        if (CanFocus(m_focus)) m_focus->Click();
        return true;
    case VK_ESCAPE:
        if (CancelButton && CancelButton->Offered()) CancelButton->Click();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- messages

LRESULT Form::HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!m_hwnd) m_hwnd = hwnd;  // messages sent while the window is being created
    // The mouse in 96-DPI units.
    auto x = [&] { return ::MulDiv(GET_X_LPARAM(lp), 96, m_dpi); };
    auto y = [&] { return ::MulDiv(GET_Y_LPARAM(lp), 96, m_dpi); };
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        MouseMove(x(), y());
        return 0;
    case WM_MOUSELEAVE:
        MouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
        MouseDown(MouseButton::Left, x(), y());
        return 0;
    case WM_RBUTTONDOWN:
        MouseDown(MouseButton::Right, x(), y());
        return 0;
    case WM_MBUTTONDOWN:
        MouseDown(MouseButton::Middle, x(), y());
        return 0;
    case WM_LBUTTONUP:
        MouseUp(MouseButton::Left, x(), y());
        return 0;
    case WM_RBUTTONUP:
        MouseUp(MouseButton::Right, x(), y());
        return 0;
    case WM_MBUTTONUP:
        MouseUp(MouseButton::Middle, x(), y());
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lp) != m_hwnd) m_pressed = nullptr;
        return 0;
    case WM_KEYDOWN:
        if (KeyDown(wp)) return 0;
        break;
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS;
    case WM_SYSCOMMAND:
        // Alt+F4 and the taskbar's close command ask the form, as its own close button would.
        if ((wp & 0xFFF0) == SC_CLOSE) {
            RunShown();
            if (OnCloseRequest && !m_inModal)
                OnCloseRequest();
            else
                Close();
            return 0;
        }
        break;
    case WM_APP_CLICKBUTTON:
        RunShown();
        if (wp < m_pictureButtons.size()) {
            PictureButton* b = m_pictureButtons[wp].get();
            if (b->Offered() && b->Enabled()) b->Click();
        }
        return 0;
    case WM_GETOBJECT:
        return GetObject(wp, lp);
    case WM_DPICHANGED:
        ApplyDpi(HIWORD(wp), reinterpret_cast<const RECT*>(lp));
        return 0;
    case WM_TIMER:
        if (wp == kShownTimer) {
            RunShown();
            return 0;
        }
        RunShown();
        for (Timer* t : m_timers)
            if (t->m_id == wp) {
                if (t->Enabled() && t->OnTimer) t->OnTimer();
                return 0;
            }
        return 0;
    case WM_COMMAND:
        RunShown();
        if (HIWORD(wp) == BN_CLICKED)
            for (PushButton* b : m_buttons)
                if (b->HandleIfCreated() == reinterpret_cast<HWND>(lp)) {
                    if (b->OnClick) b->OnClick();
                    return 0;
                }
        break;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ENDSESSION:
        // Windows is restarting or shutting down: the application ends.
        if (wp && Application::MainForm() == this) Close();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_hwnd, msg, wp, lp);
}

LRESULT Form::GetObject(WPARAM wp, LPARAM lp) {
    if (static_cast<LONG>(lp) != OBJID_CLIENT) return ::DefWindowProcW(m_hwnd, WM_GETOBJECT, wp, lp);
    if (!m_accessible) m_accessible = Accessible::Create(*this);
    if (!m_accessible) return ::DefWindowProcW(m_hwnd, WM_GETOBJECT, wp, lp);
    return Accessible::Result(m_accessible, wp);
}

// ---------------------------------------------------------------- Application

Form* Application::s_mainForm = nullptr;

void Application::Initialize() {
    // The user-interface thread's COM apartment lasts until the process ends:
    // this is its only initialisation, and the process end is its uninitialise.
    static const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    (void)hr;
}

void Application::Run() {
    if (!s_mainForm) return;
    s_mainForm->Show();
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void Application::ShowException(const std::wstring& message) {
    HWND owner = s_mainForm && s_mainForm->Visible() ? s_mainForm->Handle() : nullptr;
    ::MessageBoxW(owner, message.c_str(), Title(), MB_OK | MB_ICONERROR);
}

void ShowMessage(const std::wstring& text) {
    HWND owner = Application::MainForm() && Application::MainForm()->Visible() ? Application::MainForm()->Handle()
                                                                               : nullptr;
    ::MessageBoxW(owner, text.c_str(), Application::Title(), MB_OK);
}

}  // namespace ui
