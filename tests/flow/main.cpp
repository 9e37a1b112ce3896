#include <gtest/gtest.h>

#include "ui/Forms.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application::Initialize();
    return RUN_ALL_TESTS();
}
