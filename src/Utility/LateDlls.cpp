#include "Utility/LateDlls.h"

#include <shellapi.h>
#include <shlobj.h>

#include "Utility/SystemDlls.h"

namespace late {
namespace {

// The function, looked up once; null (with the last error set) where it cannot be had.
template <typename Fn>
Fn Function(const wchar_t* dll, const char* name) {
    Fn fn = util::SystemFunction<Fn>(dll, name);
    if (!fn) ::SetLastError(ERROR_PROC_NOT_FOUND);
    return fn;
}

#define LATE_FUNCTION(dll, name) static const auto fn = Function<decltype(&::name)>(dll, #name)

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
    LATE_FUNCTION(L"shell32.dll", ShellExecuteExW);
    return fn ? fn(info) : FALSE;
}

HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path) {
    LATE_FUNCTION(L"shell32.dll", SHGetFolderPathW);
    return fn ? fn(owner, folder, token, flags, path) : E_FAIL;
}

DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT infoSize, UINT flags) {
    LATE_FUNCTION(L"shell32.dll", SHGetFileInfoW);
    return fn ? fn(path, attributes, info, infoSize, flags) : 0;
}

HRESULT CoInitializeEx(void* reserved, DWORD flags) {
    LATE_FUNCTION(L"ole32.dll", CoInitializeEx);
    return fn ? fn(reserved, flags) : E_FAIL;
}

void CoUninitialize() {
    LATE_FUNCTION(L"ole32.dll", CoUninitialize);
    if (fn) fn();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    LATE_FUNCTION(L"ole32.dll", CoCreateInstance);
    if (!fn) {
        if (object) *object = nullptr;
        return REGDB_E_CLASSNOTREG;
    }
    return fn(clsid, outer, context, iid, object);
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR access, LONG services, SOLE_AUTHENTICATION_SERVICE* serviceList,
                             void* reserved1, DWORD authentication, DWORD impersonation, void* authList,
                             DWORD capabilities, void* reserved3) {
    LATE_FUNCTION(L"ole32.dll", CoInitializeSecurity);
    return fn ? fn(access, services, serviceList, reserved1, authentication, impersonation, authList, capabilities,
                   reserved3)
              : E_FAIL;
}

BSTR SysAllocString(const OLECHAR* text) {
    LATE_FUNCTION(L"oleaut32.dll", SysAllocString);
    return fn ? fn(text) : nullptr;
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    LATE_FUNCTION(L"oleaut32.dll", SysAllocStringLen);
    return fn ? fn(text, length) : nullptr;
}

void SysFreeString(BSTR text) {
    LATE_FUNCTION(L"oleaut32.dll", SysFreeString);
    if (fn) fn(text);
}

HRESULT VariantClear(VARIANT* v) {
    LATE_FUNCTION(L"oleaut32.dll", VariantClear);
    return fn ? fn(v) : E_FAIL;
}

}  // namespace late
