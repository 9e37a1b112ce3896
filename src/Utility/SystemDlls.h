// Windows' own DLLs: loading them from the system folder only, and looking up at
// run time the functions that older Windows versions lack.
#pragma once
#include <windows.h>

#include <string>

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

template <typename Fn>
Fn SystemFunction(const wchar_t* dll, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(SystemFunction(dll, name)));
}

}  // namespace util
