// The step evaluation on the shown window, the step-2 action, Exit and the step-4 watch.
#include <gtest/gtest.h>

#include "Utility/Files.h"
#include "app/MainForm.h"
#include "app/WarningDlg.h"
#include "files.h"
#include "pump.h"
#include "system/ProtectedCopy.h"
#include "wizard.h"

using flow::Answer;
using flow::PcSetup;
using flow::Wizard;

namespace {

const std::wstring kRemove = L" -D -T:\"VanticWizard\"";

bool EndsWith(const std::wstring& s, const std::wstring& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Step 1..4 areas, as a person sees them.
struct Look {
    bool step1;
    bool step2Button, step2Status;
    bool step3Buttons, step3Status;
    bool step4Buttons, step4Status;
};

Look Seen() {
    Tfrm_Main& f = *frm_Main;
    return {f.labStep1_status->Visible(),
            f.imgStep2_btn_n->Visible(),
            f.labStep2_status->Visible(),
            f.imgStep3_btn_n->Visible() && f.imgStep3_1_btn_n->Visible() && f.labStep3_1_status->Visible(),
            f.labStep3_status->Visible(),
            f.imgStep4_btn_n->Visible() && f.imgStep4_1_btn_n->Visible() && f.labStep4_1_status->Visible(),
            f.labStep4_status->Visible()};
}

void ExpectLook(const Look& want) {
    const Look got = Seen();
    EXPECT_EQ(want.step1, got.step1);
    EXPECT_EQ(want.step2Button, got.step2Button);
    EXPECT_EQ(want.step2Status, got.step2Status);
    EXPECT_EQ(want.step3Buttons, got.step3Buttons);
    EXPECT_EQ(want.step3Status, got.step3Status);
    EXPECT_EQ(want.step4Buttons, got.step4Buttons);
    EXPECT_EQ(want.step4Status, got.step4Status);
}

struct StepRow {
    const char* name;
    PcSetup pc;
    Look look;
    const wchar_t* step1;  // status text of step 1
    COLORREF step1Color;
};

PcSetup Pc(bool card, bool cardWithoutDriver, bool onBoard, bool onBoardDriver, DWORD igpu, bool hybrid,
           const wchar_t* dir = L"C:\\Program Files\\Vanticore") {
    PcSetup pc;
    pc.card = card;
    pc.cardWithoutDriver = cardWithoutDriver;
    pc.onBoard = onBoard;
    pc.onBoardDriver = onBoardDriver;
    pc.igpu = igpu;
    pc.hybrid = hybrid;
    pc.installDirectory = dir;
    return pc;
}

class StepRows : public ::testing::TestWithParam<StepRow> {};

// Every row of the step table: the first unsatisfied step shows its buttons, later ones stay hidden.
TEST_P(StepRows, ShowShowsTheStepsUpToTheFirstUnsatisfiedOne) {
    const StepRow& row = GetParam();
    Wizard w(row.pc);
    w.Answer({Answer::Ok});
    frm_Main->Show();
    ExpectLook(row.look);
    EXPECT_EQ(flow::Translate(row.step1), frm_Main->labStep1_status->Caption());
    EXPECT_EQ(row.step1Color, frm_Main->labStep1_status->FontColor());
    if (row.look.step2Status && !row.look.step2Button) {
        EXPECT_EQ(flow::Translate(L"OK"), frm_Main->labStep2_status->Caption());
    }
    if (row.look.step2Button) {
        EXPECT_EQ(flow::Translate(L"Enable"), frm_Main->labStep2_status->Caption());
    }
    if (row.look.step4Status && !row.look.step4Buttons) {
        EXPECT_EQ(flow::Translate(L"OK"), frm_Main->labStep4_status->Caption());
    }
    // The delayed step-1 notice, if any, comes and is answered.
    vwtest::PumpUntil([] { return !frm_Main->Timer1->Enabled() && !Wizard::ToolRuns().empty(); }, 5000);
    // Every show removes the run after restart first.
    const auto runs = Wizard::ToolRuns();
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(EndsWith(runs.front(), kRemove)) << std::string(runs.front().begin(), runs.front().end());
}

const COLORREF kBlue = RGB(113, 227, 255), kRed = RGB(255, 0, 0);
INSTANTIATE_TEST_SUITE_P(
    Table, StepRows,
    ::testing::Values(
        StepRow{"NoCard", Pc(false, false, true, false, 1, true), {true, false, false, false, false, false, false},
                L"Fail", kRed},
        StepRow{"CardWithoutDriver", Pc(true, true, true, true, 1, true),
                {true, false, false, false, false, false, false}, L"Fail", kRed},
        StepRow{"IgpuOff", Pc(true, false, true, false, 0, false), {true, true, true, false, false, false, false},
                L"OK", kBlue},
        StepRow{"IgpuStatusNeitherOffNorOn", Pc(true, false, true, false, 2, false),
                {true, true, true, false, false, false, false}, L"OK", kBlue},
        StepRow{"FirmwareNotReadable", Pc(true, false, true, false, flow::kNoSwitch, false),
                {true, true, true, false, false, false, false}, L"OK", kBlue},
        StepRow{"OnBoardOnStandardDriver", Pc(true, false, true, false, 1, false),
                {true, false, true, true, true, false, false}, L"OK", kBlue},
        StepRow{"NoOnBoardAdapter", Pc(true, false, false, false, 1, true),
                {true, false, true, true, true, false, false}, L"OK", kBlue},
        StepRow{"HybridMissing", Pc(true, false, true, true, 1, false), {true, false, true, false, true, true, true},
                L"OK", kBlue},
        StepRow{"AdapterOnANegativeBusIsNeitherCardNorOnBoard",
                [] {
                    PcSetup pc = Pc(true, false, true, true, 1, true);
                    pc.strayAdapter = true;
                    return pc;
                }(),
                {true, false, true, false, true, false, true}, L"OK", kBlue},
        StepRow{"AllDoneEmptyInstallDirectory", Pc(true, false, true, true, 1, true, L""),
                {true, false, true, false, true, false, true}, L"OK", kBlue},
        // A 32-bit and a 64-bit setup write to different registry views; either means installed.
        StepRow{"HybridOnlyIn64BitView", Pc(true, false, true, true, 1, true),
                {true, false, true, false, true, false, true}, L"OK", kBlue},
        StepRow{"HybridOnlyIn32BitView",
                [] {
                    PcSetup pc = Pc(true, false, true, true, 1, true);
                    pc.hybridView = KEY_WOW64_32KEY;
                    return pc;
                }(),
                {true, false, true, false, true, false, true}, L"OK", kBlue}),
    [](const ::testing::TestParamInfo<StepRow>& info) { return std::string(info.param.name); });

// The diagnostic adapter list: every adapter in order, and the driver of each of the
// kind that the mode selects; card mode adds to the card counters without clearing them.
TEST(DiagnosticList, ListsEveryAdapterAndTheDriversOfTheSelectedKind) {
    PcSetup pc = Pc(true, true, true, false, 1, false);
    pc.strayAdapter = true;
    Wizard w(pc);
    const struct {
        const char* name;
        bool cards;
        std::vector<std::wstring> items;  // an adapter by its device id, or a driver line
        int32_t cardCount, cardDriverCount;
    } modes[] = {
        {"card mode", true, {L"DEV_3E92", L"DEV_1C82", L"Card true", L"DEV_6779", L"Card false", L"DEV_2000"}, 7, 4},
        {"on-board mode", false, {L"DEV_3E92", L"OnBoard false", L"DEV_1C82", L"DEV_6779", L"DEV_2000"}, 5, 3},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        g_bCheckCard = m.cards;
        g_nCardCount = 5;
        g_nCardDriverCount = 3;
        frm_Main->ListBox1->Add(L"from before");
        frm_Main->Button1Click();
        std::vector<std::wstring> items;
        for (int i = 0; i < frm_Main->ListBox1->Count(); ++i) items.push_back(frm_Main->ListBox1->Item(i));
        ASSERT_EQ(m.items.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if (m.items[i].compare(0, 4, L"DEV_") == 0)
                EXPECT_NE(std::wstring::npos, items[i].find(m.items[i])) << vwtest::Narrow(items[i]);
            else
                EXPECT_EQ(m.items[i], items[i]);
        }
        EXPECT_EQ(m.cardCount, g_nCardCount);
        EXPECT_EQ(m.cardDriverCount, g_nCardDriverCount);
        EXPECT_EQ(nullptr, g_pGpuDevice);
    }
    g_bCheckCard = true;
}

TEST(Step1Notice, NoCardTellsToInstallACardWithOkOnlyAndRegistersNothing) {
    Wizard w(Pc(false, false, true, false, 0, false));
    w.Answer({Answer::Ok});
    frm_Main->Show();
    EXPECT_TRUE(w.Dialogs().empty());  // a second later, not at once
    vwtest::PumpUntil([&] { return !w.Dialogs().empty(); }, 5000);
    ASSERT_EQ(1u, w.Dialogs().size());
    EXPECT_EQ(flow::Translate(MessageTable[1]), w.Dialogs()[0].line1);
    EXPECT_EQ(L"", w.Dialogs()[0].line2);
    EXPECT_TRUE(w.Dialogs()[0].ok);
    EXPECT_FALSE(w.Dialogs()[0].cancel);
    EXPECT_EQ(1u, Wizard::ToolRuns().size());  // only the removal at show
    EXPECT_FALSE(frm_Main->Timer1->Enabled());
    vwtest::PumpFor(1200);
    EXPECT_EQ(1u, w.Dialogs().size());  // once only
}

TEST(Step1Notice, CardWithoutDriverAsksForTheDriverAndOkRegistersTheRunAfterRestart) {
    for (Answer answer : {Answer::Ok, Answer::Cancel}) {
        Wizard w(Pc(true, true, true, false, 0, false));
        w.Answer({answer});
        frm_Main->Show();
        vwtest::PumpUntil([&] { return !w.Dialogs().empty(); }, 5000);
        ASSERT_EQ(1u, w.Dialogs().size());
        EXPECT_EQ(flow::Translate(MessageTable[2]), w.Dialogs()[0].line1);
        EXPECT_EQ(flow::Translate(MessageTable[3]), w.Dialogs()[0].line2);
        EXPECT_TRUE(w.Dialogs()[0].ok && w.Dialogs()[0].cancel);
        if (answer == Answer::Ok)
            vwtest::PumpUntil([] { return Wizard::ToolRuns().size() >= 2; }, 10000);
        else
            vwtest::PumpFor(800);  // a registration made by mistake would be recorded by now
        const auto runs = Wizard::ToolRuns();
        if (answer == Answer::Ok) {
            ASSERT_EQ(2u, runs.size());
            EXPECT_NE(std::wstring::npos, runs[1].find(L" -R -T:\"VanticWizard\" -P:\""));
        } else {
            EXPECT_EQ(1u, runs.size());
        }
        EXPECT_TRUE(Wizard::Restarts().empty());
        EXPECT_EQ(flow::Translate(L"Fail"), frm_Main->labStep1_status->Caption());
    }
}

TEST(Step2, EnableThenOkSetsTheSwitchRegistersAndRestarts) {
    Wizard w(Pc(true, false, true, false, 0, false));
    w.Answer({Answer::Ok});
    frm_Main->Show();
    vwtest::PumpUntil([] { return frm_Main->imgStep2_btn_n->Visible() && !Wizard::ToolRuns().empty(); }, 5000);
    const ui::Label* enable = frm_Main->labStep2_status;
    Wizard::Click(frm_Main->Handle(), enable->Left() + 30, enable->Top() + 10);
    ASSERT_EQ(1u, w.Dialogs().size());
    EXPECT_EQ(flow::Translate(MessageTable[6]), w.Dialogs()[0].line1);
    EXPECT_EQ(L"", w.Dialogs()[0].line2);
    EXPECT_TRUE(w.Dialogs()[0].ok);
    EXPECT_FALSE(w.Dialogs()[0].cancel);
    EXPECT_EQ(1u, w.FirmwarePending());
    // Registered (and waited for) before the restart was asked for.
    const auto runs = Wizard::ToolRuns();
    ASSERT_EQ(2u, runs.size());
    EXPECT_NE(std::wstring::npos, runs[1].find(L" -R -T:\"VanticWizard\""));
    ASSERT_EQ(1u, Wizard::Restarts().size());
    EXPECT_EQ(static_cast<UINT>(EWX_REBOOT), Wizard::Restarts()[0]);
    ASSERT_EQ(1u, Wizard::ToolRunsAtRestarts().size());
    EXPECT_EQ(2u, Wizard::ToolRunsAtRestarts()[0]) << "the restart was asked for before the registration had run";
    EXPECT_EQ(flow::Translate(L"OK"), enable->Caption());
    EXPECT_TRUE(enable->Visible());
    EXPECT_FALSE(frm_Main->imgStep2_btn_n->Visible());
    EXPECT_FALSE(g_bRebootPending);

    // A click on the status does nothing now.
    Wizard::Click(frm_Main->Handle(), enable->Left() + 30, enable->Top() + 10);
    EXPECT_EQ(1u, w.Dialogs().size());
    EXPECT_EQ(1u, Wizard::Restarts().size());
}

TEST(Step2, DialogClosedOtherwiseLeavesTheSwitchSetAndARestartPendingForExit) {
    for (Answer atExit : {Answer::Cancel, Answer::Ok}) {
        Wizard w(Pc(true, false, true, false, 0, false));
        w.Answer({Answer::Close, atExit});
        frm_Main->Show();
        vwtest::PumpUntil([] { return frm_Main->imgStep2_btn_n->Visible() && !Wizard::ToolRuns().empty(); },
                          5000);  // the window and the removal of the run after restart
        Wizard::Click(frm_Main->Handle(), frm_Main->labStep2_status->Left() + 30,
                      frm_Main->labStep2_status->Top() + 10);
        EXPECT_EQ(1u, w.FirmwarePending());
        EXPECT_TRUE(g_bRebootPending);
        EXPECT_FALSE(frm_Main->labStep2_status->Visible());
        EXPECT_FALSE(frm_Main->imgStep2_btn_n->Visible());
        EXPECT_TRUE(Wizard::Restarts().empty());
        EXPECT_EQ(1u, Wizard::ToolRuns().size());  // nothing registered

        // Exit offers the restart, then closes the wizard whatever the answer.
        Wizard::Click(frm_Main->Handle(), frm_Main->labExit->Left() + 20, frm_Main->labExit->Top() + 10);
        ASSERT_EQ(2u, w.Dialogs().size());
        EXPECT_EQ(flow::Translate(MessageTable[0]), w.Dialogs()[1].line1);
        EXPECT_TRUE(w.Dialogs()[1].ok && w.Dialogs()[1].cancel);
        EXPECT_EQ(atExit == Answer::Ok ? 1u : 0u, Wizard::Restarts().size());
        EXPECT_FALSE(frm_Main->Visible());
    }
}

// Windows refuses the restart (ExitWindowsEx fails): the restart stays owed,
// step 2 does not read "OK", and Exit offers it until Windows takes it.
TEST(Step2, RestartThatWindowsRefusesStaysPendingAndExitOffersItAgain) {
    Wizard w(Pc(true, false, true, false, 0, false));
    Wizard::RefuseRestarts(true);
    w.Answer({Answer::Ok, Answer::Ok, Answer::Ok});
    frm_Main->Show();
    vwtest::PumpUntil([] { return frm_Main->imgStep2_btn_n->Visible() && !Wizard::ToolRuns().empty(); }, 5000);
    const ui::Label* enable = frm_Main->labStep2_status;
    Wizard::Click(frm_Main->Handle(), enable->Left() + 30, enable->Top() + 10);
    ASSERT_EQ(1u, Wizard::Restarts().size());
    EXPECT_TRUE(g_bRebootPending);
    EXPECT_FALSE(enable->Visible() && enable->Caption() == flow::Translate(L"OK"));
    EXPECT_FALSE(frm_Main->imgStep2_btn_n->Visible());

    const ui::Label* exit = frm_Main->labExit;
    Wizard::Click(frm_Main->Handle(), exit->Left() + 20, exit->Top() + 10);
    ASSERT_EQ(2u, w.Dialogs().size());
    EXPECT_EQ(flow::Translate(MessageTable[0]), w.Dialogs()[1].line1);
    EXPECT_EQ(2u, Wizard::Restarts().size());
    EXPECT_TRUE(frm_Main->Visible()) << "closed although the restart did not happen";

    Wizard::RefuseRestarts(false);
    Wizard::Click(frm_Main->Handle(), exit->Left() + 20, exit->Top() + 10);
    ASSERT_EQ(3u, w.Dialogs().size());
    EXPECT_EQ(flow::Translate(MessageTable[0]), w.Dialogs()[2].line1);
    EXPECT_EQ(3u, Wizard::Restarts().size());
    EXPECT_FALSE(frm_Main->Visible());
}

// The protected copy that a registration makes is gone once the window shows
// again (the program does not run from it here).
TEST(RunAfterRestart, ProtectedCopyGoesWhenTheWindowShows) {
    const std::wstring copy = protcopy::ProtectedFolder() + protcopy::kCopyProgram;
    {
        Wizard w(Pc(true, false, true, false, 0, false));
        frm_Main->SetAutoRun(1);
        const auto runs = Wizard::ToolRuns();
        ASSERT_EQ(1u, runs.size());
        EXPECT_NE(std::wstring::npos, runs[0].find(L"-P:\"" + copy + L"\"")) << "the task starts the copy";
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy.c_str()));
    }
    Wizard w(Pc(true, false, true, false, 0, false));
    frm_Main->Show();
    vwtest::PumpUntil([&] { return GetFileAttributesW(copy.c_str()) == INVALID_FILE_ATTRIBUTES; }, 5000);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(protcopy::ProtectedFolder().c_str()));
}

