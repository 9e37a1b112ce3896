// The message dialog: its creation, the lines it shows, its modal results and
// the hover look of its buttons.
#include "places.h"
#include "window_fixture.h"

namespace {

using WarningDlgTest = WindowTest;

#define AT(name) #name, dialog->name

TEST_F(WarningDlgTest, CreationPlacesButtonsFromTheBackgroundAndTranslatesCaptions) {
    const vwtest::Place places[] = {
        {AT(imgBG), 0, 0, 496, 201, true},
        {AT(imgBtnCancel_o), 358, 161, 119, 30, false},
        {AT(imgBtnCancel_n), 358, 161, 119, 30, true},
        {AT(labCancel), 358, 161, 114, 26, true},
        {AT(imgBtnOK_o), 230, 161, 119, 30, false},
        {AT(imgBtnOK_n), 230, 161, 119, 30, true},
        {AT(labOK), 230, 161, 114, 26, true},
        {AT(labDescription), 17, 51, 460, 34, true},
        {AT(labDescription1), 17, 91, 460, 34, true},
        {AT(Image1), 2, -2, 90, 37, true},
        {AT(labTitle), 98, 10, -1, -1, true},
    };
    vwtest::ExpectPlaces(places);
    EXPECT_EQ(dialog->labTitle->Style().fontHeight, 15);
    EXPECT_TRUE(dialog->labDescription->Style().wordWrap);
    for (const ui::Label* l : {dialog->labOK, dialog->labCancel}) {
        EXPECT_EQ(l->Style().align, ui::Align::Center);
        EXPECT_TRUE(l->Style().centerVertically);
        EXPECT_EQ(l->FontColor(), ui::clLightGrey);
    }

    EXPECT_EQ(dialog->labTitle->Caption(), LibraryText(L"Vanticore Tandro Zeta Wizard"));
    EXPECT_EQ(dialog->labOK->Caption(), LibraryText(L"OK-btn"));
    EXPECT_EQ(dialog->labCancel->Caption(), LibraryText(L"Cancel"));

    HWND hwnd = dialog->Handle();
    RECT client{};
    ::GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 496);
    EXPECT_EQ(client.bottom, 201);
    EXPECT_FALSE(::GetWindowLongW(hwnd, GWL_STYLE) & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_SYSMENU));
    EXPECT_FALSE(::GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(::GetWindow(hwnd, GW_OWNER), form->Handle());
    EXPECT_FALSE(dialog->Visible());
}

#undef AT

TEST_F(WarningDlgTest, EachShowTranslatesItsLinesAndHidesAnUnusedSecondLine) {
    ::ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);  // shown without the show event
    const struct {
        int index1, index2;
        int expectFirst;  // the message the first line shows
    } shows[] = {
        {2, 3, 2},   {4, -1, 4},  // new first line; the second hidden again
        {-1, -1, 4},              // no first index: the line stays as it was
        {6, -1, 6},  {1, 5, 1},
    };
    for (const auto& s : shows) {
        SCOPED_TRACE(testing::Message() << "indices " << s.index1 << ", " << s.index2);
        g_nMsgIndex1 = s.index1;
        g_nMsgIndex2 = s.index2;
        dialog->ShowBtnCancel(true);
        dialog->ShowBtnOK(true);
        const int result = ShowDialog([&] {
            EXPECT_TRUE(dialog->Visible());
            EXPECT_FALSE(::IsWindowEnabled(form->Handle()));
            RECT d{}, m{};
            ::GetWindowRect(dialog->Handle(), &d);
            ::GetWindowRect(form->Handle(), &m);
            EXPECT_NEAR(d.left - m.left, m.right - d.right, 1);  // centred over the wizard
            EXPECT_NEAR(d.top - m.top, m.bottom - d.bottom, 1);

            EXPECT_EQ(dialog->labDescription->Caption(), LibraryText(MessageTable[s.expectFirst]));
            EXPECT_TRUE(dialog->labDescription->Visible());
            EXPECT_EQ(dialog->labDescription1->Visible(), s.index2 >= 0);
            if (s.index2 >= 0) {
                EXPECT_EQ(dialog->labDescription1->Caption(), LibraryText(MessageTable[s.index2]));
            }
            Click(*dialog, dialog->labOK);
        });
        EXPECT_EQ(result, ui::mrOk);
        EXPECT_FALSE(dialog->Visible());
        EXPECT_TRUE(::IsWindowEnabled(form->Handle()));
    }
}

