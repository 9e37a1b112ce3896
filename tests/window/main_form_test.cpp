// The wizard window after construction, its show/enable operations, the hover
// look of its button labels and dragging it by the background.
#include <string>
#include <vector>

#include "places.h"
#include "window_fixture.h"

namespace {

using MainFormTest = WindowTest;

#define AT(name) #name, form->name

TEST_F(MainFormTest, ConstructionPlacesAndHidesComponentsAsDesigned) {
    const vwtest::Place places[] = {
        {AT(imgBG), 0, 0, 656, 457, true},  // wider than the 636-pixel window
        {AT(Image2), 3, 3, 90, 37, true},
        {AT(labTitle), 99, 16, -1, -1, true},
        {AT(labTitleDescr1), 14, 64, 609, 33, true},
        {AT(labTitleDescr2), 14, 103, 609, 33, true},
        {AT(labStep1), 14, 176, -1, -1, true},
        {AT(labStep2), 14, 225, -1, -1, true},
        {AT(labStep3), 15, 271, -1, -1, true},
        {AT(labStep4), 14, 321, -1, -1, true},
        {AT(labStep1_status), 388, 174, 118, 16, false},
        {AT(imgBtnExit_n), 476, 407, 119, 30, true},  // from the background's 656 x 457
        {AT(imgBtnExit_o), 476, 407, 119, 30, false},
        {AT(imgStep2_btn_o), 387, 218, 119, 30, false},
        {AT(imgStep2_btn_n), 387, 218, 119, 30, false},
        {AT(labStep2_status), 387, 218, 119, 29, false},
        {AT(imgStep3_btn_o), 387, 270, 119, 30, false},
        {AT(imgStep3_btn_n), 387, 270, 119, 30, false},
        {AT(labStep3_status), 391, 269, 111, 28, false},
        {AT(imgStep3_1_btn_o), 511, 270, 119, 30, false},
        {AT(imgStep3_1_btn_n), 511, 270, 119, 30, false},
        {AT(labStep3_1_status), 515, 269, 111, 28, false},
        {AT(imgStep4_btn_o), 387, 320, 119, 30, false},
        {AT(imgStep4_btn_n), 387, 320, 119, 30, false},
        {AT(labStep4_status), 391, 319, 111, 28, false},
        {AT(imgStep4_1_btn_o), 511, 320, 119, 30, false},
        {AT(imgStep4_1_btn_n), 511, 320, 119, 30, false},
        {AT(labStep4_1_status), 515, 319, 111, 28, false},
        {AT(Label4), 15, 290, -1, -1, true},
        {AT(Label5), 15, 337, -1, -1, true},
        {AT(imgBtnExit_x), 476, 407, 119, 30, false},
        {AT(labExit), 476, 407, 114, 26, true},
        {AT(labMemo1), 15, 369, 608, 26, true},
    };
    vwtest::ExpectPlaces(places);

    // Exit looks enabled.
    EXPECT_EQ(form->labExit->FontColor(), ui::clLightGrey);

    // Texts: colour and character height; the buttons' texts centred both ways,
    // step 1's status (which has no button) across only.
    const struct {
        const char* name;
        const ui::Label* label;
        COLORREF color;
        int height;
        bool centredAcross, centredDown, wraps;
    } looks[] = {
        {AT(labTitle), ui::clLightGrey, 15, false, false, false},
        {AT(labTitleDescr1), ui::clLightGrey, 13, false, false, true},
        {AT(labTitleDescr2), ui::clLightGrey, 13, false, false, true},
        {AT(labStep1), ui::clLightGrey, 11, false, false, false},
        {AT(labStep2), ui::clLightGrey, 11, false, false, false},
        {AT(labStep3), ui::clLightGrey, 11, false, false, false},
        {AT(labStep4), ui::clLightGrey, 11, false, false, false},
        {AT(labStep1_status), ui::clLightBlue, 11, true, false, false},
        {AT(labStep2_status), ui::clLightBlue, 11, true, true, false},
        {AT(labStep3_status), ui::clLightBlue, 11, true, true, true},
        {AT(labStep3_1_status), ui::clLightBlue, 11, true, true, true},
        {AT(labStep4_status), ui::clLightBlue, 11, true, true, true},
        {AT(labStep4_1_status), ui::clLightBlue, 11, true, true, true},
        {AT(Label4), ui::clLightGrey, 11, false, false, false},
        {AT(Label5), ui::clLightGrey, 11, false, false, false},
        {AT(labExit), ui::clLightGrey, 11, true, true, false},
        {AT(labMemo1), ui::clLightGrey, 11, false, false, true},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.label->FontColor(), l.color);
        EXPECT_EQ(l.label->Style().fontHeight, l.height);
        EXPECT_EQ(l.label->Style().align == ui::Align::Center, l.centredAcross);
        EXPECT_EQ(l.label->Style().centerVertically, l.centredDown);
        EXPECT_EQ(l.label->Style().wordWrap, l.wraps);
    }