// A step whose status reads "OK" is done: a click on that status starts nothing.
// Without a disc, a click that went on would ask for it.
TEST(DoneStatus, ClickOnStep3OrStep4StatusReadingOkDoesNothing) {
    const struct {
        const char* name;
        ui::Label* Tfrm_Main::*status;
    } rows[] = {{"step 3", &Tfrm_Main::labStep3_status}, {"step 4", &Tfrm_Main::labStep4_status}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Wizard w(Pc(true, false, true, true, 1, true));
        w.Answer({Answer::Ok});
        frm_Main->Show();
        const ui::Label* status = frm_Main->*row.status;
        ASSERT_TRUE(status->Visible());
        ASSERT_EQ(flow::Translate(L"OK"), status->Caption());
        Wizard::Click(frm_Main->Handle(), status->Left() + status->Width() / 2, status->Top() + status->Height() / 2);
        vwtest::PumpFor(300);
        EXPECT_TRUE(w.Dialogs().empty());
        EXPECT_FALSE(frm_Main->Timer2->Enabled());
        EXPECT_EQ(flow::Translate(L"OK"), status->Caption());
        EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    }
}

TEST(Exit, RefusedWhileGreyedAndClosesAtOnceWithNothingPending) {
    Wizard w(Pc(true, false, true, false, 0, false));
    frm_Main->Show();
    frm_Main->EnableExitButton(false);
    const ui::Label* exit = frm_Main->labExit;
    Wizard::Click(frm_Main->Handle(), exit->Left() + 20, exit->Top() + 10);
    EXPECT_TRUE(frm_Main->Visible());
    g_bRebootPending = true;
    Wizard::Click(frm_Main->Handle(), exit->Left() + 20, exit->Top() + 10);
    EXPECT_TRUE(w.Dialogs().empty());
    EXPECT_TRUE(frm_Main->Visible());

    g_bRebootPending = false;
    frm_Main->EnableExitButton(true);
    Wizard::Click(frm_Main->Handle(), exit->Left() + 20, exit->Top() + 10);
    EXPECT_TRUE(w.Dialogs().empty());
    EXPECT_FALSE(frm_Main->Visible());
}

