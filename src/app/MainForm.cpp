#include "app/MainForm.h"

#include <shellapi.h>

#include <memory>
#include <new>

#include "GpuLib/KGL_GpuDevice.h"
#include "Utility/Handles.h"
#include "Utility/MessagePump.h"
#include "Utility/PhaseTimes.h"
#include "app/QuietRun.h"
#include "app/RunAfterRestart.h"
#include "app/StepChecks.h"
#include "app/SupportDisc.h"
#include "app/WarningDlg.h"
#include "app/resource.h"
#include "lang/KsMultiLangDll.h"
#include "system/DesktopShell.h"
#include "system/KsAcpi.h"
#include "system/PowerMgr.h"
#include "system/SetupRunner.h"

bool g_bWin7OrLater = false;
bool g_bCheckCard = true;
int32_t g_nCardCount = 0;
int32_t g_nCardDriverCount = 0;
int32_t g_nOnBoardCount = 0;
int32_t g_nOnBoardDriverCount = 0;
IGpuDevice* g_pGpuDevice = nullptr;
bool g_bRebootPending = false;
wchar_t g_szDiscRoot[10] = {};
std::wstring g_strStep4Setup;
std::atomic<int32_t> g_bStep4Running{0};
int32_t g_bStep4UiLocked = 0;

const wchar_t kSupportSiteUrl[] = L"https://www.kestova.com/support/download";

Tfrm_Main* frm_Main = nullptr;

namespace {

void OpenSupportSite() { OpenAsDesktopUser(kSupportSiteUrl); }

int ShowWarning(int index1, int index2, bool cancel, bool ok) {
    g_nMsgIndex1 = index1;
    g_nMsgIndex2 = index2;
    frmWarning->ShowBtnCancel(cancel);
    frmWarning->ShowBtnOK(ok);
    return frmWarning->ShowModal();
}

enum class Restart { Requested, Declined, Refused };

// The answer to a restart prompt: OK asks Windows for the restart. Declined, or
// refused by Windows, the restart is owed, and Exit offers it.
Restart OfferedRestart(int answer) {
    if (answer != ui::mrOk) {
        g_bRebootPending = true;
        return Restart::Declined;
    }
    if (g_bDebugMode || RebootSystem(0, 0)) return Restart::Requested;
    g_bRebootPending = true;
    return Restart::Refused;
}

}  // namespace

void Tfrm_Main::FormClose() { autorun::Closing(); }

// ---------------------------------------------------------------- step evaluation

void Tfrm_Main::FormShow() {
    VW_PHASE("show event: step evaluation");
    if (!g_bWin7OrLater) {
        Close();
        return;
    }
    CheckStep1();
}

// Once the window has been painted: removing the run after restart is not seen,
// and starting the task tool is the slowest step of the show, so the first paint
// does not wait for it. It still comes before any click, key or timer of the window.
void Tfrm_Main::FormShown() {
    if (!g_bWin7OrLater) return;
    SetAutoRun(2);
    autorun::Shown();
}

void Tfrm_Main::CheckStep1() {
    g_bCheckCard = true;
    if (CheckGpuDrivers()) {
        labStep1_status->SetCaption(TranslateText(L"OK"));
        labStep1_status->Show();
        labStep1_status->SetFontColor(ui::clLightBlue);
        CheckStep2();
        return;
    }
    labStep1_status->SetCaption(TranslateText(L"Fail"));
    labStep1_status->SetFontColor(ui::clRed);
    Timer1->SetEnabled(true);
    labStep1_status->Show();
    ShowStep2Button(false, false);
    ShowStep3Buttons(false, false);
    ShowStep4Buttons(false, false);
}

void Tfrm_Main::CheckStep2() {
    if (IsIGpuEnabled()) {
        labStep2_status->SetCaption(TranslateText(L"OK"));
        ShowStep2Button(false, true);
        CheckStep3();
        return;
    }
    labStep2_status->SetCaption(TranslateText(L"Enable"));
    ShowStep2Button(true, true);
}

void Tfrm_Main::CheckStep3() {
    g_bCheckCard = false;
    if (!CheckGpuDrivers()) {
        ShowStep3Buttons(true, true);
        return;
    }
    labStep3_status->SetCaption(TranslateText(L"OK"));
    ShowStep3Buttons(false, true);
    CheckStep4();
}

void Tfrm_Main::CheckStep4() {
    if (steps::IsHybridDriverInstalled()) {
        labStep4_status->SetCaption(TranslateText(L"OK"));
        ShowStep4Buttons(false, true);
    } else {
        ShowStep4Buttons(true, true);
    }
}

