// Reads one registry value as a short text (REG_SZ) or a 32-bit number (REG_DWORD).
#pragma once
#include <windows.h>

// dest: std::wstring* for REG_SZ, DWORD* for REG_DWORD. A text of at most 126
// characters is read; anything longer, a missing key or value, or another type gives
// false and leaves dest as it was. The stored type of the value is not checked.
bool ReadRegValue(HKEY hRoot, const wchar_t* szSubKey, const wchar_t* szValueName, DWORD dwType, void* pDest);
