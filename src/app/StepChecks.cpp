#include "app/StepChecks.h"

#include <windows.h>

#include <memory>
#include <string>

#include "GpuLib/KGL_GpuDevice.h"
#include "Utility/WindowsVersion.h"
#include "app/DriverCheck.h"
#include "system/KsAcpi.h"
#include "system/RegValue.h"

namespace steps {

bool IsWin7OrLater() { return util::WindowsAtLeast(6, 1); }

bool CheckGpuDrivers(bool cards, AdapterCount* found) {
    AdapterCount n;
    auto inventory = std::make_unique<IGpuDevice>();
    if (inventory->Enumerate()) {
        const unsigned count = inventory->GetCount();
        for (unsigned i = 0; i < count; ++i) {
            const int bus = inventory->GetBusNumber(i);
            if (cards ? bus > 0 : bus == 0) {
                ++n.count;
                if (IsDriverInstalled(inventory->GetInstanceID(i))) ++n.withDriver;
            }
        }
    }
    inventory.reset();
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