TEST_F(WarningDlgTest, ModalResultComesFromTheClickedLabelOrIsCancel) {
    ::ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    TfrmWarning& d = *dialog;
    auto stillOpen = [&] { EXPECT_EQ(d.ModalResult(), ui::mrNone); };
    const struct {
        const char* name;
        bool cancelShown;
        std::function<void()> during;
        int expected;
    } cases[] = {
        {"click OK", true, [&] { Click(d, d.labOK); }, ui::mrOk},
        {"click Cancel", true, [&] { Click(d, d.labCancel); }, ui::mrCancel},
        {"close command", true, [&] { ::SendMessageW(d.Handle(), WM_CLOSE, 0, 0); }, ui::mrCancel},
        {"close command with Cancel hidden", false, [&] { ::SendMessageW(d.Handle(), WM_CLOSE, 0, 0); }, ui::mrCancel},
        {"press on OK, release on Cancel: no click", true,
         [&] {
             Press(d, WM_LBUTTONDOWN, CentreOf(d.labOK));
             MoveTo(d, CentreOf(d.labCancel));
             Release(d, WM_LBUTTONUP, CentreOf(d.labCancel));
             stillOpen();
             Click(d, d.labOK);
         },
         ui::mrOk},
        {"press on Cancel, release on OK: no click", true,
         [&] {
             Press(d, WM_LBUTTONDOWN, CentreOf(d.labCancel));
             Release(d, WM_LBUTTONUP, CentreOf(d.labOK));
             stillOpen();
             Click(d, d.labOK);
         },
         ui::mrOk},
        {"right press on OK, left release on OK: no click", true,
         [&] {
             Press(d, WM_RBUTTONDOWN, CentreOf(d.labOK));
             Release(d, WM_LBUTTONUP, CentreOf(d.labOK));
             Release(d, WM_RBUTTONUP, CentreOf(d.labOK));
             stillOpen();
             Click(d, d.labCancel);
         },
         ui::mrCancel},
        {"Enter presses OK, which has the focus at show", true, [&] { Key(d, VK_RETURN); }, ui::mrOk},
        {"Escape is Cancel", true, [&] { Key(d, VK_ESCAPE); }, ui::mrCancel},
        {"Escape does nothing with Cancel hidden", false,
         [&] {
             Key(d, VK_ESCAPE);
             stillOpen();
             Key(d, VK_SPACE);
         },
         ui::mrOk},
        {"Tab moves to Cancel and Space presses it", true,
         [&] {
             Key(d, VK_TAB);
             EXPECT_EQ(d.FocusedButton(), d.btnCancel);
             Key(d, VK_SPACE);
         },
         ui::mrCancel},
        {"Alt+F4 is Cancel", false, [&] { ::SendMessageW(d.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }, ui::mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_nMsgIndex1 = 0;
        g_nMsgIndex2 = -1;
        d.ShowBtnCancel(c.cancelShown);
        d.ShowBtnOK(true);
        EXPECT_EQ(ShowDialog(c.during), c.expected);
        // The pointer hovered a button when the show ended: its look is undone.
        EXPECT_EQ(d.labOK->Left(), 230);
        EXPECT_EQ(d.labOK->Top(), 161);
        EXPECT_EQ(d.labCancel->Left(), 358);
        EXPECT_EQ(d.labCancel->Top(), 161);
        EXPECT_TRUE(d.imgBtnOK_n->Visible());
    }
}

// A timer's question that arrives while the dialog is open is asked on top of
// the open one. Neither is answered for the user: each gets the answer the user
// gave to it, and the first is asked again, as it was, once the second is answered.
TEST_F(WarningDlgTest, ASecondShowWhileOpenIsAskedOnTopAndAnswersNeitherForTheUser) {
    ::ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    TfrmWarning& d = *dialog;
    int second = -1;
    g_nMsgIndex1 = 4;
    g_nMsgIndex2 = -1;
    d.ShowBtnCancel(false);
    d.ShowBtnOK(true);
    const int first = ShowDialog([&] {
        g_nMsgIndex1 = 5;
        g_nMsgIndex2 = 3;
        d.ShowBtnCancel(true);
        d.ShowBtnOK(true);
        second = ShowDialog([&] {
            EXPECT_TRUE(d.Visible());
            EXPECT_EQ(d.labDescription->Caption(), LibraryText(MessageTable[5]));
            EXPECT_EQ(d.labDescription1->Caption(), LibraryText(MessageTable[3]));
            EXPECT_TRUE(d.labDescription1->Visible());
            EXPECT_TRUE(d.labCancel->Visible());
            Click(d, d.labCancel);
        });
        // The first question is still open and looks as it did.
        const DWORD until = ::GetTickCount() + 800;
        while (static_cast<LONG>(until - ::GetTickCount()) > 0) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            ::Sleep(10);
        }
        EXPECT_EQ(d.ModalResult(), ui::mrNone) << "the first question was answered without the user";
        EXPECT_TRUE(d.Visible());
        EXPECT_FALSE(::IsWindowEnabled(form->Handle()));
        EXPECT_EQ(d.labDescription->Caption(), LibraryText(MessageTable[4]));
        EXPECT_FALSE(d.labDescription1->Visible());
        EXPECT_FALSE(d.labCancel->Visible());
        EXPECT_FALSE(d.imgBtnCancel_n->Visible());
        EXPECT_TRUE(d.labOK->Visible());
        EXPECT_EQ(d.labOK->Left(), 230);
        Click(d, d.labOK);
    });
    EXPECT_EQ(second, ui::mrCancel);
    EXPECT_EQ(first, ui::mrOk);
    EXPECT_FALSE(d.Visible());
    EXPECT_TRUE(::IsWindowEnabled(form->Handle()));
}

TEST_F(WarningDlgTest, ButtonHoverLookIsUndoneOnLeaving) {
    TfrmWarning& d = *dialog;
    const POINT bare{485, 100};
    d.ShowBtnCancel(true);
    d.ShowBtnOK(true);
    const struct {
        const char* name;
        ui::Label* label;
        ui::Picture* normal;
        ui::Picture* hover;
        POINT home;
    } buttons[] = {
        {"OK", d.labOK, d.imgBtnOK_n, d.imgBtnOK_o, {230, 161}},
        {"Cancel", d.labCancel, d.imgBtnCancel_n, d.imgBtnCancel_o, {358, 161}},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        for (int pair = 0; pair < 3; ++pair) {
            MoveTo(d, CentreOf(b.label));
            EXPECT_FALSE(b.normal->Visible());
            EXPECT_TRUE(b.hover->Visible());
            EXPECT_EQ(b.label->Left(), b.home.x + 1);
            EXPECT_EQ(b.label->Top(), b.home.y + 1);
            if (pair % 2)
                PointerLeaves(d);
            else
                MoveTo(d, bare);
            EXPECT_TRUE(b.normal->Visible());
            EXPECT_FALSE(b.hover->Visible());
            EXPECT_EQ(b.label->Left(), b.home.x);
            EXPECT_EQ(b.label->Top(), b.home.y);
        }
    }
    // Straight from one button onto the other.
    MoveTo(d, CentreOf(d.labOK));
    MoveTo(d, CentreOf(d.labCancel));
    EXPECT_EQ(d.labOK->Left(), 230);
    EXPECT_TRUE(d.imgBtnOK_n->Visible());
    EXPECT_EQ(d.labCancel->Left(), 359);
    PointerLeaves(d);
    EXPECT_EQ(d.labCancel->Left(), 358);

    // Cancel hidden while the pointer is on it: leaving does not bring its picture back.
    MoveTo(d, CentreOf(d.labCancel));
    d.ShowBtnCancel(false);
    PointerLeaves(d);
    EXPECT_FALSE(d.imgBtnCancel_n->Visible());
    EXPECT_FALSE(d.imgBtnCancel_o->Visible());
    // A hidden Cancel is not there for the pointer.
    MoveTo(d, POINT{400, 175});
    EXPECT_EQ(d.HoverControl(), d.imgBG);
}

}  // namespace
