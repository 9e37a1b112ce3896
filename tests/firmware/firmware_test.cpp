// The wizard's calls into the firmware library, as a recording KSACPI.DLL beside
// this program sees them: the library is opened once, while the window is built
// and before any status is read, and the switch is written with 1 as the third
// argument.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/MainForm.h"
#include "files.h"
#include "ui/Forms.h"
#include "app/Product.h"

namespace {

std::wstring CallLog() { return vwtest::OwnFolder() + L"ksacpi-calls.log"; }

TEST(Firmware, OpenedOnceBeforeAnyReadAndWrittenWithOneAsTheThirdArgument) {
    ::DeleteFileW(CallLog().c_str());
    auto* form = new Tfrm_Main();
    EXPECT_FALSE(form->IsIGpuEnabled());  // the recorder's switch reads as off
    form->EnableIGpu();
    form->IsIGpuEnabled();
    delete form;

    const std::vector<std::wstring> want = {
        L"AcpiOpen",
        L"AcpiGetDeviceStatus 11070015",
        L"AcpiSetDeviceStatus 11070015 1 1",
        L"AcpiGetDeviceStatus 11070015",
    };
    EXPECT_EQ(want, vwtest::ReadLines(CallLog()));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ui::Application::Initialize(kWizardProduct);
    return RUN_ALL_TESTS();
}