    // The diagnostic controls are windows of their own, hidden as shipped.
    const struct {
        const char* name;
        HWND hwnd;
        RECT place;
    } diagnostics[] = {
        {"Button1", form->Button1->Handle(), {553, 424, 553 + 75, 424 + 25}},
        {"ListBox1", form->ListBox1->Handle(), {8, 392, 8 + 539, 392 + 57}},
        {"Button2", form->Button2->Handle(), {553, 365, 553 + 75, 365 + 25}},
        {"Button3", form->Button3->Handle(), {553, 393, 553 + 75, 393 + 25}},
    };
    for (const auto& d : diagnostics) {
        SCOPED_TRACE(d.name);
        RECT r{};
        ::GetWindowRect(d.hwnd, &r);
        ::MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(::EqualRect(&r, &d.place));
        EXPECT_FALSE(::GetWindowLongW(d.hwnd, GWL_STYLE) & WS_VISIBLE);
    }
    EXPECT_FALSE(form->Button1->Visible());
    EXPECT_FALSE(form->ListBox1->Visible());

    EXPECT_EQ(form->Timer1->Interval(), 1000u);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer2->Interval(), 2000u);
    EXPECT_FALSE(form->Timer2->Enabled());
}

TEST_F(MainFormTest, WindowIsABorderlessCentredPopupWithItsOwnTaskbarButton) {
    HWND hwnd = form->Handle();
    RECT client{}, window{};
    ::GetClientRect(hwnd, &client);
    ::GetWindowRect(hwnd, &window);
    EXPECT_EQ(client.right, 636);
    EXPECT_EQ(client.bottom, 457);
    EXPECT_EQ(window.right - window.left, 636);  // no frame around the client area
    EXPECT_EQ(window.bottom - window.top, 457);

    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style &
                 (WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    const LONG exStyle = ::GetWindowLongW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
    EXPECT_FALSE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_EQ(::GetWindow(hwnd, GW_OWNER), nullptr);

    wchar_t title[64] = {};
    ::GetWindowTextW(hwnd, title, 64);
    EXPECT_STREQ(title, L"VanticWizard");

    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR(window.left - work.left, work.right - window.right, 1);
    EXPECT_NEAR(window.top - work.top, work.bottom - window.bottom, 1);
}

TEST_F(MainFormTest, CaptionsAreTheLanguageLibrarysTexts) {
    const struct {
        const char* name;
        const ui::Label* label;
        const wchar_t* source;
    } captions[] = {
        {AT(labTitle), L"Vanticore Tandro Zeta Wizard"},
        {AT(labTitleDescr1),
         L"Please follow the instructions to install Vanticore Tandro Zeta for enhanced graphical experience."},
        {AT(labTitleDescr2), L"The installation buttons are shown only when your system requires these items."},
        {AT(labStep1), L"Step 1. Check if graphics card driver is installed."},
        {AT(labStep2), L"Step 2. Enable iGPU function."},
        {AT(labStep2_status), L"Enable"},
        {AT(labStep3), L"Step 3. Install Intel Graphics Accelerator Driver."},
        {AT(Label4), L"* Reboot your computer."},
        {AT(labStep4), L"Step 4. Install Vanticore Tandro Zeta driver."},
        {AT(Label5), L"* Reboot your computer."},
        {AT(labStep3_status), L"Install from Kestova DVD"},
        {AT(labStep3_1_status), L"Download from Kestova official site"},
        {AT(labStep4_status), L"Install from Kestova DVD"},
        {AT(labStep4_1_status), L"Download from Kestova official site"},
        {AT(labExit), L"Exit"},
        {AT(labMemo1), L"Memo1"},  // a key: the note comes from the library, not the layout
    };
    for (const auto& c : captions) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label->Caption(), LibraryText(c.source));
    }
    EXPECT_EQ(form->labMemo1->Caption().find(L"Memo1"), std::wstring::npos);
    EXPECT_EQ(form->labStep1_status->Caption(), L"OK");  // the layout's text until step 1 is shown
}