// The watch of the step-4 setup: the installing look comes once per run.
TEST(Step4Watch, InstallingLookLatchesAndTheEndReEvaluatesStep4) {
    Wizard w(Pc(true, false, true, true, 1, false));
    w.Answer({Answer::Cancel});
    frm_Main->Show();
    ExpectLook({true, false, true, false, true, true, true});

    g_bStep4Running = 1;  // a setup is running
    frm_Main->Timer2Timer();
    EXPECT_TRUE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_EQ(1, g_bStep4UiLocked);
    EXPECT_FALSE(frm_Main->labStep4_status->Visible());
    EXPECT_FALSE(frm_Main->labStep4_1_status->Visible());

    g_bStep4Running = 0;  // ended without installing
    frm_Main->Timer2->SetEnabled(true);
    frm_Main->Timer2Timer();
    EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_FALSE(frm_Main->Timer2->Enabled());
    ExpectLook({true, false, true, false, true, true, true});
    EXPECT_TRUE(w.Dialogs().empty());

    // A second installation in the same run keeps Exit and the buttons as they are.
    g_bStep4Running = 1;
    frm_Main->Timer2->SetEnabled(true);
    frm_Main->Timer2Timer();
    EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_TRUE(frm_Main->labStep4_status->Visible());

    // This time the driver arrives: "OK" and the final restart prompt, declined.
    simpc::InstallHybrid(L"C:\\V");
    g_bStep4Running = 0;
    frm_Main->Timer2Timer();
    EXPECT_EQ(flow::Translate(L"OK"), frm_Main->labStep4_status->Caption());
    ASSERT_EQ(1u, w.Dialogs().size());
    EXPECT_EQ(flow::Translate(MessageTable[5]), w.Dialogs()[0].line1);
    EXPECT_TRUE(w.Dialogs()[0].ok && w.Dialogs()[0].cancel);
    EXPECT_TRUE(g_bRebootPending);
    EXPECT_TRUE(frm_Main->Visible());
    EXPECT_TRUE(Wizard::Restarts().empty());
}

