// The wizard window without a mouse: keyboard focus through its picture
// buttons, Alt+F4 as Exit, and what a screen reader sees (MSAA).
#include <oleacc.h>

#include <string>
#include <vector>

#include "window_fixture.h"

namespace {

using AccessTest = WindowTest;

// Records clicks of the form's picture buttons in place of their handlers.
struct ClickLog {
    std::vector<const ui::PictureButton*> clicks;
    explicit ClickLog(ui::Form& f) {
        for (auto& b : f.Buttons()) {
            ui::PictureButton* raw = b.get();
            raw->OnClick = [this, raw] { clicks.push_back(raw); };
        }
    }
};

void ShiftKey(const ui::Form& form, WPARAM key) {
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    ::SetKeyboardState(keys);
    Key(form, key);
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
}

TEST_F(AccessTest, TabWalksTheOfferedEnabledButtonsInReadingOrderAndEnterOrSpacePresses) {
    Tfrm_Main& f = *form;
    ClickLog log(f);
    f.ShowStep2Button(false, true);  // a plain status is no button
    f.ShowStep3Buttons(true, true);
    f.FocusFirst();  // as the show does once the show event has run
    EXPECT_EQ(f.FocusedButton(), f.btnStep3);
    EXPECT_FALSE(f.FocusMarkShown());  // no mark until the keyboard is used: the first look is the mouse's

    const std::vector<const ui::PictureButton*> forward{f.btnStep3_1, f.btnExit, f.btnStep3, f.btnStep3_1};
    for (const ui::PictureButton* want : forward) {
        Key(f, VK_TAB);
        EXPECT_EQ(f.FocusedButton(), want);
    }
    EXPECT_TRUE(f.FocusMarkShown());
    ShiftKey(f, VK_TAB);
    EXPECT_EQ(f.FocusedButton(), f.btnStep3);
    ShiftKey(f, VK_TAB);
    EXPECT_EQ(f.FocusedButton(), f.btnExit);

    Key(f, VK_RETURN);
    Key(f, VK_TAB);
    Key(f, VK_SPACE);
    ASSERT_EQ(log.clicks.size(), 2u);
    EXPECT_EQ(log.clicks[0], f.btnExit);
    EXPECT_EQ(log.clicks[1], f.btnStep3);

    // A greyed Exit is passed over; with no step button offered nothing has the focus.
    f.EnableExitButton(false);
    Key(f, VK_TAB);
    Key(f, VK_TAB);
    EXPECT_EQ(f.FocusedButton(), f.btnStep3);
    f.ShowStep3Buttons(false, true);
    f.FocusFirst();
    EXPECT_EQ(f.FocusedButton(), nullptr);
    Key(f, VK_RETURN);
    EXPECT_EQ(log.clicks.size(), 2u);

    // Nothing offered but Exit: Exit has the focus at show.
    f.EnableExitButton(true);
    f.FocusFirst();
    EXPECT_EQ(f.FocusedButton(), f.btnExit);
}

TEST_F(AccessTest, FirstOfferedStepButtonHasTheFocusAtShow) {
    Tfrm_Main& f = *form;
    const struct {
        const char* name;
        std::function<void()> steps;
        const ui::PictureButton* focus;
    } cases[] = {
        {"step 2 next", [&] { f.ShowStep2Button(true, true); }, f.btnStep2},
        {"step 4 next",
         [&] {
             f.ShowStep2Button(false, true);
             f.ShowStep3Buttons(false, true);
             f.ShowStep4Buttons(true, true);
         },
         f.btnStep4},
        {"all done", [&] { f.ShowStep4Buttons(false, true); }, f.btnExit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.steps();
        f.FocusFirst();
        EXPECT_EQ(f.FocusedButton(), c.focus);
    }
}

// Alt+F4 reaches the window as the close system command.
void AltF4(const ui::Form& f) { ::SendMessageW(f.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }

TEST_F(AccessTest, AltF4IsExitRefusedWhileGreyedAndOfferingAPendingRestart) {
    Tfrm_Main& f = *form;
    ::ShowWindow(f.Handle(), SW_SHOWNOACTIVATE);
    f.EnableExitButton(false);
    AltF4(f);
    EXPECT_TRUE(f.Visible());

    f.EnableExitButton(true);
    g_bRebootPending = true;
    std::wstring asked;
    DuringNextModal([&] {
        asked = dialog->labDescription->Caption();
        Click(*dialog, dialog->labCancel);
    });
    AltF4(f);
    g_bRebootPending = false;
    EXPECT_EQ(asked, LibraryText(MessageTable[0]));
    EXPECT_FALSE(f.Visible());  // closed after the answer, as Exit does
}

// ---------------------------------------------------------------- screen readers

const GUID kIID_IAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

struct Child {
    std::wstring name;
    LONG role, state;
};

IAccessible* ClientObject(HWND hwnd) {
    IAccessible* acc = nullptr;
    const HRESULT hr = ::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), kIID_IAccessible,
                                                    reinterpret_cast<void**>(&acc));
    EXPECT_EQ(hr, S_OK);
    return acc;
}

std::vector<Child> Children(IAccessible* acc) {
    std::vector<Child> out;
    LONG count = 0;
    EXPECT_EQ(acc->get_accChildCount(&count), S_OK);
    std::vector<VARIANT> ids(static_cast<size_t>(count));
    LONG got = 0;
    EXPECT_EQ(::AccessibleChildren(acc, 0, count, ids.data(), &got), S_OK);
    EXPECT_EQ(got, count);
    for (VARIANT& id : ids) {
        EXPECT_EQ(id.vt, VT_I4);
        Child c{};
        BSTR name = nullptr;
        acc->get_accName(id, &name);
        c.name = name ? name : L"";
        ::SysFreeString(name);
        VARIANT v;
        ::VariantInit(&v);
        acc->get_accRole(id, &v);
        c.role = v.lVal;
        acc->get_accState(id, &v);
        c.state = v.lVal;
        out.push_back(c);
        ::VariantClear(&id);
    }
    return out;
}

const Child* Named(const std::vector<Child>& v, const std::wstring& name) {
    for (const Child& c : v)
        if (c.name == name) return &c;
    return nullptr;
}

LONG ChildIdNamed(IAccessible* acc, const std::wstring& name) {
    LONG count = 0;
    acc->get_accChildCount(&count);
    for (LONG i = 1; i <= count; ++i) {
        VARIANT id;
        id.vt = VT_I4;
        id.lVal = i;
        BSTR n = nullptr;
        acc->get_accName(id, &n);
        const bool match = n && name == n;
        ::SysFreeString(n);
        if (match) return i;
    }
    return 0;
}

TEST_F(AccessTest, ScreenReaderSeesButtonsAndTextsByTheirCaptions) {
    Tfrm_Main& f = *form;
    ClickLog log(f);
    f.labStep2_status->SetCaption(L"OK");
    f.ShowStep2Button(false, true);  // a status text
    f.ShowStep3Buttons(true, true);
    f.EnableExitButton(false);
    ::ShowWindow(f.Handle(), SW_SHOWNOACTIVATE);
    IAccessible* acc = ClientObject(f.Handle());
    ASSERT_NE(acc, nullptr);

    const std::vector<Child> seen = Children(acc);
    const struct {
        const ui::Label* label;
        LONG role;
        bool unavailable;
    } want[] = {
        {f.labTitle, ROLE_SYSTEM_STATICTEXT, false},          {f.labStep1, ROLE_SYSTEM_STATICTEXT, false},
        {f.labStep2_status, ROLE_SYSTEM_STATICTEXT, false},   {f.labStep3_status, ROLE_SYSTEM_PUSHBUTTON, false},
        {f.labStep3_1_status, ROLE_SYSTEM_PUSHBUTTON, false}, {f.labExit, ROLE_SYSTEM_PUSHBUTTON, true},
        {f.labMemo1, ROLE_SYSTEM_STATICTEXT, false},
    };
    for (const auto& w : want) {
        const std::string name(w.label->Caption().begin(), w.label->Caption().end());
        SCOPED_TRACE(name);
        const Child* c = Named(seen, w.label->Caption());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->role, w.role);
        EXPECT_EQ((c->state & STATE_SYSTEM_UNAVAILABLE) != 0, w.unavailable);
    }
    // Hidden controls are not there: one child for each text on the screen.
    size_t shown = 0;
    for (const auto& c : f.Controls()) {
        const auto* label = dynamic_cast<const ui::Label*>(c.get());
        if (label && label->Visible()) ++shown;
    }
    EXPECT_EQ(seen.size(), shown);
    EXPECT_EQ(shown, 14u);

