// Restarting Windows with the shutdown privilege.
#pragma once
#include <windows.h>

bool IsWinNT();
bool EnablePrivilege(const wchar_t* privilege, const wchar_t* systemName);
void DisablePrivilege(const wchar_t* privilege, const wchar_t* systemName);
bool EnableShutdownPrivilege();
void DisableShutdownPrivilege();
// force: 0 normal, 1 force, any other value force-if-hung. True when Windows accepted the request.
bool RebootSystem(int force, DWORD reason);

// The call that asks Windows to restart. Replaceable so that a test can watch
// the request without restarting the machine; returns the previous one.
using ExitWindowsProc = BOOL(WINAPI*)(UINT flags, DWORD reason);
ExitWindowsProc SetExitWindowsProc(ExitWindowsProc proc);
