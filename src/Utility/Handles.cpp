#include "Utility/Handles.h"

#include <string>

#include "Utility/SystemDlls.h"

namespace tarn {

unique_hmodule LoadSystemLibrary(const wchar_t* name) {
    unique_hmodule module(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Windows 7 without update KB2533623 (a fresh installation, where this wizard
    // typically runs) rejects the LOAD_LIBRARY_SEARCH_* flags: name the file in
    // the system folder instead.
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        const std::wstring system = util::SystemFolder();
        if (!system.empty()) module.reset(::LoadLibraryW((system + name).c_str()));
    }
    return module;
}

}  // namespace tarn
