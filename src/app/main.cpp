// VanticWizard: prepares a Kestova PC for the Vanticore Tandro Zeta hybrid-graphics driver.
#include <windows.h>

#include <exception>
#include <string>

#include "app/MainForm.h"
#include "app/Product.h"
#include "app/QuietRun.h"
#include "app/WarningDlg.h"
#include "Utility/DllSearch.h"
#include "system/StartedFiles.h"

namespace {

// The command line without the program name and the blanks and tabs after it.
const wchar_t* CommandTail(const wchar_t* p) {
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // What the run after a restart starts is what was started now (StartedFiles.h).
    started::HoldProgramFolder();
    util::LockDownDllSearch(util::kWizardDllsLoadedByName);
    // A deployment tool's command line: no window at all, and an exit code to read.
    const std::wstring tail = CommandTail(::GetCommandLineW());
    if (quiet::IsUnattended(tail)) return quiet::Main(tail);
    try {
        // One wizard at a time; the mutex is held until the process ends.
        HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"VanticWizard");
        if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) return 0;

        // Without COM the windows work all the same; screen readers may not.
        (void)ui::Application::Initialize(kWizardProduct);
        if (tail == L"-d") ::Sleep(10000);

        frm_Main = new Tfrm_Main();
        ui::Application::SetMainForm(frm_Main);
        frmWarning = new TfrmWarning(frm_Main);
        ui::Application::Run();
    } catch (...) {
        ui::Application::ShowCurrentException();
    }
    return 0;
}
