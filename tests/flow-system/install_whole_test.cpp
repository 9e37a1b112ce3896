// Whole installations from a support disc on the real window: launchers and the
// Windows Installer, setups that are not proven, setups that leave a program running.
#include "install_fixture.h"

#include "fast_clock.h"

namespace {

// ---------------------------------------------------------------- whole installations

// Position in the run log of the first and last line of one setup.
struct Span {
    int first = -1, last = -1;
};
Span SpanOf(const std::vector<std::wstring>& events, const wchar_t* which) {
    Span span;
    for (int i = 0; i < static_cast<int>(events.size()); ++i)
        if (events[i].size() > wcslen(which) &&
            events[i].compare(events[i].size() - wcslen(which), std::wstring::npos, which) == 0 &&
            events[i][events[i].size() - wcslen(which) - 1] == L'\t') {
            if (span.first < 0) span.first = i;
            span.last = i;
        }
    return span;
}

DWORD g_busyUntil = 0;
void CALLBACK KeepBusy(HWND, UINT, UINT_PTR timer, DWORD) {
    if (static_cast<LONG>(::GetTickCount() - g_busyUntil) >= 0) ::KillTimer(nullptr, timer);
}

// Windows 7 SP1 as the wizard sees it (the setups of the disc see it from the
// simulated PC's setting, tests/simpc/win7_model.h).
BOOL WINAPI Windows7Version(OSVERSIONINFOW* info) {
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return TRUE;
}

TEST_F(Install, LaunchersAndABusyWindowsInstallerAreWaitedForToTheEndOfTheInstallation) {
    const struct {
        const char* name;
        const wchar_t* setting;
        DWORD value;
        const wchar_t* shape;  // the run-log line that shows the setup took that shape
        bool windows7;
    } cases[] = {
        {"step 3 is a launcher", L"VgaLauncher", 1, L"launched\tVGA"},
        {"step 4 is a launcher", L"DriverLauncher", 1, L"launched\tDriver"},
        {"step 3 leaves the Windows Installer busy", L"VgaMsiSeconds", 4, L"installer\tVGA"},
        {"step 4 leaves the Windows Installer busy", L"DriverMsiSeconds", 4, L"installer\tDriver"},
        // Its child breaks away from our job (Windows 7 nests no jobs) and is followed outside it.
        {"step 3 installs in a child in a job of its own", L"VgaOwnJob", 1, L"ownjob\tVGA"},
        // Its child is born in the job its setup runs in: Wine nests jobs, Windows 7
        // does not, and there the setup runs in no job of ours.
        {"step 3's child, born in its job, in one of its own", L"VgaOwnJob", 2, L"ownjob\tVGA"},
        {"the same on Windows 7", L"VgaOwnJob", 2, L"ownjob\tVGA", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<vwtest::ScopedImport> version;
        if (c.windows7) {
            version = std::make_unique<vwtest::ScopedImport>("kernel32.dll", "GetVersionExW",
                                                             reinterpret_cast<void*>(&Windows7Version));
            simpc::SetText(simpc::kSimKey, simpc::kWindowsValue, L"7");
        }
        // (A setup the refusal failed ends its child: step 3 then never sees "end VGA".)
        const auto asWine = tarn::scope_exit([&] {
            if (c.windows7) ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, simpc::kSimKey, simpc::kWindowsValue);
        });
        g_dialogs.clear();
        g_bStep4UiLocked = 0;
        simpc::RemoveHybrid();
        Disc disc(true, true, 2);
        disc.Set(L"DriverSeconds", 5);  // outlasts the first look of Timer2
        disc.Set(c.setting, c.value);
        frm_Main->ShowStep3Buttons(true, true);
        frm_Main->labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
        frm_Main->labStep4_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
        // The window is kept busy meanwhile (a message every 10 ms, as when the
        // mouse moves over it), for 25 seconds.
        g_busyUntil = ::GetTickCount() + 25000;
        const UINT_PTR busy = ::SetTimer(nullptr, 0, 10, KeepBusy);
        const DWORD clicked = ::GetTickCount();
        Click(frm_Main->Handle(), frm_Main->labStep3_status);  // returns when step 3 is over
        const DWORD step3 = ::GetTickCount() - clicked;
        ::KillTimer(nullptr, busy);
        EXPECT_LT(step3, 20000u) << "the end of the installation went unnoticed while the window was busy";

        // Step 3 went on only once its installation had ended.
        const auto afterStep3 = disc.Events();
        EXPECT_TRUE(Has(afterStep3, L"end\tVGA")) << "step 3 went on while its installation ran";
        EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep3_status->Caption());

        // Step 4 was judged only once its installation had ended: the driver is
        // there and the final restart is offered.
        ASSERT_TRUE(WaitForDialog(40000)) << "no restart prompt: step 4 was judged before its installation ended";
        EXPECT_EQ(TranslateText(MessageTable[5]) + L" [OK, Cancel]", g_dialogs[0]);
        EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep4_status->Caption());

