#include "ui/Forms.h"

#include <objbase.h>
#include <windowsx.h>

#include <exception>

namespace ui {

// ---------------------------------------------------------------- Control

void Control::SetBounds(int left, int top, int width, int height) {
    const RECT before = m_rect;
    m_rect = RECT{left, top, left + width, top + height};
    if (m_visible && !EqualRect(&before, &m_rect)) {
        m_owner.InvalidateRect(before);
        m_owner.InvalidateRect(m_rect);
    }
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
    // Decoded when first seen: hover and disabled looks cost nothing at start-up.
    if (!m_decoded) {
        m_picture = LoadPicture(m_resourceId);
        m_decoded = true;
    }
    if (!m_picture) return;
    ::GdiFlush();  // text drawn by GDI must be in the pixels before we blend over it
    BlendPicture(*m_picture, pixels, width, height, Left(), Top());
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

void Label::AdjustSize() {
    if (!m_style.autoSize) return;
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, Owner().Font(m_style.fontHeight, true, L"Verdana"));
    RECT r{0, 0, m_style.wordWrap ? Width() : 0, 0};
    ::DrawTextW(dc, m_caption.empty() ? L" " : m_caption.c_str(), -1, &r, TextFlags(m_style) | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    SetBounds(Left(), Top(), m_style.wordWrap ? Width() : r.right - r.left, r.bottom - r.top);
}

void Label::Paint(HDC dc, uint32_t*, int, int) {
    if (m_caption.empty()) return;
    const RECT bounds = BoundsRect();
    RECT r = bounds;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    ::SelectObject(dc, Owner().Font(m_style.fontHeight, true, L"Verdana"));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_style.color);
    if (m_style.centerVertically) {
        RECT calc{0, 0, Width(), 0};
        ::DrawTextW(dc, m_caption.c_str(), -1, &calc, TextFlags(m_style) | DT_CALCRECT);
        const int textHeight = calc.bottom - calc.top;
        r.top = bounds.top + (Height() - textHeight) / 2;
        r.bottom = r.top + textHeight;
    }
    ::DrawTextW(dc, m_caption.c_str(), -1, &r, TextFlags(m_style));
    ::RestoreDC(dc, saved);
}

// ---------------------------------------------------------------- Timer

Timer::Timer(Form& owner, UINT interval) : m_owner(owner), m_interval(interval), m_id(owner.m_nextTimerId++) {
    owner.m_timers.push_back(this);
}

Timer::~Timer() {
    SetEnabled(false);
    auto& v = m_owner.m_timers;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (*it == this) {
            v.erase(it);
            break;
        }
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

WindowedControl::~WindowedControl() = default;

HWND WindowedControl::Handle() {
    if (!m_hwnd) {
        m_hwnd = ::CreateWindowExW(m_exStyle, m_className, m_text.c_str(), WS_CHILD | m_style, m_rect.left,
                                   m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                                   m_owner.Handle(), nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_owner.Font(11, false, L"Tahoma")), FALSE);
        Created();
    }
    return m_hwnd;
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
void ListBox::Created() { ::SendMessageW(m_hwnd, LB_SETITEMHEIGHT, 0, m_itemHeight); }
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

Form::Form(const wchar_t* title, int clientWidth, int clientHeight, Form* owner)
    : m_formOwner(owner), m_width(clientWidth), m_height(clientHeight) {
    RegisterFormClass();
    // A borderless window: no frame, caption, system menu or size boxes.
    const DWORD exStyle = owner ? 0 : WS_EX_APPWINDOW;
    m_hwnd = ::CreateWindowExW(exStyle, kFormClass, title, WS_POPUP | WS_CLIPCHILDREN, 0, 0, clientWidth,
                               clientHeight, owner ? owner->Handle() : nullptr, nullptr, ::GetModuleHandleW(nullptr),
                               this);
    CenterOnScreen();
}

Form::~Form() {
    if (m_hwnd) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(m_hwnd);
    }
    if (m_bufferDc && m_bufferOld) ::SelectObject(m_bufferDc.get(), m_bufferOld);
}

void Form::SetClientSize(int width, int height) {
    m_width = width;
    m_height = height;
    ::SetWindowPos(m_hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_bufferBitmap.reset();
}

bool Form::Visible() const { return ::IsWindowVisible(m_hwnd) != FALSE; }

void Form::CenterOnScreen() {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + ((work.right - work.left) - m_width) / 2;
    const int y = work.top + ((work.bottom - work.top) - m_height) / 2;
    ::SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::CenterOver(const Form& other) {
    RECT r{};
    ::GetWindowRect(other.Handle(), &r);
    const int x = r.left + ((r.right - r.left) - m_width) / 2;
    const int y = r.top + ((r.bottom - r.top) - m_height) / 2;
    ::SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::Show() {
    if (Visible()) return;
    if (OnShow) OnShow();
    ::ShowWindow(m_hwnd, SW_SHOW);
    ::UpdateWindow(m_hwnd);
}

void Form::Close() {
    if (m_inModal) {
        m_modalResult = mrCancel;
        return;
    }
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
    m_looks.push_back(CurrentLook());
    if (!onTop) {
        ::ShowWindow(m_hwnd, SW_SHOW);
        ::SetForegroundWindow(m_hwnd);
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
    if (m_hwnd) ::InvalidateRect(m_hwnd, &r, FALSE);
}

HFONT Form::Font(int height, bool bold, const wchar_t* face) {
    for (auto& f : m_fonts)
        if (f.height == height && f.bold == bold && f.face == face) return static_cast<HFONT>(f.font.get());
    HFONT font = ::CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                               face);
    m_fonts.push_back(CachedFont{height, bold, face, tarn::unique_hgdiobj(font)});
    return font;
}

void Form::EnsureBuffer() {
    if (m_bufferBitmap) return;
    if (!m_bufferDc) m_bufferDc.reset(::CreateCompatibleDC(nullptr));
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = m_width;
    bi.bmiHeader.biHeight = -m_height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (m_bufferOld) ::SelectObject(m_bufferDc.get(), m_bufferOld);
    m_bufferBitmap.reset(bmp);
    m_bufferBits = static_cast<uint32_t*>(bits);
    m_bufferOld = ::SelectObject(m_bufferDc.get(), bmp);
}

void Form::Paint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hwnd, &ps);
    EnsureBuffer();
    if (m_bufferBits) {
        HDC mem = m_bufferDc.get();
        ::IntersectClipRect(mem, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        ::FillRect(mem, &ps.rcPaint, ::GetSysColorBrush(COLOR_BTNFACE));
        for (auto& c : m_controls) {
            RECT r = c->BoundsRect(), hit{};
            if (c->Visible() && ::IntersectRect(&hit, &r, &ps.rcPaint)) c->Paint(mem, m_bufferBits, m_width, m_height);
        }
        ::GdiFlush();
        ::SelectClipRgn(mem, nullptr);
        ::BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                 ps.rcPaint.bottom - ps.rcPaint.top, mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    }
    ::EndPaint(m_hwnd, &ps);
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
    if (pressed && ControlAt(x, y) == pressed && pressed->OnClick) pressed->OnClick();
}

LRESULT Form::HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!m_hwnd) m_hwnd = hwnd;  // messages sent while the window is being created
    switch (msg) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        MouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_MOUSELEAVE:
        MouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
        MouseDown(MouseButton::Left, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_RBUTTONDOWN:
        MouseDown(MouseButton::Right, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_MBUTTONDOWN:
        MouseDown(MouseButton::Middle, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_LBUTTONUP:
        MouseUp(MouseButton::Left, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_RBUTTONUP:
        MouseUp(MouseButton::Right, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_MBUTTONUP:
        MouseUp(MouseButton::Middle, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lp) != m_hwnd) m_pressed = nullptr;
        return 0;
    case WM_TIMER:
        for (Timer* t : m_timers)
            if (t->m_id == wp) {
                if (t->Enabled() && t->OnTimer) t->OnTimer();
                return 0;
            }
        return 0;
    case WM_COMMAND:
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
    case WM_CTLCOLORLISTBOX:
        break;
    default:
        break;
    }
    return ::DefWindowProcW(m_hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------- Application

Form* Application::s_mainForm = nullptr;

void Application::Initialize() {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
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

std::wstring Application::ExeName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void ShowMessage(const std::wstring& text) {
    HWND owner = Application::MainForm() && Application::MainForm()->Visible() ? Application::MainForm()->Handle()
                                                                               : nullptr;
    ::MessageBoxW(owner, text.c_str(), Application::Title(), MB_OK);
}

bool FileExists(const std::wstring& path) {
    const DWORD attr = ::GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace ui