bool Tfrm_Main::CheckGpuDrivers() {
    g_nOnBoardCount = 0;
    g_nCardCount = 0;
    g_nOnBoardDriverCount = 0;
    g_nCardDriverCount = 0;
    steps::AdapterCount found;
    const bool satisfied = steps::CheckGpuDrivers(g_bCheckCard, &found);
    (g_bCheckCard ? g_nCardCount : g_nOnBoardCount) = found.count;
    (g_bCheckCard ? g_nCardDriverCount : g_nOnBoardDriverCount) = found.withDriver;
    return satisfied;
}

bool Tfrm_Main::IsIGpuEnabled() { return steps::IsIGpuEnabled(); }

void Tfrm_Main::Timer1Timer() {
    Timer1->SetEnabled(false);
    int result;
    if (g_nCardCount < 1)
        result = ShowWarning(1, -1, false, true);
    else
        result = ShowWarning(2, 3, true, true);
    if (result == ui::mrOk && g_nCardCount > 0) SetAutoRun(1);
}

void Tfrm_Main::Button1Click() {
    ListBox1->Clear();
    // The visit holds the inventory for its own length; g_pGpuDevice stays clear.
    steps::VisitAdapters(g_bCheckCard, [this](const steps::Adapter& a) {
        ListBox1->Add(a.instanceId);
        if (!a.ofKind) return;
        if (g_bCheckCard) {
            ListBox1->Add(a.driver ? L"Card true" : L"Card false");
            ++g_nCardCount;
            if (a.driver) ++g_nCardDriverCount;
        } else {
            ListBox1->Add(a.driver ? L"OnBoard true" : L"OnBoard false");
        }
    });
}

// ---------------------------------------------------------------- step 2

void Tfrm_Main::labStep2_statusClick() {
    if (labStep2_status->Caption() == TranslateText(L"OK")) return;
    g_nMsgIndex1 = 6;
    g_nMsgIndex2 = -1;
    frmWarning->ShowBtnCancel(false);
    frmWarning->ShowBtnOK(true);
    EnableIGpu();
    const int answer = frmWarning->ShowModal();
    if (answer == ui::mrOk) SetAutoRun(1);  // registered before the restart is asked for
    if (OfferedRestart(answer) == Restart::Requested) {
        labStep2_status->SetCaption(TranslateText(L"OK"));
        ShowStep2Button(false, true);
    } else {
        ShowStep2Button(false, false);
    }
}

bool Tfrm_Main::EnableIGpu() { return steps::EnableIGpu(); }

// ---------------------------------------------------------------- support disc

bool Tfrm_Main::FindSupportDisc(wchar_t* root, int capacity, std::wstring& path) {
    return disc::FindSupportDisc(root, capacity, path);
}

// ---------------------------------------------------------------- step 3

void Tfrm_Main::labStep3_statusClick() {
    // While the setup runs the caption reads "Installing": the click does nothing.
    if (m_bStep3Installing) return;
    if (labStep3_status->Caption() == TranslateText(L"OK")) return;
    InstallStep3();
}

void Tfrm_Main::labStep3_1_statusClick() { OpenSupportSite(); }

void Tfrm_Main::InstallStep3() {
    std::wstring path = disc::kStep3Setup;
    const std::wstring params = disc::kStep3Params;
    if (!FindSupportDisc(g_szDiscRoot, 10, path)) {
        ShowWarning(4, -1, false, true);
        return;
    }
    auto installingLook = [this] {
        ShowStep3Buttons(false, true);
        EnableExitButton(false);
        labStep3_status->SetCaption(TranslateText(L"Installing"));
    };
    if (!g_bDebugMode) {
        // Proven and started away from the window thread, the window painting;
        // then waited for with the window alive: it repaints, and the installing
        // look refuses clicks on the step-3 label and on Exit.
        install::RunOptions options;
        options.blocking = install::Blocking::Window;
        options.started = [&] {
            installingLook();
            m_bStep3Installing = true;
        };
        const install::Outcome outcome = install::RunSetup(path, params, g_szDiscRoot, options);
        m_bStep3Installing = false;
        switch (outcome.kind) {
        case install::Outcome::Kind::NotFound:
        case install::Outcome::Kind::Refused:
            // A setup that is not proven is treated as missing: nothing of it runs.
            quiet::LogSetupNotRun(3, path, outcome);
            ShowWarning(4, -1, false, true);
            return;
        case install::Outcome::Kind::NotStarted:
            // Nothing was started (the setup is gone with its disc, or it is no
            // program): the step is not done, so its buttons stay and step 4
            // does not begin.
            quiet::LogSetupNotRun(3, path, outcome);
            return;
        case install::Outcome::Kind::Abandoned: return;  // the wizard was closed meanwhile; the setup goes on
        case install::Outcome::Kind::Ended:
        case install::Outcome::Kind::Unfinished: break;
        }
    } else {
        installingLook();
    }
    labStep3_status->SetCaption(TranslateText(L"OK"));
    EnableExitButton(true);
    InstallStep4();
}

