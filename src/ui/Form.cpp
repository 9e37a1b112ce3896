#include "ui/Form.h"

#include <windowsx.h>

#include <algorithm>
#include <exception>

#include "Utility/MessagePump.h"
#include "Utility/PhaseTimes.h"
#include "ui/Accessible.h"
#include "ui/Application.h"

namespace ui {

namespace {

constexpr UINT_PTR kShownTimer = 0x5348;  // not a Timer component's id (those count from 1)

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
    } catch (...) {
        Application::ShowCurrentException();
    }
    return 0;
}

// The product's window class, registered once; throws WindowError when it cannot be.
const wchar_t* RegisterFormClass() {
    const Product& product = Application::Info();
    static bool done = false;
    if (done) return product.windowClass;
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = FormProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(wc.hInstance, MAKEINTRESOURCEW(product.iconId));
    wc.hbrBackground = nullptr;
    wc.lpszClassName = product.windowClass;
    if (!product.windowClass || (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS))
        throw WindowError();
    done = true;
    return product.windowClass;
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
    const wchar_t* windowClass = RegisterFormClass();
    m_dpi = WindowDpi(nullptr);
    // A borderless window: no frame, caption, system menu or size boxes.
    const DWORD exStyle = owner ? 0 : WS_EX_APPWINDOW;
    m_hwnd = ::CreateWindowExW(exStyle, windowClass, title, WS_POPUP | WS_CLIPCHILDREN, 0, 0, Px(clientWidth),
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
    return Own<PictureButton>(m_pictureButtons, caption, normal, hover, disabled);
}

Timer* Form::MakeTimer(UINT interval) { return Own<Timer>(m_ownedTimers, interval); }

UINT_PTR Form::AddTimer(Timer* timer) {
    m_timers.push_back(timer);
    return m_timers.size();
}

void Form::RemoveTimer(UINT_PTR id) {
    if (id >= 1 && id <= m_timers.size()) m_timers[id - 1] = nullptr;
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
    const DWORD end =
        util::Pump(util::Reentrancy::Dispatch, nullptr, INFINITE, [this] { return m_modalResult != mrNone; });
    if (end != util::kPumpDone) m_modalResult = mrCancel;  // the application is ending
}

void Form::DragByBackground(MouseButton button) {
    if (button != MouseButton::Left) return;
    ::ReleaseCapture();
    ::SendMessageW(m_hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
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
    // A hidden window is painted whole when it is shown: what its controls change
    // before then needs no region of its own (each would cost a call to the system).
    if (!m_hwnd || !Visible()) return;
    RECT px = ScaleRect(r, m_dpi);
    ::InflateRect(&px, 1, 1);  // the caption's pixel shift and the focus mark
    ::InvalidateRect(m_hwnd, &px, FALSE);
}

HFONT Form::Font(int pixelHeight, bool bold, const wchar_t* face) {
    for (auto& f : m_fonts)
        if (f.height == pixelHeight && f.bold == bold && f.face == face) return static_cast<HFONT>(f.font.get());
    VW_PHASE("fonts: creation");
    HFONT font =
        ::CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
    // Out of GDI objects: nothing is cached, the text shows in the DC's own font,
    // and the next paint asks again.
    if (!font) return nullptr;
    m_fonts.push_back(CachedFont{pixelHeight, bold, face, tarn::unique_hgdiobj(font)});
    return font;
}

HDC Form::MeasureDc() {
    if (!m_measureDc) m_measureDc.reset(::CreateCompatibleDC(nullptr));
    return m_measureDc.get();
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

void Form::Paint() {
    {
        VW_PHASE("first paint: double buffer, blending");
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
    VW_PHASE_FIRST_PAINT();
    // OnShown once the thread has been idle, so that the painted window reaches the
    // screen first; any click, key or timer of the form that comes sooner runs it first.
    if (m_shownPending && Visible()) ::SetTimer(m_hwnd, kShownTimer, USER_TIMER_MINIMUM, nullptr);
}

void Form::RunShown() {
    if (!m_shownPending) return;
    m_shownPending = false;
    ::KillTimer(m_hwnd, kShownTimer);
    if (Application::MainForm() == this) Application::RunPutOffWork();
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
    Leave(old);
    Enter(hit);
}

void Form::MouseLeave() {
    m_tracking = false;
    Control* old = m_hover;
    m_hover = nullptr;
    Leave(old);
}

// The pointer over a picture button's caption is over the button.
void Form::Enter(Control* c) {
    if (!c) return;
    if (PictureButton* b = c->Button(); b && b->Caption() == c) b->Enter();
    if (c->OnMouseEnter) c->OnMouseEnter();
}

void Form::Leave(Control* c) {
    if (!c) return;
    if (PictureButton* b = c->Button(); b && b->Caption() == c) b->Leave();
    if (c->OnMouseLeave) c->OnMouseLeave();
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
    // A click is a left press and release on the same control; on a picture
    // button's caption it clicks the button.
    if (!pressed || ControlAt(x, y) != pressed) return;
    PictureButton* button = pressed->Button();
    if (button && button->Caption() != pressed) button = nullptr;
    if (!button && !pressed->OnClick) return;
    RunShown();
    if (button) button->Click();
    if (pressed->OnClick) pressed->OnClick();
}

// ---------------------------------------------------------------- messages

LRESULT Form::HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!m_hwnd) m_hwnd = hwnd;  // messages sent while the window is being created
    // The mouse in 96-DPI units.
    auto x = [&] { return ::MulDiv(GET_X_LPARAM(lp), 96, m_dpi); };
    auto y = [&] { return ::MulDiv(GET_Y_LPARAM(lp), 96, m_dpi); };
    switch (msg) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: MouseMove(x(), y()); return 0;
    case WM_MOUSELEAVE: MouseLeave(); return 0;
    case WM_LBUTTONDOWN: MouseDown(MouseButton::Left, x(), y()); return 0;
    case WM_RBUTTONDOWN: MouseDown(MouseButton::Right, x(), y()); return 0;
    case WM_MBUTTONDOWN: MouseDown(MouseButton::Middle, x(), y()); return 0;
    case WM_LBUTTONUP: MouseUp(MouseButton::Left, x(), y()); return 0;
    case WM_RBUTTONUP: MouseUp(MouseButton::Right, x(), y()); return 0;
    case WM_MBUTTONUP: MouseUp(MouseButton::Middle, x(), y()); return 0;
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lp) != m_hwnd) m_pressed = nullptr;
        return 0;
    case WM_KEYDOWN:
        if (KeyDown(wp)) return 0;
        break;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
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
    case kClickButtonMessage:
        RunShown();
        if (wp < m_pictureButtons.size()) {
            PictureButton* b = m_pictureButtons[wp].get();
            if (b->Offered() && b->Enabled()) b->Click();
        }
        return 0;
    case WM_GETOBJECT: return GetObject(wp, lp);
    case WM_DPICHANGED: ApplyDpi(HIWORD(wp), reinterpret_cast<const RECT*>(lp)); return 0;
    case WM_TIMER:
        if (wp == kShownTimer) {
            RunShown();
            return 0;
        }
        RunShown();
        if (wp >= 1 && wp <= m_timers.size() && m_timers[wp - 1]) m_timers[wp - 1]->Tick();
        return 0;
    case WM_COMMAND:
        RunShown();
        if (WindowedControl* c = WindowedControl::FromWindow(m_hwnd, reinterpret_cast<HWND>(lp))) {
            c->Command(HIWORD(wp));
            return 0;
        }
        break;
    case WM_CLOSE: Close(); return 0;
    case WM_ENDSESSION:
        // Windows is restarting or shutting down: the application ends.
        if (wp && Application::MainForm() == this) Close();
        return 0;
    default: break;
    }
    return ::DefWindowProcW(m_hwnd, msg, wp, lp);
}

LRESULT Form::GetObject(WPARAM wp, LPARAM lp) {
    if (static_cast<LONG>(lp) != OBJID_CLIENT) return ::DefWindowProcW(m_hwnd, WM_GETOBJECT, wp, lp);
    Application::RunPutOffWork();  // COM, for one
    if (!m_accessible) m_accessible = Accessible::Create(*this);
    if (!m_accessible) return ::DefWindowProcW(m_hwnd, WM_GETOBJECT, wp, lp);
    return Accessible::Result(m_accessible, wp);
}

}  // namespace ui
