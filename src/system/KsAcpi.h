// The maker's firmware interface library, KSACPI.DLL, imported by ordinal.
#pragma once
#include <windows.h>

extern "C" {
unsigned int __stdcall AcpiOpen(void);                                                          // ordinal 1
unsigned int __stdcall AcpiSetDeviceStatus(unsigned int deviceId, unsigned int value, unsigned int flags);  // 2
unsigned int __stdcall AcpiGetDeviceStatus(unsigned int deviceId, unsigned int* status);      // 3
}

// The firmware's integrated-graphics switch; status 1 means enabled.
constexpr DWORD IGPU_DEVICE_ID = 0x11070015;

namespace acpi {
// True exactly when bit 0 of the library's result is set.
inline bool SetDeviceStatus(DWORD deviceId, DWORD value) {
    return (::AcpiSetDeviceStatus(deviceId, value, 1) & 1u) != 0;
}
inline bool GetDeviceStatus(DWORD deviceId, DWORD& status) {
    unsigned int value = 0;
    if ((::AcpiGetDeviceStatus(deviceId, &value) & 1u) == 0) return false;
    status = value;
    return true;
}
}  // namespace acpi