        // The two installations never overlapped.
        const auto events = disc.Events();
        const Span vga = SpanOf(events, L"VGA"), driver = SpanOf(events, L"Driver");
        ASSERT_GE(vga.first, 0);
        ASSERT_GE(driver.first, 0);
        EXPECT_LT(vga.last, driver.first) << "the step-4 setup started while the step-3 installation ran";
        EXPECT_TRUE(Has(events, L"end\tDriver"));
        EXPECT_TRUE(Has(events, c.shape));
        EXPECT_EQ(1u, disc.Starts(L"Driver").size());
        ASSERT_EQ(1u, disc.Starts(L"VGA").size());
        EXPECT_EQ(L"-s\t" + disc.Root() + L"\tshow=0", disc.Starts(L"VGA")[0]);
        // Nothing of this case's installations may run on into the next.
        vwtest::PumpUntil([&] { return Has(disc.Events(), L"end\tVGA") && Has(disc.Events(), L"end\tDriver"); }, 30000);
    }
}

TEST_F(Install, Step3SetupThatCannotStartGivesTheButtonsBackAndStep4DoesNotBegin) {
    g_createProcess = reinterpret_cast<CreateProcessWFn>(
        vwtest::ReplaceImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&EjectThenCreateProcess)));
    ASSERT_NE(nullptr, g_createProcess);
    // The disc is taken out after the search and the proof: the proven setup is gone.
    Disc disc(true, true, 1);
    g_ejectAtStart = &disc;
    frm_Main->ShowStep3Buttons(true, true);
    frm_Main->labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
    Click(frm_Main->Handle(), frm_Main->labStep3_status);
    vwtest::PumpFor(500);

    EXPECT_EQ(nullptr, g_ejectAtStart);  // the start was tried
    EXPECT_EQ(TranslateText(L"Install from Kestova DVD"), frm_Main->labStep3_status->Caption());
    EXPECT_TRUE(frm_Main->imgStep3_btn_n->Visible());
    EXPECT_TRUE(frm_Main->labStep3_1_status->Visible());
    EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_FALSE(frm_Main->Timer2->Enabled()) << "step 4 began";
    EXPECT_EQ(0, g_bStep4Running);
    EXPECT_TRUE(g_dialogs.empty());
    EXPECT_TRUE(disc.Starts(L"VGA").empty());
    EXPECT_TRUE(disc.Starts(L"Driver").empty());
    g_ejectAtStart = nullptr;
    vwtest::ReplaceImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(g_createProcess));
}

// ---------------------------------------------------------------- setups that are not proven

