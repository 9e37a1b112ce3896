#include <gtest/gtest.h>

#include "child_process.h"
#include "ui/Forms.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application::Initialize();
    vwtest::TaskToolLog();  // the task tool's runs, wherever the wizard starts it from
    return RUN_ALL_TESTS();
}
