#include <gtest/gtest.h>

#include "child_process.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vwtest::TaskToolLog();  // any run of the task tool, wherever the wizard starts it from
    return RUN_ALL_TESTS();
}
