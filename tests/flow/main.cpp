#include <gtest/gtest.h>

#include "acl_model.h"
#include "system/StartedFiles.h"
#include "child_process.h"
#include "ui/Forms.h"
#include "app/Product.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vwtest::ModelAccessLists();    // Wine keeps no access lists
    started::HoldProgramFolder();  // as start-up does
    ui::Application::Initialize(kWizardProduct);
    vwtest::TaskToolLog();  // the task tool's runs, wherever the wizard starts it from
    return RUN_ALL_TESTS();
}
