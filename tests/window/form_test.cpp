// The ui layer's routing on a bare form: each child window answers its own
// notifications, each timer its own ticks, and a picture button's caption keeps
// its event slots for the application while the form drives the button.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "app/resource.h"
#include "pump.h"
#include "ui/Forms.h"
#include "window_fixture.h"

namespace {

TEST(FormRouting, EachPushButtonAnswersItsOwnClicksAndOtherWindowsNothing) {
    ui::Form form(L"routing", 200, 100, nullptr);
    int first = 0, second = 0;
    ui::PushButton* a = form.MakeWindowed<ui::PushButton>(0, 0, 50, 20, L"A");
    ui::PushButton* b = form.MakeWindowed<ui::PushButton>(60, 0, 50, 20, L"B");
    a->OnClick = [&] { ++first; };
    b->OnClick = [&] { ++second; };
    const struct {
        HWND from;
        WORD code;
        int first, second;
    } rows[] = {
        {b->Handle(), BN_CLICKED, 0, 1},   {a->Handle(), BN_CLICKED, 1, 1},
        {a->Handle(), BN_SETFOCUS, 1, 1},   // not a click
        {form.Handle(), BN_CLICKED, 1, 1},  // not a child of the form
        {nullptr, BN_CLICKED, 1, 1},        // a menu or accelerator
    };
    for (const auto& row : rows) {
        ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(0, row.code), reinterpret_cast<LPARAM>(row.from));
        EXPECT_EQ(row.first, first);
        EXPECT_EQ(row.second, second);
    }
}

TEST(FormRouting, EachTimerTicksOnlyItsOwnHandlerAndOnlyWhileEnabled) {
    ui::Form form(L"routing", 200, 100, nullptr);
    int fast = 0, idle = 0, oneShot = 0;
    ui::Timer* t1 = form.MakeTimer(20);
    ui::Timer* t2 = form.MakeTimer(20);
    ui::Timer* t3 = form.MakeTimer(20);
    t1->OnTimer = [&] { ++fast; };
    t2->OnTimer = [&] { ++idle; };
    t3->OnTimer = [&] {
        ++oneShot;
        t3->SetEnabled(false);
    };
    t1->SetEnabled(true);
    t3->SetEnabled(true);
    vwtest::PumpUntil([&] { return fast >= 3; }, 3000);
    EXPECT_GE(fast, 3);
    EXPECT_EQ(0, idle);
    EXPECT_EQ(1, oneShot);
    t1->SetEnabled(false);
    const int ticks = fast;
    vwtest::PumpFor(200);
    EXPECT_EQ(ticks, fast);
}

using CaptionSlots = WindowTest;

// The application's handlers on a caption run beside the button's own look.
TEST_F(CaptionSlots, ApplicationHandlersOnACaptionRunAlongsideTheButton) {
    int entered = 0, left = 0, clicked = 0, buttonClicks = 0;
    form->labStep2_status->OnMouseEnter = [&] { ++entered; };
    form->labStep2_status->OnMouseLeave = [&] { ++left; };
    form->labStep2_status->OnClick = [&] { ++clicked; };
    form->btnStep2->OnClick = [&] { ++buttonClicks; };
    form->ShowStep2Button(true, true);

    MoveTo(*form, CentreOf(form->labStep2_status));
    EXPECT_EQ(1, entered);
    EXPECT_TRUE(form->imgStep2_btn_o->Visible()) << "the button lost its hover look";
    Click(*form, form->labStep2_status);
    EXPECT_EQ(1, clicked);
    EXPECT_EQ(1, buttonClicks);
    PointerLeaves(*form);
    EXPECT_EQ(1, left);
    EXPECT_TRUE(form->imgStep2_btn_n->Visible());
    EXPECT_FALSE(form->imgStep2_btn_o->Visible());
}

}  // namespace

namespace {

// Pixels of the label's box on the screen that are near the colour.
int PixelsNear(const ui::Form& form, const ui::Label* label, COLORREF color) {
    const RECT r = label->PixelRect();
    HDC dc = ::GetDC(form.Handle());
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = ::GetPixel(dc, x, y);
            if (std::abs(GetRValue(c) - GetRValue(color)) < 40 && std::abs(GetGValue(c) - GetGValue(color)) < 40 &&
                std::abs(GetBValue(c) - GetBValue(color)) < 40)
                ++n;
        }
    ::ReleaseDC(form.Handle(), dc);
    return n;
}

// A hidden form asks for no repaint of what its controls change (the dialog's texts
// are set before each show): showing it again paints all of it.
TEST(FormPaint, WhatChangedWhileTheFormWasHiddenIsPaintedWhenItIsShownAgain) {
    ui::Form form(L"paint", 200, 60, nullptr);
    ui::LabelStyle style;
    style.fontHeight = 20;
    style.color = RGB(255, 0, 0);
    ui::Label* label = form.Make<ui::Label>(10, 10, 180, 40, L"WWWWWW", style);
    const auto painted = [&] { return !::GetUpdateRect(form.Handle(), nullptr, FALSE); };
    form.Show();
    ASSERT_TRUE(vwtest::PumpUntil(painted, 3000));
    EXPECT_GT(PixelsNear(form, label, RGB(255, 0, 0)), 50);

    form.Close();  // hides it
    label->SetFontColor(RGB(0, 160, 0));
    form.Show();
    ASSERT_TRUE(vwtest::PumpUntil(painted, 3000));
    EXPECT_GT(PixelsNear(form, label, RGB(0, 160, 0)), 50);
    EXPECT_EQ(0, PixelsNear(form, label, RGB(255, 0, 0)));
    form.Close();
}

}  // namespace
