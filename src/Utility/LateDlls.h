// Functions of Windows DLLs that nothing needs before the window's first paint: the
// shell, its light-weight utilities, COM and OLE automation. They are looked up at their
// first use, from the system folder, rather than imported: every imported DLL is
// loaded and initialised before the program's first line runs, so each costs the
// start-up its load time. On failure to load, each gives the failure result of the
// function itself (with ERROR_PROC_NOT_FOUND as the last error).
#pragma once
#include <windows.h>
#include <oleauto.h>

// <shellapi.h> would turn every ShellExecute into ShellExecuteW, a method of the
// desktop shell's interfaces too.
struct _SHELLEXECUTEINFOW;
struct _SHFILEINFOW;
typedef struct _SHELLEXECUTEINFOW SHELLEXECUTEINFOW;
typedef struct _SHFILEINFOW SHFILEINFOW;

namespace late {

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT infoSize, UINT flags);

HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR access, LONG services, SOLE_AUTHENTICATION_SERVICE* serviceList,
                             void* reserved1, DWORD authentication, DWORD impersonation, void* authList,
                             DWORD capabilities, void* reserved3);

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
HRESULT VariantClear(VARIANT* v);
inline void VariantInit(VARIANT* v) { v->vt = VT_EMPTY; }  // all that VariantInit does

}  // namespace late
