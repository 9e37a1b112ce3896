// The maker's firmware interface library, KSACPI.DLL, imported by ordinal 1 to 3 only.
// Its exports use the Windows calling convention for DLL exports (WINAPI): on x86 a
// mismatch corrupts the stack, so the stand-in in maker/KSACPI declares them the same way.
#pragma once
#include <windows.h>

#include "Utility/PhaseTimes.h"

extern "C" {
unsigned int WINAPI AcpiOpen(void);                                                                      // ordinal 1
unsigned int WINAPI AcpiSetDeviceStatus(unsigned int deviceId, unsigned int value, unsigned int flags);  // 2
unsigned int WINAPI AcpiGetDeviceStatus(unsigned int deviceId, unsigned int* status);                    // 3
}

// The firmware's integrated-graphics switch; status 1 means enabled.
constexpr DWORD IGPU_DEVICE_ID = 0x11070015;

namespace acpi {
// True exactly when bit 0 of the library's result is set.
inline bool SetDeviceStatus(DWORD deviceId, DWORD value) {
    return (::AcpiSetDeviceStatus(deviceId, value, 1) & 1u) != 0;
}
inline bool GetDeviceStatus(DWORD deviceId, DWORD& status) {
    VW_PHASE("maker library: firmware");
    unsigned int value = 0;
    if ((::AcpiGetDeviceStatus(deviceId, &value) & 1u) == 0) return false;
    status = value;
    return true;
}
}  // namespace acpi
