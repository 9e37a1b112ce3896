#include <gtest/gtest.h>
#include <windows.h>

#include "app/MainForm.h"
#include "app/WarningDlg.h"
#include "acl_model.h"
#include "system/StartedFiles.h"
#include "child_process.h"
#include "app/Product.h"

int ChildScenario(const char* name);         // power_test.cpp
int DesktopShellScenario(const char* name);  // support_site_test.cpp: 99 when not one of its own

int main(int argc, char** argv) {
    if (const char* scenario = vwtest::ChildScenario(argc, argv)) {
        const int shell = DesktopShellScenario(scenario);
        return shell != 99 ? shell : ChildScenario(scenario);
    }
    vwtest::ModelAccessLists();    // Wine keeps no access lists
    started::HoldProgramFolder();  // as start-up does
    ui::Application::Initialize(kWizardProduct);
    vwtest::TaskToolLog();  // the task tool's runs, wherever the wizard starts it from
    // The wizard's forms, made the way start-up makes them; nothing is shown.
    frm_Main = new Tfrm_Main();
    ui::Application::SetMainForm(frm_Main);
    frmWarning = new TfrmWarning(frm_Main);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
