#include "window_fixture.h"

#include <windowsx.h>

std::wstring LibraryText(const wchar_t* source) {
    using Translate = int(WINAPI*)(const wchar_t*, wchar_t*, int);
    static HMODULE lib = ::LoadLibraryW(L"KsMultiLang.dll");
    static auto translate =
        reinterpret_cast<Translate>(reinterpret_cast<void*>(::GetProcAddress(lib, "KsTranslateStr")));
    if (!translate) {
        ADD_FAILURE() << "KsMultiLang.dll not found beside the test program";
        return source;
    }
    std::wstring text(4096, L'\0');
    const int n = translate(source, &text[0], static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

POINT CentreOf(const ui::Control* c) { return POINT{c->Left() + c->Width() / 2, c->Top() + c->Height() / 2}; }

void MoveTo(const ui::Form& form, POINT pt) { ::SendMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y)); }
void PointerLeaves(const ui::Form& form) { ::SendMessageW(form.Handle(), WM_MOUSELEAVE, 0, 0); }

void Press(const ui::Form& form, UINT downMessage, POINT pt) {
    const WPARAM keys = downMessage == WM_LBUTTONDOWN   ? MK_LBUTTON
                        : downMessage == WM_RBUTTONDOWN ? MK_RBUTTON
                                                        : MK_MBUTTON;
    ::SendMessageW(form.Handle(), downMessage, keys, MAKELPARAM(pt.x, pt.y));
}
void Release(const ui::Form& form, UINT upMessage, POINT pt) {
    ::SendMessageW(form.Handle(), upMessage, 0, MAKELPARAM(pt.x, pt.y));
}
void Click(const ui::Form& form, const ui::Control* c) {
    MoveTo(form, CentreOf(c));
    Press(form, WM_LBUTTONDOWN, CentreOf(c));
    Release(form, WM_LBUTTONUP, CentreOf(c));
}

void Key(const ui::Form& form, WPARAM key) {
    ::SendMessageW(form.Handle(), WM_KEYDOWN, key, 1);
    ::SendMessageW(form.Handle(), WM_KEYUP, key, 0xC0000001);
}

std::vector<DragRecorder::Hit> DragRecorder::hits;
WNDPROC DragRecorder::s_original = nullptr;

DragRecorder::DragRecorder(HWND hwnd) : m_hwnd(hwnd) {
    hits.clear();
    s_original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DragRecorder::Proc)));
}
DragRecorder::~DragRecorder() { ::SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s_original)); }

LRESULT CALLBACK DragRecorder::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCLBUTTONDOWN) {
        hits.push_back(Hit{wp, lp, ::GetCapture() == hwnd});
        return 0;
    }
    return ::CallWindowProcW(s_original, hwnd, msg, wp, lp);
}

namespace {
std::function<void()> g_during;
void CALLBACK DuringModal(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    std::function<void()> during = std::move(g_during);
    g_during = nullptr;
    if (during) during();
    if (frmWarning->ModalResult() == ui::mrNone) {
        ADD_FAILURE() << "the dialog was still open; closing it";
        ::PostMessageW(frmWarning->Handle(), WM_CLOSE, 0, 0);
    }
}
}  // namespace

void DuringNextModal(std::function<void()> during) {
    g_during = std::move(during);
    ::SetTimer(nullptr, 0, 10, DuringModal);
}

int ShowDialog(std::function<void()> during) {
    DuringNextModal(std::move(during));
    return frmWarning->ShowModal();
}

void WindowTest::SetUp() {
    // As start-up does it.
    frm_Main = form = new Tfrm_Main();
    ui::Application::SetMainForm(form);
    frmWarning = dialog = new TfrmWarning(form);
}

void WindowTest::TearDown() {
    delete dialog;
    delete form;
    frmWarning = nullptr;
    frm_Main = nullptr;
    ui::Application::SetMainForm(nullptr);
    g_nMsgIndex1 = 5;
    g_nMsgIndex2 = -1;
    MSG msg;  // messages left for the windows just destroyed
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
}
