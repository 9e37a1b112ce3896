// Test program of the inventory. With "--child=<scenario>" it plays one run of the
// wizard's inventory in a fresh process (the log object lives once per process).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "GpuLib/KGL_GpuDevice.h"
#include "child_process.h"

namespace {

// One check as the wizard makes it: a fresh inventory, Enumerate, the count.
void EnumerateOnce() {
    IGpuDevice* devices = new IGpuDevice;
    const bool found = devices->Enumerate();
    std::printf("found=%d count=%u\n", found ? 1 : 0, devices->GetCount());
    delete devices;
}

int RunScenario(const std::string& scenario) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (scenario == "enumerate") {
        EnumerateOnce();
    } else if (scenario == "enumerate-twice") {
        EnumerateOnce();
        EnumerateOnce();
    } else {
        std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
        return 2;
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* scenario = vwtest::ChildScenario(argc, argv)) return RunScenario(scenario);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
