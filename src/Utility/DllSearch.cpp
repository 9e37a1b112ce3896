#include "Utility/DllSearch.h"

#include <windows.h>

#include "Utility/SystemDlls.h"

namespace util {

// The Windows DLLs that a loader trace of a whole walk on the simulated PC (the
// typical run, restarts included; scripts/trace-dll-loads.sh) shows loaded by name
// after start, less the KnownDLLs of Windows 7 (always taken from the system
// folder); with the libraries our code loads itself, so that their own imports
// are found in the system folder too.
const wchar_t* const kDllsLoadedByName[] = {
    L"uxtheme.dll",  // the window theme: user32 loads it for the first window
    L"gdiplus.dll",  // the pictures
    L"oleacc.dll",   // screen readers
};
const int kDllsLoadedByNameCount = static_cast<int>(sizeof(kDllsLoadedByName) / sizeof(kDllsLoadedByName[0]));

void LockDownDllSearch() {
    ::SetDllDirectoryW(L"");  // the current folder leaves the search
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault = SystemFunction<SetDefaultDllDirectoriesFn>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // A DLL loaded once is found by its name from then on, wherever it came from.
    for (int i = 0; i < kDllsLoadedByNameCount; ++i) LoadSystemDll(kDllsLoadedByName[i]);
}

}  // namespace util