// ---------------------------------------------------------------- step 4

// What the step-4 worker tells the window thread: whether its setup runs, once
// that is known.
struct TStep4Start {
    tarn::unique_handle decided{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool runs = false;
    install::Outcome outcome;
};

TStep4Thread::TStep4Thread(std::wstring setup, std::wstring discRoot, std::shared_ptr<TStep4Start> start)
    : m_setup(std::move(setup)), m_discRoot(std::move(discRoot)), m_start(std::move(start)) {}

TStep4Thread::~TStep4Thread() = default;

void TStep4Thread::Execute() {
    // The flag is cleared, and the window told, on every way out of the body, an exception included.
    const auto clearRunning = tarn::scope_exit([this] {
        g_bStep4Running = 0;
        if (m_start->decided) ::SetEvent(m_start->decided.get());
    });
    // The setup is started with CreateProcessW: the worker uses no shell, so needs no COM.
    install::RunOptions options;
    options.started = [this] {
        g_bStep4Running = 1;
        m_start->runs = true;
        if (m_start->decided) ::SetEvent(m_start->decided.get());
    };
    const install::Outcome outcome = install::RunSetup(m_setup, disc::kStep4Params, m_discRoot, options);
    if (!m_start->runs) m_start->outcome = outcome;
}

void Tfrm_Main::labStep4_statusClick() {
    if (labStep4_status->Caption() == TranslateText(L"OK")) return;
    InstallStep4();
}

void Tfrm_Main::labStep4_1_statusClick() { OpenSupportSite(); }

void Tfrm_Main::InstallStep4() {
    g_strStep4Setup = disc::kStep4Setup;
    if (!FindSupportDisc(g_szDiscRoot, 10, g_strStep4Setup)) {
        ShowWarning(4, -1, true, true);
        return;
    }
    if (g_bStep4Running == 0) {
        g_bStep4Running = 1;
        auto start = std::make_shared<TStep4Start>();
        auto* worker = new (std::nothrow) TStep4Thread(g_strStep4Setup, g_szDiscRoot, start);
        if (worker) {
            worker->SetFreeOnTerminate(true);
            worker->SetPriority(util::ThreadPriority::Lower);
        }
        if (!worker || !worker->Start()) {  // no thread: nothing runs, so nothing is waited for
            delete worker;
            g_bStep4Running = 0;
        } else if (start->decided) {
            // The worker proves and starts the setup; meanwhile the window paints
            // and input waits, so that a refusal is answered as a missing disc.
            util::Pump(util::Reentrancy::PaintOnly, start->decided.get(), INFINITE);
            if (!start->runs) {
                const auto kind = start->outcome.kind;
                if (kind != install::Outcome::Kind::Ended) quiet::LogSetupNotRun(4, g_strStep4Setup, start->outcome);
                if (kind == install::Outcome::Kind::NotFound || kind == install::Outcome::Kind::Refused) {
                    // A setup that is not proven is treated as missing: nothing of it runs.
                    ShowWarning(4, -1, true, true);
                    return;
                }
            }
        }
    }
    Timer2->SetEnabled(true);
}

void Tfrm_Main::Timer2Timer() {
    if (g_bStep4Running != 0) {
        if (g_bStep4UiLocked != 0) return;
        EnableExitButton(false);
        g_bStep4UiLocked = 1;
        ShowStep4Buttons(false, false);
        return;
    }
    EnableExitButton(true);
    Timer2->SetEnabled(false);
    CheckStep4();
    if (labStep4_status->Caption() == TranslateText(L"OK")) AskRebootAfterStep4();
}

void Tfrm_Main::AskRebootAfterStep4() {
    if (OfferedRestart(ShowWarning(5, -1, true, true)) == Restart::Requested) Close();
}

// ---------------------------------------------------------------- run after restart

void Tfrm_Main::SetAutoRun(int mode) {
    if (mode == 1) autorun::Register();
    if (mode == 2) autorun::Remove();
}

void Tfrm_Main::Button2Click() { SetAutoRun(1); }
void Tfrm_Main::Button3Click() { SetAutoRun(2); }

// ---------------------------------------------------------------- exit

void Tfrm_Main::labExitClick() {
    if (imgBtnExit_x->Visible()) return;  // Exit looks disabled while an installation runs
    // A restart that Windows refuses stays owed: the window stays, and the next
    // Exit offers it again.
    if (g_bRebootPending && OfferedRestart(ShowWarning(0, -1, true, true)) == Restart::Refused) return;
    Close();
}