TEST_F(Install, ASetupThatFailsItsProofIsTreatedAsMissingAndNothingStarts) {
    for (int step : {3, 4}) {
        // Step 3's setup is an unsigned program, step 4's no program at all.
        SCOPED_TRACE(step == 3 ? "step 3, unsigned" : "step 4, no program");
        g_dialogs.clear();
        const size_t logged = DefaultLogLines();
        Disc disc(true, true, 1);
        if (step == 3)
            ASSERT_TRUE(disc.PutVgaSetup(simdisc::SetupVariant(L"unsigned")));
        else
            disc.BreakDriverSetup();
        if (step == 3) {
            frm_Main->ShowStep3Buttons(true, true);
            frm_Main->labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
            Click(frm_Main->Handle(), frm_Main->labStep3_status);
        } else {
            frm_Main->ShowStep4Buttons(true, true);
            Click(frm_Main->Handle(), frm_Main->labStep4_status);
        }
        vwtest::PumpFor(300);

        // As with no disc: message 4 (with Cancel for step 4), the step's buttons kept.
        ASSERT_EQ(1u, g_dialogs.size());
        EXPECT_EQ(TranslateText(MessageTable[4]) + (step == 3 ? L" [OK]" : L" [OK, Cancel]"), g_dialogs[0]);
        const ui::Label* status = step == 3 ? frm_Main->labStep3_status : frm_Main->labStep4_status;
        EXPECT_EQ(TranslateText(L"Install from Kestova DVD"), status->Caption());
        EXPECT_TRUE((step == 3 ? frm_Main->imgStep3_btn_n : frm_Main->imgStep4_btn_n)->Visible());
        EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
        EXPECT_FALSE(frm_Main->Timer2->Enabled());
        EXPECT_EQ(0, g_bStep4Running);
        EXPECT_TRUE(disc.Starts(L"VGA").empty());
        EXPECT_TRUE(disc.Starts(L"Driver").empty());
        // Why, for whoever looks into the log.
        const std::wstring setup = step == 3 ? disc.VgaSetup() : disc.DriverSetup();
        EXPECT_TRUE(WindowLogged(L"Step " + std::to_wstring(step) + L": \"" + setup +
                                     L"\" is refused: it is not signed, or it was changed after signing",
                                 logged))
            << "the reason went unrecorded";
    }
}

// At the moment the proven setup is started, someone tries to put another
// program in its place.
struct SwapAttempt {
    std::wstring file;  // the setup on the disc, as its own folder has it
    bool tried = false, written = false, deleted = false, renamed = false;
} g_swap;
BOOL WINAPI SwapThenCreateProcess(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                                  BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si,
                                  LPPROCESS_INFORMATION pi) {
    if (!g_swap.tried) {
        g_swap.tried = true;
        g_swap.written = vwtest::WriteBytes(g_swap.file, "not the program that was proven");
        g_swap.renamed = ::MoveFileExW(g_swap.file.c_str(), (g_swap.file + L".old").c_str(), 0) != FALSE;
        g_swap.deleted = !g_swap.renamed && ::DeleteFileW(g_swap.file.c_str()) != FALSE;
    }
    return g_createProcess(app, cmd, pa, ta, inherit, flags, env, dir, si, pi);
}

TEST_F(Install, TheProvenSetupCannotBeReplacedBeforeItStarts) {
    Disc disc(true, false, 1);
    g_swap = SwapAttempt{disc.Folder() + L"\\Drivers\\VGA\\KestovaSetup.exe"};
    g_createProcess = reinterpret_cast<CreateProcessWFn>(
        vwtest::ReplaceImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&SwapThenCreateProcess)));
    ASSERT_NE(nullptr, g_createProcess);
    frm_Main->ShowStep3Buttons(true, true);
    frm_Main->labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
    Click(frm_Main->Handle(), frm_Main->labStep3_status);
    vwtest::ReplaceImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(g_createProcess));

    EXPECT_TRUE(g_swap.tried);
    EXPECT_FALSE(g_swap.written) << "the proven setup was overwritten before it started";
    EXPECT_FALSE(g_swap.renamed) << "the proven setup was moved away before it started";
    EXPECT_FALSE(g_swap.deleted) << "the proven setup was deleted before it started";
    EXPECT_EQ(1u, disc.Starts(L"VGA").size());  // the proven program ran
}

// Windows 7 gives no job to a process of a wizard that already runs in one.
BOOL WINAPI RefuseJob(HANDLE, HANDLE) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(Install, WhereNoJobCanBeHadTheLaunchersChildIsStillWaitedFor) {
    vwtest::ScopedImport noJob("kernel32.dll", "AssignProcessToJobObject", reinterpret_cast<void*>(&RefuseJob));
    ASSERT_TRUE(noJob.Replaced());
    Disc disc(true, false, 3);
    disc.Set(L"VgaLauncher", 1);  // the setup starts the installation and ends at once
    frm_Main->ShowStep3Buttons(true, true);
    Click(frm_Main->Handle(), frm_Main->labStep3_status);

    EXPECT_TRUE(Has(disc.Events(), L"launched\tVGA"));
    EXPECT_TRUE(Has(disc.Events(), L"end\tVGA")) << "step 3 went on while its installation ran";
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep3_status->Caption());
    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
}

// ---------------------------------------------------------------- setups that leave a program running

// A clock 20 times as fast as the real one, for the wait's bounds: ten minutes
// pass in 30 seconds.
constexpr ULONGLONG kFast = 20;

