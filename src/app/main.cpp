// VanticWizard: prepares a Kestova PC for the Vanticore Tandro Zeta hybrid-graphics driver.
#include <windows.h>

#include <exception>
#include <string>

#include "GpuLib/KGL_GpuDevice.h"
#include "app/MainForm.h"
#include "app/Product.h"
#include "app/QuietCommandLine.h"
#include "app/QuietRun.h"
#include "app/SingleInstance.h"
#include "app/WarningDlg.h"
#include "Utility/DllSearch.h"
#include "Utility/PhaseTimes.h"
#include "system/AdministratorsFolder.h"
#include "system/StartedFiles.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    VW_PHASE_NEXT("program folder held (the run after a restart)");
    // What the run after a restart starts is what was started now (StartedFiles.h).
    const bool held = started::HoldProgramFolder();
    VW_PHASE_NEXT("DLL search lock-down, single-instance check");
    // The maker's libraries find their companions by name in a folder that only
    // administrators can change (the protected copy, a folder in Program Files).
    util::LockDownDllSearch(util::kWizardDllsLoadedByName, held && admins::IsAdministratorsFolder(*started::Held()));
    // A deployment tool's command line: no window at all, and an exit code to read.
    const std::wstring tail = quiet::CommandTail(::GetCommandLineW());
    if (quiet::IsUnattended(tail)) return quiet::Main(tail);
    try {
        // One wizard at a time, in this session and across sessions; the mutexes are
        // held until the process ends.
        if (!single::TakeWizardMutexes()) return 0;

        ui::Application::SetProduct(kWizardProduct);
        if (tail == L"-d") ::Sleep(10000);

        VW_PHASE_NEXT("wizard window: window, controls, layout");
        frm_Main = new Tfrm_Main();
        ui::Application::SetMainForm(frm_Main);
        // What nothing on the screen waits for comes once the window has been painted:
        // COM (the shell's programs and the desktop shell need it), the message dialog
        // (first shown by a timer or a click) and the adapter log's file.
        HoldGpuLog();
        ui::Application::AfterFirstPaint([] {
            // Without COM the windows work all the same; screen readers may not.
            (void)ui::Application::InitializeCom();
            frmWarning = new TfrmWarning(frm_Main);
            ReleaseGpuLog();
        });
        VW_PHASE_NEXT("window shown to its first paint");
        ui::Application::Run();
    } catch (...) {
        ui::Application::ShowCurrentException();
    }
    return 0;
}
