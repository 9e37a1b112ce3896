// Reads one registry value as a short text (REG_SZ) or a 32-bit number (REG_DWORD).
#pragma once
#include <windows.h>

// dest: std::wstring* for REG_SZ, DWORD* for REG_DWORD. A text of at most 126
// characters is read; anything longer, a missing key or value, or another type gives
// false and leaves dest as it was. The stored type of the value is not checked.
// view: 0 for the process's own registry view, or KEY_WOW64_64KEY / KEY_WOW64_32KEY.
bool ReadRegValue(HKEY hRoot, const wchar_t* szSubKey, const wchar_t* szValueName, DWORD dwType, void* pDest,
                  REGSAM view = 0);

// The same from the 64-bit registry view, else from the 32-bit one, whichever build
// runs: 32-bit and 64-bit setups write HKLM\SOFTWARE keys to different views on
// 64-bit Windows (on 32-bit Windows there is only one view).
bool ReadRegValueEitherView(HKEY hRoot, const wchar_t* szSubKey, const wchar_t* szValueName, DWORD dwType, void* pDest);
