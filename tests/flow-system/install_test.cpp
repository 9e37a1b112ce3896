// The two installations from a support disc, on the real window: the setups are
// the disc stand-ins, started from a Wine-mapped CD-ROM drive. Step 3, step 4 and
// their clicks.
#include "install_fixture.h"

namespace {

TEST_F(Install, Step3RunsItsSetupWithTheWindowAliveThenGoesStraightOnToStep4) {
    Disc disc(true, true, 2);
    frm_Main->ShowStep3Buttons(true, true);
    g_clickDuringWait = true;
    Click(frm_Main->Handle(), frm_Main->labStep3_status);  // returns when the setup has ended

    // While it ran: "Installing" as a plain status, Exit greyed, the window alive.
    bool installing = false;
    for (const Sample& s : g_samples)
        if (s.step3 == TranslateText(L"Installing")) {
            installing = true;
            EXPECT_TRUE(s.exitGreyed);
            EXPECT_FALSE(s.step3Pictures);
            EXPECT_TRUE(s.visible);
        }
    EXPECT_TRUE(installing) << "the window was not serviced during the setup";
    EXPECT_FALSE(g_clickDuringWait);  // the refused clicks were made
    const auto vga = disc.Starts(L"VGA");
    ASSERT_EQ(1u, vga.size());
    EXPECT_EQ(L"-s\t" + disc.Root() + L"\tshow=0", vga[0]);

    // Then "OK", Exit back, and step 4 under way without a click.
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep3_status->Caption());
    EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_TRUE(frm_Main->Timer2->Enabled());
    ASSERT_TRUE(WaitForDialog(15000));
    EXPECT_EQ(TranslateText(MessageTable[5]) + L" [OK, Cancel]", g_dialogs[0]);
    const auto hybrid = disc.Starts(L"Driver");
    ASSERT_EQ(1u, hybrid.size());
    EXPECT_EQ(L"\t" + disc.Root() + L"\tshow=0", hybrid[0]);
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep4_status->Caption());
    EXPECT_TRUE(g_bRebootPending);  // declined
    EXPECT_TRUE(g_restarts.empty());
}

TEST_F(Install, Step3WithoutTheStep4SetupOnTheDiscStillReadsOkThenAsksForTheDisc) {
    Disc disc(true, false, 1);
    frm_Main->ShowStep3Buttons(true, true);
    Click(frm_Main->Handle(), frm_Main->labStep3_status);

    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep3_status->Caption());
    EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    ASSERT_EQ(1u, g_dialogs.size());  // shown during the click, answered by the watch
    EXPECT_EQ(TranslateText(MessageTable[4]) + L" [OK, Cancel]", g_dialogs[0]);
    EXPECT_FALSE(frm_Main->Timer2->Enabled());
    EXPECT_TRUE(disc.Starts(L"Driver").empty());
    // Step 4 was never evaluated in this run: its row stays hidden.
    EXPECT_FALSE(frm_Main->labStep4_status->Visible());
    EXPECT_FALSE(frm_Main->labStep4_1_status->Visible());
    EXPECT_FALSE(frm_Main->imgStep4_btn_n->Visible());
    EXPECT_FALSE(frm_Main->imgStep4_1_btn_n->Visible());
}

TEST_F(Install, Step4SetupThatCannotStartOrInstallsNothingGivesTheButtonsBackWithoutAPrompt) {
    g_createProcess = reinterpret_cast<CreateProcessWFn>(
        vwtest::ReplaceImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&EjectThenCreateProcess)));
    ASSERT_NE(nullptr, g_createProcess);
    for (bool starts : {false, true}) {
        SCOPED_TRACE(starts ? "ends without installing" : "cannot start: the disc was taken out after the search");
        g_dialogs.clear();
        g_bStep4UiLocked = 0;
        Disc disc(false, true, 1);
        if (starts)
            disc.DriverInstallsNothing();
        else
            g_ejectAtStart = &disc;
        frm_Main->ShowStep4Buttons(true, true);
        Click(frm_Main->Handle(), frm_Main->labStep4_status);
        vwtest::PumpUntil([] { return !frm_Main->Timer2->Enabled(); }, 10000);
        g_ejectAtStart = nullptr;

        EXPECT_FALSE(frm_Main->Timer2->Enabled());
        EXPECT_EQ(0, g_bStep4Running);
        EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());  // Exit usable again
        EXPECT_TRUE(frm_Main->labStep4_status->Visible());
        EXPECT_TRUE(frm_Main->imgStep4_btn_n->Visible());  // offered again
        EXPECT_EQ(TranslateText(L"Install from Kestova DVD"), frm_Main->labStep4_status->Caption());
        EXPECT_TRUE(g_dialogs.empty()) << "no restart prompt without the driver";
        EXPECT_EQ(starts ? 1u : 0u, disc.Starts(L"Driver").size());
        EXPECT_TRUE(g_restarts.empty());
    }
    vwtest::ReplaceImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(g_createProcess));
}

