// What proving the support disc's setup adds to a click on step 3's install
// button, on the window thread, before the setup starts.
//   proof_bench.exe click   clicks step 3 six times in one process: the time
//                           from the click to the setup's process being created
//                           (disc search, proof, start), the first click with the
//                           first proof of the process, then five more;
//   proof_bench.exe parts   in a fresh process, the proof alone six times (the
//                           first loads crypt32, wintrust and the root store) and
//                           the disc search alone, for the breakdown.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "acl_model.h"
#include "app/WarningDlg.h"
#include "clock.h"
#include "disc_fixture.h"
#include "imports.h"
#include "lang/KsMultiLangDll.h"
#include "system/StartedFiles.h"
#include "system/ProvenSetup.h"
#include "app/Product.h"

namespace {

double Now() { return vwtest::NowMs(); }

using CreateProcessWFn = decltype(&::CreateProcessW);
CreateProcessWFn g_createProcess = nullptr;
double g_createdAt = 0;
BOOL WINAPI TimedCreateProcess(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                               BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si,
                               LPPROCESS_INFORMATION pi) {
    const BOOL ok = g_createProcess(app, cmd, pa, ta, inherit, flags, env, dir, si, pi);
    if (ok && g_createdAt == 0) g_createdAt = Now();  // a refused start made no setup's process
    return ok;
}

// Step 4 finds no setup on this disc: its message is answered at once.
void CALLBACK AnswerMessage(HWND, UINT, UINT_PTR, DWORD) {
    if (frmWarning->Visible() && frmWarning->ModalResult() == ui::mrNone) frmWarning->SetModalResult(ui::mrOk);
}

void Print(const char* what, const std::vector<double>& ms) {
    std::vector<double> later(ms.begin() + 1, ms.end());
    std::sort(later.begin(), later.end());
    std::printf("%-44s first %7.1f ms   later: median %6.1f  min %6.1f  max %6.1f ms\n", what, ms[0],
                later[later.size() / 2], later.front(), later.back());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool clicks = argc < 2 || wcscmp(argv[1], L"parts") != 0;
    vwtest::ModelAccessLists();    // Wine keeps no access lists
    started::HoldProgramFolder();  // as start-up does
    ui::Application::Initialize(kWizardProduct);
    testing::InitGoogleTest();  // the disc helper reports through gtest's checks
    frm_Main = new Tfrm_Main();
    ui::Application::SetMainForm(frm_Main);
    frmWarning = new TfrmWarning(frm_Main);
    ::ShowWindow(frm_Main->Handle(), SW_SHOWNA);
    ::UpdateWindow(frm_Main->Handle());
    simdisc::Disc disc(true, false, 0);

    std::vector<double> ms;
    if (clicks) {
        g_createProcess = reinterpret_cast<CreateProcessWFn>(
            vwtest::ReplaceImport("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&TimedCreateProcess)));
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, AnswerMessage);
        for (int i = 0; i < 6; ++i) {
            frm_Main->ShowStep3Buttons(true, true);
            frm_Main->labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
            g_createdAt = 0;
            const double clickAt = Now();
            frm_Main->labStep3_statusClick();  // returns when the setup has ended and step 4 asked for its disc
            if (g_createdAt == 0) {
                std::printf("click %d started no setup\n", i + 1);
                return 1;
            }
            ms.push_back(g_createdAt - clickAt);
        }
        ::KillTimer(nullptr, timer);
        // A process made and then ended by the image check is no setup started.
        if (disc.Starts(L"VGA").size() != ms.size()) {
            std::printf("%zu clicks, %zu starts of the setup\n", ms.size(), disc.Starts(L"VGA").size());
            return 1;
        }
        std::printf("step 3's click, on the window thread, until the setup's process is created:\n");
        Print("  click -> setup started (search, proof, start)", ms);
    } else {
        for (int i = 0; i < 6; ++i) {
            const double at = Now();
            const install::ProvenSetup setup = install::ProvenSetup::Prove(disc.VgaSetup());
            ms.push_back(Now() - at);
            if (!setup) {
                std::printf("the disc's setup was not proven\n");
                return 1;
            }
        }
        Print("  the proof alone", ms);
        ms.clear();
        for (int i = 0; i < 6; ++i) {
            std::wstring path = L":\\Drivers\\VGA\\KestovaSetup.exe";
            const double at = Now();
            frm_Main->FindSupportDisc(g_szDiscRoot, 10, path);
            ms.push_back(Now() - at);
        }
        Print("  the disc search alone", ms);
    }
    delete frmWarning;
    delete frm_Main;
    return 0;
}
