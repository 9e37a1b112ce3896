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

tarn::unique_hmodule LoadSystemLibrary(const wchar_t* name) {
    tarn::unique_hmodule module(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module && !SearchFlagsKnown()) module.reset(LoadSystemDll(name));
    return module;
}

bool SearchFlagsKnown() { return SystemFunction(L"kernel32.dll", "AddDllDirectory") != nullptr; }

FARPROC SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE module = ::GetModuleHandleW(dll);
    if (!module) module = LoadSystemDll(dll);  // stays loaded, as an import would
    return GetProc<FARPROC>(module, name);
}

}  // namespace util