// The final restart declined: Exit offers it with message 0 (the one message of
// every restart owed), OK and Cancel, and closes the wizard after either answer.
TEST(Step4Watch, ExitAfterTheDeclinedFinalRestartOffersIt) {
    for (Answer atExit : {Answer::Cancel, Answer::Ok}) {
        SCOPED_TRACE(atExit == Answer::Ok ? "OK at Exit" : "Cancel at Exit");
        Wizard w(Pc(true, false, true, true, 1, false));
        w.Answer({Answer::Cancel, atExit});
        frm_Main->Show();
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vanticore\\VanticDriver", L"InstallDirectory", REG_SZ, L"C:\\V",
                        8);
        g_bStep4Running = 0;
        frm_Main->Timer2->SetEnabled(true);
        frm_Main->Timer2Timer();
        ASSERT_EQ(1u, w.Dialogs().size());
        EXPECT_EQ(flow::Translate(MessageTable[5]), w.Dialogs()[0].line1);
        ASSERT_TRUE(frm_Main->Visible());

        const ui::Label* exit = frm_Main->labExit;
        Wizard::Click(frm_Main->Handle(), exit->Left() + 20, exit->Top() + 10);
        ASSERT_EQ(2u, w.Dialogs().size());
        EXPECT_EQ(flow::Translate(MessageTable[0]), w.Dialogs()[1].line1);
        EXPECT_EQ(L"", w.Dialogs()[1].line2);
        EXPECT_TRUE(w.Dialogs()[1].ok && w.Dialogs()[1].cancel);
        EXPECT_EQ(atExit == Answer::Ok ? 1u : 0u, Wizard::Restarts().size());
        EXPECT_FALSE(frm_Main->Visible());
    }
}

// The final restart accepted by the user but refused by Windows stays owed: the
// wizard stays open, and Exit offers it.
TEST(Step4Watch, FinalRestartThatWindowsRefusesStaysPending) {
    Wizard w(Pc(true, false, true, true, 1, false));
    Wizard::RefuseRestarts(true);
    w.Answer({Answer::Ok});
    frm_Main->Show();
    simpc::InstallHybrid(L"C:\\V");
    g_bStep4Running = 0;
    frm_Main->Timer2->SetEnabled(true);
    frm_Main->Timer2Timer();
    ASSERT_EQ(1u, w.Dialogs().size());
    EXPECT_EQ(flow::Translate(MessageTable[5]), w.Dialogs()[0].line1);
    EXPECT_EQ(1u, Wizard::Restarts().size());
    EXPECT_TRUE(g_bRebootPending);
    EXPECT_TRUE(frm_Main->Visible());
}

}  // namespace
