// How soon the wizard window repaints and answers while the setups run: step 3
// waits on the window's own thread, step 4 on its worker watched by Timer2. The
// setups are launchers (the installation outlives the program the wizard
// started), and the step-4 one leaves the Windows Installer busy afterwards, so
// every phase of the wait is measured. A second thread, every 20 ms:
//   answer  - a message sent to the window (WM_NULL) until it returns;
//   repaint - the window's area invalidated until its update region is empty again.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "acl_model.h"
#include "app/WarningDlg.h"
#include "clock.h"
#include "disc_fixture.h"
#include "lang/KsMultiLangDll.h"
#include "system/StartedFiles.h"
#include "app/Product.h"

namespace {

struct Sample {
    double at, answer, repaint;  // ms since the program started; latencies in ms
};

double Now() { return vwtest::NowMs(); }

std::atomic<bool> g_probing{false};
std::atomic<double> g_promptAt{0};
std::atomic<bool> g_proberDone{false};

void Probe(HWND hwnd, std::vector<Sample>* samples) {
    while (g_probing) {
        const double t0 = Now();
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        const double t1 = Now();
        RECT area{0, 0, 636, 457};
        ::InvalidateRect(hwnd, &area, FALSE);
        RECT pending{};
        while (::GetUpdateRect(hwnd, &pending, FALSE) && Now() - t1 < 5000) ::Sleep(1);
        const double t2 = Now();
        samples->push_back({t0, t1 - t0, t2 - t1});
        ::Sleep(20);
    }
    g_proberDone = true;
}

void CALLBACK AnswerPrompt(HWND, UINT, UINT_PTR, DWORD) {
    if (frmWarning->Visible() && frmWarning->ModalResult() == ui::mrNone) {
        if (g_promptAt == 0) g_promptAt = Now();
        frmWarning->SetModalResult(ui::mrCancel);
    }
}

void Report(const char* phase, const std::vector<Sample>& all, double from, double to) {
    std::vector<double> answer, repaint;
    for (const Sample& s : all)
        if (s.at >= from && s.at < to) {
            answer.push_back(s.answer);
            repaint.push_back(s.repaint);
        }
    if (answer.empty()) {
        std::printf("%-34s no samples\n", phase);
        return;
    }
    auto stat = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
    };
    std::printf(
        "%-34s %4zu samples  answer median %5.1f  p99 %5.1f  max %6.1f ms   repaint median %5.1f  p99 %5.1f  max %6.1f "
        "ms\n",
        phase, answer.size(), stat(answer, 0.5), stat(answer, 0.99), stat(answer, 1.0), stat(repaint, 0.5),
        stat(repaint, 0.99), stat(repaint, 1.0));
}

}  // namespace

int wmain() {
    vwtest::ModelAccessLists();    // Wine keeps no access lists
    started::HoldProgramFolder();  // as start-up does
    ui::Application::Initialize(kWizardProduct);
    testing::InitGoogleTest();  // the disc helper reports through gtest's checks
    std::printf("install bench: window answer and repaint latency while the setups run (goal: under 100 ms)\n");
    frm_Main = new Tfrm_Main();
    ui::Application::SetMainForm(frm_Main);
    frmWarning = new TfrmWarning(frm_Main);
    ::ShowWindow(frm_Main->Handle(), SW_SHOWNA);
    ::UpdateWindow(frm_Main->Handle());

    simdisc::Disc disc(true, true, 4);
    disc.Set(L"VgaLauncher", 1);
    disc.Set(L"DriverLauncher", 1);
    disc.Set(L"DriverMsiSeconds", 3);
    simpc::RemoveHybrid();
    frm_Main->ShowStep3Buttons(true, true);
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, AnswerPrompt);

    std::vector<Sample> samples;
    g_probing = true;
    // First 3 seconds with no setup running, in a plain message loop: the
    // machine's own noise, for comparison.
    const double idleAt = Now();
    std::thread prober(Probe, frm_Main->Handle(), &samples);
    while (Now() - idleAt < 3000) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    const double clickAt = Now();
    frm_Main->labStep3_statusClick();  // returns when the step-3 installation is over
    const double step3End = Now();
    while (g_promptAt == 0 && Now() - step3End < 60000) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    const double promptAt = g_promptAt;
    g_probing = false;
    // The window keeps answering while the prober finishes its last round.
    while (!g_proberDone) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(5);
    }
    prober.join();
    ::KillTimer(nullptr, timer);

    // Figures of waits on setups that never ran would be the idle window's: both
    // installations must be over (launcher, setup and installer) for the run to count.
    const std::vector<std::wstring> events = disc.Events();
    bool ran = true;
    for (const wchar_t* which : {L"VGA", L"Driver"}) {
        const std::wstring end = std::wstring(L"end\t") + which;
        if (std::find(events.begin(), events.end(), end) == events.end()) {
            std::printf("the %ls setup did not run to its end (%zu run-log lines)\n", which, events.size());
            ran = false;
        }
    }
    const bool prompted = promptAt > 0;
    std::printf("step 3 installation %.1f s, step 4 until the restart prompt %.1f s%s\n", (step3End - clickAt) / 1000.0,
                prompted ? (promptAt - step3End) / 1000.0 : 0.0, prompted ? "" : " (no prompt within 60 s)");
    Report("idle (no setup, for comparison)", samples, idleAt, clickAt);
    Report("step 3 (wait on the window thread)", samples, clickAt, step3End);
    // The click itself searches the disc and starts the setup on the window
    // thread before the wait begins; without its first 300 ms, the wait alone:
    Report("  the wait alone (from 300 ms on)", samples, clickAt + 300, step3End);
    Report("step 4 (worker, Timer2)", samples, step3End, prompted ? promptAt : 1e18);
    double worst = 0, worstAt = 0;
    for (const Sample& s : samples)
        if (s.at >= clickAt && std::max(s.answer, s.repaint) > worst) {
            worst = std::max(s.answer, s.repaint);
            worstAt = s.at - clickAt;
        }
    std::printf("the worst sample began %.0f ms after the click\n", worstAt);
    std::printf("worst answer or repaint while the setups ran: %.1f ms -> %s\n", worst,
                worst < 100.0 ? "within 100 ms" : "OVER 100 ms");

    delete frmWarning;
    delete frm_Main;
    return ran && prompted && worst < 100.0 ? 0 : 1;
}
