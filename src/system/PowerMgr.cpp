#include "system/PowerMgr.h"

#include "Utility/Handles.h"
#include "Utility/WindowsVersion.h"

namespace {
ExitWindowsProc g_exitWindows = ::ExitWindowsEx;

bool AdjustPrivilege(const wchar_t* privilege, const wchar_t* systemName, DWORD attributes) {
    tarn::unique_handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) return false;
    TOKEN_PRIVILEGES tp{};
    if (!::LookupPrivilegeValueW(systemName, privilege, &tp.Privileges[0].Luid)) return false;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = attributes;
    ::SetLastError(ERROR_SUCCESS);
    ::AdjustTokenPrivileges(token.get(), FALSE, &tp, 0, nullptr, nullptr);
    // ERROR_NOT_ALL_ASSIGNED: the token does not hold the privilege.
    return ::GetLastError() == ERROR_SUCCESS;
}
}  // namespace

ExitWindowsProc SetExitWindowsProc(ExitWindowsProc proc) {
    ExitWindowsProc old = g_exitWindows;
    g_exitWindows = proc ? proc : ::ExitWindowsEx;
    return old;
}

bool IsWinNT() {
    OSVERSIONINFOW info;
    return util::WindowsVersion(info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

bool EnablePrivilege(const wchar_t* privilege, const wchar_t* systemName) {
    return AdjustPrivilege(privilege, systemName, SE_PRIVILEGE_ENABLED);
}

void DisablePrivilege(const wchar_t* privilege, const wchar_t* systemName) {
    AdjustPrivilege(privilege, systemName, 0);
}

bool EnableShutdownPrivilege() { return IsWinNT() ? EnablePrivilege(SE_SHUTDOWN_NAME, nullptr) : true; }

void DisableShutdownPrivilege() {
    if (IsWinNT()) DisablePrivilege(SE_SHUTDOWN_NAME, nullptr);
}

bool RebootSystem(int force, DWORD reason) {
    if (!EnableShutdownPrivilege()) {
        DisableShutdownPrivilege();
        return false;
    }
    UINT flags = EWX_REBOOT;
    if (force == 1)
        flags |= EWX_FORCE;
    else if (force != 0)
        flags |= EWX_FORCEIFHUNG;
    const bool accepted = g_exitWindows(flags, reason) != FALSE;
    DisableShutdownPrivilege();
    return accepted;
}