#undef AT

// Visibility of a button's controls as a string of 0/1.
template <typename Controls>
std::string VisibilityOf(const Controls& controls) {
    std::string s;
    for (const ui::Control* c : controls) s += c->Visible() ? '1' : '0';
    return s;
}
std::string VisibilityOf(std::initializer_list<const ui::Control*> controls) {
    return VisibilityOf<std::initializer_list<const ui::Control*>>(controls);
}

TEST_F(MainFormTest, ShowAndEnableOperationsSetTheButtonsControls) {
    Tfrm_Main& f = *form;
    const std::vector<ui::Control*> step2{f.imgStep2_btn_n, f.imgStep2_btn_o, f.labStep2_status};
    const std::vector<ui::Control*> step3{f.imgStep3_btn_n,   f.imgStep3_btn_o,   f.labStep3_status,
                                          f.imgStep3_1_btn_n, f.imgStep3_1_btn_o, f.labStep3_1_status};
    const std::vector<ui::Control*> step4{f.imgStep4_btn_n,   f.imgStep4_btn_o,   f.labStep4_status,
                                          f.imgStep4_1_btn_n, f.imgStep4_1_btn_o, f.labStep4_1_status};
    const std::vector<ui::Control*> exit{f.imgBtnExit_n, f.imgBtnExit_o, f.imgBtnExit_x};
    const struct {
        const char* name;
        std::function<void()> apply;
        const std::vector<ui::Control*>& controls;
        const char* expected;  // normal, hover, label[, download normal, hover, label]
    } cases[] = {
        {"step 2 hidden", [&] { f.ShowStep2Button(false, false); }, step2, "000"},
        {"step 2 plain status", [&] { f.ShowStep2Button(false, true); }, step2, "001"},
        {"step 2 button", [&] { f.ShowStep2Button(true, true); }, step2, "101"},
        {"step 3 hidden", [&] { f.ShowStep3Buttons(false, false); }, step3, "000000"},
        {"step 3 plain status", [&] { f.ShowStep3Buttons(false, true); }, step3, "001000"},
        {"step 3 buttons", [&] { f.ShowStep3Buttons(true, true); }, step3, "101101"},
        {"step 3 buttons, no status", [&] { f.ShowStep3Buttons(true, false); }, step3, "100101"},
        {"step 4 hidden", [&] { f.ShowStep4Buttons(false, false); }, step4, "000000"},
        {"step 4 plain status", [&] { f.ShowStep4Buttons(false, true); }, step4, "001000"},
        {"step 4 buttons", [&] { f.ShowStep4Buttons(true, true); }, step4, "101101"},
        {"step 4 buttons, no status", [&] { f.ShowStep4Buttons(true, false); }, step4, "100101"},
        {"exit enabled", [&] { f.EnableExitButton(true); }, exit, "100"},
        {"exit disabled", [&] { f.EnableExitButton(false); }, exit, "001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool before : {false, true}) {  // the same result from any earlier state
            for (ui::Control* control : c.controls) control->SetVisible(before);
            c.apply();
            EXPECT_EQ(VisibilityOf(c.controls), c.expected) << "from all " << (before ? "shown" : "hidden");
        }
    }
    // Disabled only changes the look: the label stays there for the click.
    f.EnableExitButton(false);
    EXPECT_EQ(f.labExit->FontColor(), ui::clMediumGray);
    EXPECT_TRUE(f.labExit->Visible());
    f.EnableExitButton(true);
    EXPECT_EQ(f.labExit->FontColor(), ui::clLightGrey);
    EXPECT_TRUE(f.labExit->Visible());
}