    // The focus follows the keyboard.
    f.FocusFirst();
    Key(f, VK_TAB);
    VARIANT focus;
    ::VariantInit(&focus);
    ASSERT_EQ(acc->get_accFocus(&focus), S_OK);
    EXPECT_EQ(focus.lVal, ChildIdNamed(acc, f.labStep3_1_status->Caption()));

    // The default action clicks the button, once the call has returned; a greyed one does nothing.
    VARIANT id;
    id.vt = VT_I4;
    id.lVal = ChildIdNamed(acc, f.labStep3_status->Caption());
    EXPECT_EQ(acc->accDoDefaultAction(id), S_OK);
    id.lVal = ChildIdNamed(acc, f.labExit->Caption());
    acc->accDoDefaultAction(id);
    MSG msg;
    while (::PeekMessageW(&msg, f.Handle(), 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ASSERT_EQ(log.clicks.size(), 1u);
    EXPECT_EQ(log.clicks[0], f.btnStep3);
    acc->Release();
}

TEST(WindowCreation, AFormWhoseWindowCannotBeMadeSaysSo) {
    // Every window creation of this thread is refused.
    HHOOK hook = ::SetWindowsHookExW(
        WH_CBT, [](int code, WPARAM wp, LPARAM lp) -> LRESULT { return code == HCBT_CREATEWND ? 1 : 0; }, nullptr,
        ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    EXPECT_THROW(Tfrm_Main(), ui::WindowError);
    ::UnhookWindowsHookEx(hook);
}

}  // namespace

#include "app/resource.h"

namespace {

// Work put off until the first paint has reached the screen (the form's own, and the
// application's before it) still comes before anything the user does with the window:
// a click, a key, a timer's first tick, a close, Alt+F4, each at once after the show.
TEST(ShownWork, RunsOnceAfterTheFirstPaintAndBeforeAnEarlierClickKeyTickOrClose) {
    enum class At { Nothing, Click, Key, Tick, Close, AltF4 };
    const struct {
        const char* name;
        At at;
        std::vector<std::string> want;
    } cases[] = {
        {"left alone", At::Nothing, {"put off", "shown"}},
        {"click right after the show", At::Click, {"put off", "shown", "click"}},
        {"Escape right after the show", At::Key, {"put off", "shown", "click"}},
        {"the timer's first tick right after the show", At::Tick, {"put off", "shown", "tick"}},
        {"closed right after", At::Close, {"put off", "shown"}},
        {"Alt+F4 right after", At::AltF4, {"put off", "shown", "close asked"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Form f(L"test", 200, 100, nullptr);
        auto* normal = f.Make<ui::Picture>(10, 10, IDP_BTN_N);
        auto* hover = f.Make<ui::Picture>(10, 10, IDP_BTN_O);
        hover->Hide();
        auto* caption = f.Make<ui::Label>(10, 10, 114, 26, L"Press", ui::LabelStyle{});
        ui::PictureButton* button = f.MakeButton(caption, normal, hover);
        f.CancelButton = button;
        ui::Timer* timer = f.MakeTimer(60000);  // its ticks come only when sent here
        std::vector<std::string> log;
        f.OnShown = [&] { log.push_back("shown"); };
        button->OnClick = [&] { log.push_back("click"); };
        timer->OnTimer = [&] { log.push_back("tick"); };
        f.OnCloseRequest = [&] {
            log.push_back("close asked");
            f.Close();
        };
        ui::Application::SetMainForm(&f);  // whose close ends the message loop
        ui::Application::AfterFirstPaint([&] { log.push_back("put off"); });
        f.Show();
        timer->SetEnabled(true);
        const bool paintedFirst = !::GetUpdateRect(f.Handle(), nullptr, FALSE) && log.empty();
        switch (c.at) {
        case At::Nothing: break;
        case At::Click: Click(f, caption); break;
        case At::Key: Key(f, VK_ESCAPE); break;
        case At::Tick: ::SendMessageW(f.Handle(), WM_TIMER, 1, 0); break;  // the form's first timer has id 1
        case At::Close: ::SendMessageW(f.Handle(), WM_CLOSE, 0, 0); break;
        case At::AltF4:  // as the keyboard gives it: Windows turns it into the close command
            ::SendMessageW(f.Handle(), WM_SYSKEYDOWN, VK_F4, 0x20000001);
            break;
        }
        const DWORD until = ::GetTickCount() + 300;
        MSG msg;
        bool quit = false;
        while (!quit && ::GetTickCount() < until) {
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    quit = true;  // the loop ends here, as the application's does
                    break;
                }
                ::DispatchMessageW(&msg);
            }
            ::Sleep(10);
        }
        ui::Application::SetMainForm(nullptr);
        EXPECT_TRUE(paintedFirst);  // the show paints before any of it runs
        EXPECT_EQ(log, c.want);
    }
}

}  // namespace
