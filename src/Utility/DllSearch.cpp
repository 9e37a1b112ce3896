#include "Utility/DllSearch.h"

#include <windows.h>

#include "Utility/SystemDlls.h"

namespace util {

void LockDownDllSearch(std::initializer_list<const wchar_t*> loadedByName, bool programFolderTrusted) {
    ::SetDllDirectoryW(L"");  // the current folder leaves the search
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault = SystemFunction<SetDefaultDllDirectoriesFn>(L"kernel32.dll", "SetDefaultDllDirectories");
    const DWORD search =
        LOAD_LIBRARY_SEARCH_SYSTEM32 | (programFolderTrusted ? LOAD_LIBRARY_SEARCH_APPLICATION_DIR : 0);
    if (setDefault && setDefault(search)) return;
    // A DLL loaded once is found by its name from then on, wherever it came from.
    for (const wchar_t* name : loadedByName) LoadSystemDll(name);
}

}  // namespace util
