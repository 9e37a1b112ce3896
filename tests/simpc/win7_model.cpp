#include "win7_model.h"

#include <windows.h>

#include <cstring>

#include "imports.h"
#include "simpc_pc.h"

namespace vwtest {

namespace {

bool g_withUpdate = false;

using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using LoadLibraryExFn = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
using AssignFn = BOOL(WINAPI*)(HANDLE, HANDLE);
using IsInJobFn = BOOL(WINAPI*)(HANDLE, HANDLE, PBOOL);

// The real functions, taken from kernel32 before any import is replaced (the
// model's own imports may be among those it replaces).
struct Real {
    GetProcAddressFn getProcAddress;
    LoadLibraryExFn loadLibraryEx;
    AssignFn assign;
    IsInJobFn isProcessInJob;
    BOOL(WINAPI* getVersionEx)(OSVERSIONINFOW*);
};
Real g_real{};

template <typename Fn>
void Take(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

// What Windows 7 SP1 lacks: Windows 8 and later's, and KB2533623's without it.
const char* const kAfterWindows7[] = {
    "GetDpiForWindow",
    "GetDpiForSystem",
    "SetThreadDpiAwarenessContext",
    "GetThreadDpiAwarenessContext",
    "GetSystemMetricsForDpi",
    "AdjustWindowRectExForDpi",
    "EnableNonClientDpiScaling",
    "GetDpiForMonitor",
    "SetProcessDpiAwarenessContext",
    "CreateFile2",
    "GetSystemTimePreciseAsFileTime",
};
const char* const kUpdate[] = {"SetDefaultDllDirectories", "AddDllDirectory", "RemoveDllDirectory"};

template <size_t N>
bool Among(const char* name, const char* const (&names)[N]) {
    for (const char* n : names)
        if (strcmp(n, name) == 0) return true;
    return false;
}

FARPROC WINAPI ModelGetProcAddress(HMODULE module, LPCSTR name) {
    if (reinterpret_cast<ULONG_PTR>(name) > 0xFFFF &&
        (Among(name, kAfterWindows7) || (!g_withUpdate && Among(name, kUpdate)))) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return g_real.getProcAddress(module, name);
}

constexpr DWORD kSearchFlags = 0x00001F00;  // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR ... _DEFAULT_DIRS

HMODULE WINAPI ModelLoadLibraryEx(LPCWSTR name, HANDLE file, DWORD flags) {
    if (!g_withUpdate && (flags & kSearchFlags)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return g_real.loadLibraryEx(name, file, flags);
}

// Windows 7 nests no jobs: a process in a job stays in that one.
BOOL WINAPI ModelAssignProcessToJobObject(HANDLE job, HANDLE process) {
    BOOL in = FALSE;
    if (g_real.isProcessInJob(process, nullptr, &in) && in) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return g_real.assign(job, process);
}

void SevenSp1(OSVERSIONINFOW* info) {
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    wcscpy(info->szCSDVersion, L"Service Pack 1");
}
BOOL WINAPI ModelGetVersionExW(OSVERSIONINFOW* info) {
    if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                  info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
        ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (!g_real.getVersionEx(info)) return FALSE;
    SevenSp1(info);
    if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
        auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
        ex->wServicePackMajor = 1;
        ex->wServicePackMinor = 0;
    }
    return TRUE;
}

}  // namespace

Windows WindowsOfThePc() {
    wchar_t value[32] = {};
    DWORD size = sizeof(value);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, simpc::kSimKey, simpc::kWindowsValue, RRF_RT_REG_SZ, nullptr, value,
                       &size) != ERROR_SUCCESS)
        return Windows::AsWineIs;
    if (_wcsicmp(value, L"7") == 0) return Windows::Seven;
    if (_wcsicmp(value, L"7-KB2533623") == 0) return Windows::SevenWithKb2533623;
    return Windows::AsWineIs;
}

void ModelWindows(Windows windows) {
    if (windows == Windows::AsWineIs) return;
    g_withUpdate = windows == Windows::SevenWithKb2533623;
    if (!g_real.getProcAddress) {
        Take(g_real.getProcAddress, "GetProcAddress");
        Take(g_real.loadLibraryEx, "LoadLibraryExW");
        Take(g_real.assign, "AssignProcessToJobObject");
        Take(g_real.isProcessInJob, "IsProcessInJob");
        Take(g_real.getVersionEx, "GetVersionExW");
    }
    const struct {
        const char* name;
        void* model;
    } entries[] = {
        {"GetProcAddress", reinterpret_cast<void*>(&ModelGetProcAddress)},
        {"LoadLibraryExW", reinterpret_cast<void*>(&ModelLoadLibraryEx)},
        {"AssignProcessToJobObject", reinterpret_cast<void*>(&ModelAssignProcessToJobObject)},
        {"GetVersionExW", reinterpret_cast<void*>(&ModelGetVersionExW)},
    };
    for (const auto& e : entries) ReplaceImport("kernel32.dll", e.name, e.model);
}

}  // namespace vwtest