TEST_F(MainFormTest, ButtonLabelsTakeTheHoverLookOnlyWhereTheyShouldReact) {
    Tfrm_Main& f = *form;
    const POINT bare{630, 150};  // background only
    const struct {
        const char* name;
        std::function<void()> setup;
        ui::Label* label;
        ui::Picture* normal;
        ui::Picture* hover;
        bool reacts;
    } cases[] = {
        {"exit enabled", [] {}, f.labExit, f.imgBtnExit_n, f.imgBtnExit_o, true},
        {"exit disabled", [&] { f.EnableExitButton(false); }, f.labExit, f.imgBtnExit_n, f.imgBtnExit_o, false},
        {"step 2 button", [&] { f.ShowStep2Button(true, true); }, f.labStep2_status, f.imgStep2_btn_n, f.imgStep2_btn_o,
         true},
        {"step 2 plain status", [&] { f.ShowStep2Button(false, true); }, f.labStep2_status, f.imgStep2_btn_n,
         f.imgStep2_btn_o, false},
        {"step 3 install", [&] { f.ShowStep3Buttons(true, true); }, f.labStep3_status, f.imgStep3_btn_n,
         f.imgStep3_btn_o, true},
        {"step 3 plain status", [&] { f.ShowStep3Buttons(false, true); }, f.labStep3_status, f.imgStep3_btn_n,
         f.imgStep3_btn_o, false},
        {"step 3 download", [&] { f.ShowStep3Buttons(true, true); }, f.labStep3_1_status, f.imgStep3_1_btn_n,
         f.imgStep3_1_btn_o, true},
        {"step 3 download, status hidden", [&] { f.ShowStep3Buttons(true, false); }, f.labStep3_1_status,
         f.imgStep3_1_btn_n, f.imgStep3_1_btn_o, true},
        {"step 4 install", [&] { f.ShowStep4Buttons(true, true); }, f.labStep4_status, f.imgStep4_btn_n,
         f.imgStep4_btn_o, true},
        {"step 4 plain status", [&] { f.ShowStep4Buttons(false, true); }, f.labStep4_status, f.imgStep4_btn_n,
         f.imgStep4_btn_o, false},
        {"step 4 download", [&] { f.ShowStep4Buttons(true, true); }, f.labStep4_1_status, f.imgStep4_1_btn_n,
         f.imgStep4_1_btn_o, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.ShowStep2Button(false, false);
        f.ShowStep3Buttons(false, false);
        f.ShowStep4Buttons(false, false);
        f.EnableExitButton(true);
        c.setup();
        const RECT home = c.label->BoundsRect();
        const std::string look = VisibilityOf({c.normal, c.hover});
        const COLORREF color = c.label->FontColor();
        for (bool leaveByMessage : {false, true}) {
            SCOPED_TRACE(leaveByMessage ? "pointer leaves the window" : "pointer moves to the background");
            MoveTo(f, CentreOf(c.label));
            EXPECT_EQ(f.HoverControl(), c.label);
            if (c.reacts) {
                EXPECT_EQ(VisibilityOf({c.normal, c.hover}), "01");
                EXPECT_EQ(c.label->Left(), home.left + 1);
                EXPECT_EQ(c.label->Top(), home.top + 1);
            } else {
                EXPECT_EQ(VisibilityOf({c.normal, c.hover}), look);
                EXPECT_EQ(c.label->Left(), home.left);
                EXPECT_EQ(c.label->Top(), home.top);
            }
            MoveTo(f, CentreOf(c.label));  // moving within the label changes nothing
            EXPECT_EQ(c.label->Left(), home.left + (c.reacts ? 1 : 0));
            EXPECT_EQ(c.label->FontColor(), color);

            if (leaveByMessage)
                PointerLeaves(f);
            else
                MoveTo(f, bare);
            EXPECT_NE(f.HoverControl(), c.label);
            EXPECT_EQ(VisibilityOf({c.normal, c.hover}), c.reacts ? "10" : look);
            const RECT now = c.label->BoundsRect();
            EXPECT_TRUE(::EqualRect(&now, &home));
            EXPECT_EQ(c.label->FontColor(), color);
        }
    }
    // Exit disabled keeps its disabled picture under the pointer.
    f.EnableExitButton(false);
    MoveTo(f, CentreOf(f.labExit));
    EXPECT_TRUE(f.imgBtnExit_x->Visible());
    EXPECT_EQ(f.labExit->FontColor(), ui::clMediumGray);
    PointerLeaves(f);
}

// Presses on the main window and on the dialog: only the left button on bare
// background sends the caption-drag message, with the capture given up first.
TEST_F(MainFormTest, OnlyALeftPressOnBareBackgroundDragsAWindow) {
    dialog->labDescription->SetCaption(L"first line");
    dialog->labDescription1->SetCaption(L"second line");
    dialog->labDescription1->Show();
    const struct {
        const char* name;
        ui::Form& window;
        POINT at;
        UINT down, up;
        bool drags;
    } cases[] = {
        {"main: left on background", *form, {630, 150}, WM_LBUTTONDOWN, WM_LBUTTONUP, true},
        {"main: left on background under the exit row", *form, {300, 440}, WM_LBUTTONDOWN, WM_LBUTTONUP, true},
        {"main: right on background", *form, {630, 150}, WM_RBUTTONDOWN, WM_RBUTTONUP, false},
        {"main: middle on background", *form, {630, 150}, WM_MBUTTONDOWN, WM_MBUTTONUP, false},
        {"main: left on the logo", *form, CentreOf(form->Image2), WM_LBUTTONDOWN, WM_LBUTTONUP, false},
        {"main: left on the title", *form, CentreOf(form->labTitle), WM_LBUTTONDOWN, WM_LBUTTONUP, false},
        {"main: left on a step text", *form, CentreOf(form->labStep1), WM_LBUTTONDOWN, WM_LBUTTONUP, false},
        {"main: left on the note", *form, CentreOf(form->labMemo1), WM_LBUTTONDOWN, WM_LBUTTONUP, false},
        {"dialog: left on background", *dialog, {485, 100}, WM_LBUTTONDOWN, WM_LBUTTONUP, true},
        {"dialog: right on background", *dialog, {485, 100}, WM_RBUTTONDOWN, WM_RBUTTONUP, false},
        {"dialog: middle on background", *dialog, {485, 100}, WM_MBUTTONDOWN, WM_MBUTTONUP, false},
        {"dialog: left on the title", *dialog, CentreOf(dialog->labTitle), WM_LBUTTONDOWN, WM_LBUTTONUP, false},
        {"dialog: left on the first line", *dialog, CentreOf(dialog->labDescription), WM_LBUTTONDOWN, WM_LBUTTONUP,
         false},
        {"dialog: left on the second line", *dialog, CentreOf(dialog->labDescription1), WM_LBUTTONDOWN, WM_LBUTTONUP,
         false},
        {"dialog: left on the logo", *dialog, CentreOf(dialog->Image1), WM_LBUTTONDOWN, WM_LBUTTONUP, false},
    };
    ::ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);  // shown without the show event
    ::ShowWindow(dialog->Handle(), SW_SHOWNOACTIVATE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragRecorder recorder(c.window.Handle());
        Press(c.window, c.down, c.at);
        Release(c.window, c.up, c.at);
        if (c.drags) {
            ASSERT_EQ(DragRecorder::hits.size(), 1u);
            EXPECT_EQ(DragRecorder::hits[0].hitTest, static_cast<WPARAM>(HTCAPTION));
            EXPECT_EQ(DragRecorder::hits[0].coords, 0);
            EXPECT_FALSE(DragRecorder::hits[0].captured);
        } else {
            EXPECT_TRUE(DragRecorder::hits.empty());
        }
    }
    ::ShowWindow(dialog->Handle(), SW_HIDE);
}

}  // namespace
