#include "app/DriverCheck.h"

#include <windows.h>

#include "system/RegValue.h"

bool IsDriverInstalled(std::wstring instanceId) {
    // The fixed control set, not the alias of the current one.
    const std::wstring prefix = L"System\\ControlSet001\\Enum\\";
    constexpr size_t kKeyPathChars = 512;  // terminator included
    if (prefix.size() + instanceId.size() >= kKeyPathChars) return false;
    const std::wstring keyPath = prefix + instanceId;

    std::wstring mfg;
    if (!ReadRegValue(HKEY_LOCAL_MACHINE, keyPath.c_str(), L"Mfg", REG_SZ, &mfg)) return false;
    // The standard display driver's entry names its manufacturer section "std" after other text.
    const size_t pos = mfg.find(L"std");
    return pos == std::wstring::npos || pos == 0;
}