TEST_F(Install, ClosingTheWindowDuringTheStep3SetupEndsTheWaitAtOnceWithoutStep4) {
    Disc disc(true, true, 6);
    frm_Main->ShowStep3Buttons(true, true);
    // Hidden and without a mouse over it: neither the display nor mouse tracking
    // sends anything that could wake the wait once the close has been seen.
    ::ShowWindow(frm_Main->Handle(), SW_HIDE);
    vwtest::PumpFor(200);
    g_closeDuringWait = true;
    const DWORD started = ::GetTickCount();
    frm_Main->labStep3_statusClick();
    const DWORD waited = ::GetTickCount() - started;

    EXPECT_FALSE(g_closeDuringWait);  // the close was posted while "Installing"
    EXPECT_LT(waited, 4000u) << "the wait outlasted the close until the setup ended";
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // handed on to the loop
    EXPECT_FALSE(frm_Main->Timer2->Enabled());
    EXPECT_TRUE(disc.Starts(L"Driver").empty());

    // The setup goes on by itself and ends on its own.
    vwtest::WaitForLines(disc.Log(), 2, 10000);
    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
    EXPECT_TRUE(disc.Starts(L"Driver").empty());
}

TEST_F(Install, SecondStep4ClickWithinTwoSecondsStartsNoSecondSetup) {
    Disc disc(false, true, 4);
    frm_Main->ShowStep4Buttons(true, true);
    Click(frm_Main->Handle(), frm_Main->labStep4_status);
    vwtest::PumpFor(600);
    EXPECT_TRUE(frm_Main->labStep4_status->Visible());  // nothing changes before the first tick
    Click(frm_Main->Handle(), frm_Main->labStep4_status);
    EXPECT_TRUE(frm_Main->Timer2->Enabled());
    vwtest::PumpFor(2200);
    // The installing look: the row hidden and Exit greyed, once.
    EXPECT_EQ(1, g_bStep4UiLocked);
    EXPECT_TRUE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_FALSE(frm_Main->labStep4_status->Visible());
    EXPECT_EQ(1u, disc.Starts(L"Driver").size());

    g_answer = ui::mrOk;
    ASSERT_TRUE(WaitForDialog(15000));
    EXPECT_EQ(1u, disc.Starts(L"Driver").size());
    ASSERT_EQ(1u, g_restarts.size());  // OK: restart, then the wizard closes
    EXPECT_EQ(static_cast<UINT>(EWX_REBOOT), g_restarts[0]);
    EXPECT_FALSE(frm_Main->Visible());
}

// A setup that is over before Timer2's first tick: the tick finds it ended and
// re-evaluates step 4 at once; the installing look never comes.
TEST_F(Install, Step4SetupEndingBeforeTheFirstTickNeverShowsTheInstallingLook) {
    Disc disc(false, true, 0);
    frm_Main->ShowStep4Buttons(true, true);
    const DWORD clicked = ::GetTickCount();
    Click(frm_Main->Handle(), frm_Main->labStep4_status);
    vwtest::PumpUntil([&] { return Has(disc.Events(), L"end\tDriver"); }, 10000);
    const DWORD ended = ::GetTickCount() - clicked;
    if (ended > 1500) GTEST_SKIP() << "the setup took " << ended << " ms to start and end: no room before the tick";
    ASSERT_TRUE(WaitForDialog(5000));

    EXPECT_EQ(0, g_bStep4UiLocked);
    for (const Sample& s : g_samples) EXPECT_FALSE(s.exitGreyed);
    EXPECT_FALSE(frm_Main->Timer2->Enabled());
    EXPECT_EQ(TranslateText(MessageTable[5]) + L" [OK, Cancel]", g_dialogs[0]);
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep4_status->Caption());
}

// Exit within the first 2 s, before the installing look greys it, ends the
// wizard; the setup goes on running on its own.
TEST_F(Install, ExitBeforeTheFirstStep4TickEndsTheWizardWhileTheSetupGoesOn) {
    Disc disc(false, true, 3);
    frm_Main->ShowStep4Buttons(true, true);
    Click(frm_Main->Handle(), frm_Main->labStep4_status);
    vwtest::PumpFor(300);
    ASSERT_FALSE(frm_Main->imgBtnExit_x->Visible());
    Click(frm_Main->Handle(), frm_Main->labExit);

    EXPECT_FALSE(frm_Main->Visible());
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // the loop ends
    ASSERT_EQ(1u, disc.Starts(L"Driver").size());
    EXPECT_FALSE(Has(disc.Events(), L"end\tDriver")) << "the setup was over before the Exit";
    vwtest::PumpUntil([&] { return Has(disc.Events(), L"end\tDriver"); }, 15000);
    EXPECT_TRUE(Has(disc.Events(), L"end\tDriver")) << "the setup did not run to its end";
    EXPECT_TRUE(g_restarts.empty());
}

}  // namespace
