#include "Utility/SystemDlls.h"

namespace util {

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring folder(path, n);
    if (folder.back() != L'\\') folder += L'\\';
    return folder;
}

HMODULE LoadSystemDll(const wchar_t* name) {
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return nullptr;
    // The altered search path starts the search for its imports in its own folder.
    return ::LoadLibraryExW((folder + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE module = ::GetModuleHandleW(dll);
    if (!module) module = LoadSystemDll(dll);  // stays loaded, as an import would
    return module ? ::GetProcAddress(module, name) : nullptr;
}

}  // namespace util
