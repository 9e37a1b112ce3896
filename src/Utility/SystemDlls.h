// Windows' own DLLs: loading them from the system folder only, and looking up at
// run time the functions that older Windows versions lack.
#pragma once
#include <windows.h>

#include <string>
#include <type_traits>

#include "Utility/Handles.h"

namespace util {

// The system folder with a trailing backslash; empty when it cannot be read.
std::wstring SystemFolder();

// Loads the DLL `name` (a bare file name) from the system folder by its full path,
// and the DLLs it imports from there first too; null when it is not there.
HMODULE LoadSystemDll(const wchar_t* name);

// Function `name` (or ordinal) of the system DLL `dll` (a bare file name), looked
// up at run time; null where this Windows lacks it. A DLL not yet loaded is loaded
// from the system folder.
FARPROC SystemFunction(const wchar_t* dll, const char* name);

// An export of `module` as the function type it has; null when it lacks it.
template <typename Fn>
Fn GetProc(HMODULE module, const char* name) noexcept {
    static_assert(std::is_pointer<Fn>::value, "GetProc gives a function pointer");
    if (!module) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

template <typename Fn>
Fn SystemFunction(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(SystemFunction(dll, name)));
}

// True where this Windows knows the LOAD_LIBRARY_SEARCH_* flags of LoadLibraryExW
// (Windows 8 and later, Windows 7 with update KB2533623, which brought them with
// AddDllDirectory). Elsewhere a load with them fails, with an error that only
// Windows 7 documents (ERROR_INVALID_PARAMETER; Windows XP and Vista document none),
// and the caller loads by full path instead.
bool SearchFlagsKnown();

// A DLL of the system folder loaded by its bare name (for example L"oleacc.dll")
// and owned: searched for in the system folder only, or, where Windows does not
// know that search (SearchFlagsKnown), loaded by its full path (LoadSystemDll).
// Null when it cannot be loaded.
tarn::unique_hmodule LoadSystemLibrary(const wchar_t* name);

}  // namespace util
