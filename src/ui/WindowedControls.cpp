#include "ui/WindowedControls.h"

#include "ui/Application.h"
#include "ui/Dpi.h"
#include "ui/Form.h"

namespace ui {

WindowedControl::WindowedControl(Form& owner, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                                 RECT rect)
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
        if (!m_hwnd) throw WindowError();
        ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetFont(false);
        Created();
    }
    return m_hwnd;
}

WindowedControl* WindowedControl::FromWindow(HWND parent, HWND child) {
    if (!child || reinterpret_cast<HWND>(::GetWindowLongPtrW(child, GWLP_HWNDPARENT)) != parent) return nullptr;
    return reinterpret_cast<WindowedControl*>(::GetWindowLongPtrW(child, GWLP_USERDATA));
}

void WindowedControl::SetFont(bool redraw) {
    HFONT font = m_owner.Font(ScaleFont(11, m_owner.Dpi()), false, Application::Info().controlFace);
    ::SendMessageW(m_hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

void WindowedControl::DpiChanged() {
    if (!m_hwnd) return;
    const RECT px = ScaleRect(m_rect, m_owner.Dpi());
    ::SetWindowPos(m_hwnd, nullptr, px.left, px.top, px.right - px.left, px.bottom - px.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    SetFont(true);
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
                      RECT{left, top, left + width, top + height}) {}

void PushButton::Command(WORD code) {
    if (code == BN_CLICKED && OnClick) OnClick();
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

}  // namespace ui