bool Running(DWORD pid) {
    tarn::unique_handle p(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    return p && ::WaitForSingleObject(p.get(), 0) == WAIT_TIMEOUT;
}

// Watched from the fixture's timer: when the setup's own process ended (its
// last run-log line), and a way out should the wait never end.
struct HelperWatch {
    const Disc* disc = nullptr;
    std::wstring endLine;
    DWORD endSeenAt = 0;
    DWORD giveUpAt = 0;
} g_helperWatch;

void CALLBACK WatchHelper(HWND, UINT, UINT_PTR, DWORD) {
    HelperWatch& w = g_helperWatch;
    if (!w.disc) return;
    if (!w.endSeenAt && Has(w.disc->Events(), w.endLine)) w.endSeenAt = ::GetTickCount();
    if (static_cast<LONG>(::GetTickCount() - w.giveUpAt) >= 0) w.disc->EndHelpers();
}

TEST_F(Install, AHelperLeftRunningEndsTheStepAtTheBoundOrOnceIdleAndIsLeftRunning) {
    const DWORD bound = static_cast<DWORD>(install::kTreeBoundMs / kFast);  // in real milliseconds
    const DWORD idle = static_cast<DWORD>(install::kIdleMs / kFast);
    const struct {
        const char* name;
        bool step3;
        DWORD helper;       // 1: idle, 2: busy
        DWORD least, most;  // real milliseconds from the end of the setup's own process to the step's end
    } cases[] = {
        {"step 3 leaves a busy helper", true, 2, bound - 500, bound + 5000},
        {"step 4 leaves a busy helper", false, 2, bound - 500, bound + 5000},
        {"step 3 leaves an idle helper", true, 1, idle - 300, bound / 3},
    };
    vwtest::FastClock fast(kFast);
    // A busy helper must look busy, as on Windows.
    vwtest::ScopedImport times("kernel32.dll", "GetProcessTimes",
                               reinterpret_cast<void*>(&vwtest::ProcessTimesAsWindows));
    ASSERT_TRUE(times.Replaced());
    vwtest::g_wineProcessTimes = times.Previous<decltype(&::GetProcessTimes)>();
    const UINT_PTR watch = ::SetTimer(nullptr, 0, 50, WatchHelper);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_dialogs.clear();
        g_bStep4UiLocked = 0;
        simpc::RemoveHybrid();
        vwtest::FastClock::Restart();
        Disc disc(c.step3, true, 1);
        disc.Set(c.step3 ? L"VgaHelper" : L"DriverHelper", c.helper);
        // Should the wait never end, the helper is ended after 80 s, so that the test ends.
        g_helperWatch = {&disc, c.step3 ? L"end\tVGA" : L"end\tDriver", 0, ::GetTickCount() + 80000};
        DWORD stepEnded = 0;
        if (c.step3) {
            frm_Main->ShowStep3Buttons(true, true);
            frm_Main->labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
            Click(frm_Main->Handle(), frm_Main->labStep3_status);  // returns when step 3 is over
            stepEnded = ::GetTickCount();
            EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep3_status->Caption());
        } else {
            frm_Main->ShowStep4Buttons(true, true);
            frm_Main->labStep4_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
            Click(frm_Main->Handle(), frm_Main->labStep4_status);
            // Timer2 notices the end of the wait within 2 seconds.
            vwtest::PumpUntil([] { return !g_dialogs.empty(); }, 90000);
            stepEnded = ::GetTickCount() - 1000;
        }
        const auto helpers = disc.Helpers();
        ASSERT_EQ(1u, helpers.size());
        EXPECT_TRUE(Running(helpers[0])) << "the wait outlasted the helper, or ended it";
        // Step 4 follows, is judged done and offers the restart.
        ASSERT_TRUE(WaitForDialog(15000));
        EXPECT_EQ(TranslateText(MessageTable[5]) + L" [OK, Cancel]", g_dialogs[0]);
        EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep4_status->Caption());
        // How long the step went on after its setup's own process ended.
        ASSERT_NE(0u, g_helperWatch.endSeenAt);
        const DWORD after = stepEnded - g_helperWatch.endSeenAt;
        EXPECT_GE(after, c.least);
        EXPECT_LE(after, c.most);
        g_helperWatch = {};
    }
    ::KillTimer(nullptr, watch);
}

}  // namespace
