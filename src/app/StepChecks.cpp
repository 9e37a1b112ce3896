#include "app/StepChecks.h"

#include <windows.h>

#include <memory>

#include "GpuLib/KGL_GpuDevice.h"
#include "Utility/WindowsVersion.h"
#include "app/DriverCheck.h"
#include "app/SupportDisc.h"
#include "system/KsAcpi.h"
#include "system/RegValue.h"

namespace steps {

namespace {

bool CardDrivers(AdapterCount* found) { return CheckGpuDrivers(true, found); }
bool IGpuOn(AdapterCount*) { return IsIGpuEnabled(); }
bool OnBoardDriver(AdapterCount* found) { return CheckGpuDrivers(false, found); }
bool HybridDriver(AdapterCount*) { return IsHybridDriverInstalled(); }

}  // namespace

const Step kSteps[kStepCount] = {
    {1, L"add-in graphics card drivers", CardDrivers, L"card(s)", L"satisfied", L"not satisfied", Action::ByHand,
     nullptr, nullptr, nullptr, 0},
    {2, L"integrated graphics in the firmware", IGpuOn, nullptr, L"on: satisfied", L"off", Action::Firmware, EnableIGpu,
     nullptr, nullptr, 0},
    {3, L"on-board graphics driver", OnBoardDriver, L"adapter(s)", L"satisfied", L"not satisfied", Action::Setup,
     nullptr, disc::kStep3Setup, disc::kStep3Params, 4},
    {4, L"hybrid-graphics driver", HybridDriver, nullptr, L"installed: satisfied", L"not installed", Action::Setup,
     nullptr, disc::kStep4Setup, disc::kStep4Params, 0},
};

const Step& StepNumber(int number) { return kSteps[number - 1]; }

bool IsWin7OrLater() { return util::WindowsAtLeast(6, 1); }

void VisitAdapters(bool cards, const std::function<void(const Adapter&)>& seen) {
    auto inventory = std::make_unique<IGpuDevice>();
    if (inventory->Enumerate()) {
        const unsigned count = inventory->GetCount();
        for (unsigned i = 0; i < count; ++i) {
            Adapter a;
            a.instanceId = inventory->GetInstanceID(i);
            a.bus = inventory->GetBusNumber(i);
            a.ofKind = cards ? a.bus > 0 : a.bus == 0;
            a.driver = a.ofKind && IsDriverInstalled(a.instanceId);
            seen(a);
        }
    }
}

bool CheckGpuDrivers(bool cards, AdapterCount* found) {
    AdapterCount n;
    VisitAdapters(cards, [&n](const Adapter& a) {
        if (!a.ofKind) return;
        ++n.count;
        if (a.driver) ++n.withDriver;
    });
    if (found) *found = n;
    return n.withDriver == n.count && n.count > 0;
}

bool IsIGpuEnabled() {
    DWORD status = 0;
    return acpi::GetDeviceStatus(IGPU_DEVICE_ID, status) && status == 1;
}

bool EnableIGpu() { return acpi::SetDeviceStatus(IGPU_DEVICE_ID, 1); }

bool IsHybridDriverInstalled() {
    std::wstring installDirectory;
    return ReadRegValueEitherView(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vanticore\\VanticDriver", L"InstallDirectory", REG_SZ,
                                  &installDirectory);
}

}  // namespace steps
