#include "TaskAccount.h"

#include <sddl.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <string>
#include <vector>

#include "TaskScheduler.h"

namespace regschd {

namespace {

// wtsapi32.dll is not one of the DLLs Windows takes from the system folder only:
// imported, it would be looked for beside the tool first, and the tool also runs
// from the folder the wizard was started from. So it is loaded by its full path.
struct SessionApi {
    using Query = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
    using Free = void(WINAPI*)(PVOID);
    Query query = nullptr;
    Free free = nullptr;
    SessionApi() {
        wchar_t system[MAX_PATH] = {};
        const UINT n = ::GetSystemDirectoryW(system, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        HMODULE dll = ::LoadLibraryExW((std::wstring(system) + L"\\wtsapi32.dll").c_str(), nullptr,
                                       LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!dll) return;
        query = reinterpret_cast<Query>(reinterpret_cast<void*>(::GetProcAddress(dll, "WTSQuerySessionInformationW")));
        free = reinterpret_cast<Free>(reinterpret_cast<void*>(::GetProcAddress(dll, "WTSFreeMemory")));
    }
};

std::wstring SessionText(const SessionApi& api, DWORD session, WTS_INFO_CLASS what) {
    LPWSTR text = nullptr;
    DWORD bytes = 0;
    if (!api.query || !api.free || !api.query(WTS_CURRENT_SERVER_HANDLE, session, what, &text, &bytes) || !text)
        return {};
    std::wstring result = text;
    api.free(text);
    return result;
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(full) : std::wstring();
}

bool SameText(const std::wstring& a, const std::wstring& b) { return ::lstrcmpiW(a.c_str(), b.c_str()) == 0; }

}  // namespace

std::wstring SessionUserSid() {
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return {};
    static const SessionApi api;
    const std::wstring user = SessionText(api, session, WTSUserName);
    if (user.empty()) return {};
    const std::wstring domain = SessionText(api, session, WTSDomainName);
    const std::wstring account = domain.empty() ? user : domain + L"\\" + user;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof(sid), domainSize = 0;
    SID_NAME_USE use;
    ::LookupAccountNameW(nullptr, account.c_str(), sid, &sidSize, nullptr, &domainSize, &use);
    std::vector<wchar_t> domainName(domainSize + 1);
    sidSize = sizeof(sid);
    if (!::LookupAccountNameW(nullptr, account.c_str(), sid, &sidSize, domainName.data(), &domainSize, &use))
        return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return {};
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

std::wstring RegistrationXml(const TaskRequest& request, const std::wstring& tool, const std::wstring& endBoundary,
                             std::wstring* refusal) {
    const std::wstring token = CurrentUserSid(), session = SessionUserSid();
    if (token.empty() && session.empty()) return {};
    if (session.empty() || session == token) return BuildTaskXml(request, token, endBoundary, false, refusal);
    return BuildTaskXml(ElevatingRequest(request, tool), session, endBoundary, true, refusal);
}

int StartElevated(const TaskRequest& request, const std::wstring& tool) {
    // Only a program beside this tool: in the protected copy nobody but
    // administrators can put one there.
    const std::wstring program = FullPath(request.program);
    if (program.empty() || !SameText(FolderOf(program), FolderOf(FullPath(tool))) || SameText(program, FullPath(tool)))
        return 2;
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    SHELLEXECUTEINFOW info{sizeof(info)};
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = request.arguments.empty() ? nullptr : request.arguments.c_str();
    info.lpDirectory = system;
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) ? 0 : 4;
}

}  // namespace regschd
