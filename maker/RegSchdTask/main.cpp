// RegSchdTask.exe: registers or deletes the scheduled task that starts a program
// again at the user's next logon. No window, no questions; see TaskCommand.h for
// the command line. Exit codes: 0 done, 2 malformed command line, 3 the scheduler
// refused or failed.
#include <windows.h>
#include <objbase.h>

#include <string>

#include "TaskCommand.h"
#include "TaskScheduler.h"
#include "Utility/DllSearch.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitScheduler = 3;

// Writes a line to the standard error handle this process inherited, if any.
void ReportError(const std::wstring& text) {
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    const std::wstring line = L"RegSchdTask: " + text + L"\r\n";
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    ::WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::wstring Hex(HRESULT hr) {
    wchar_t text[16];
    wsprintfW(text, L"0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

int Run() {
    regschd::TaskRequest request;
    std::wstring error;
    if (!regschd::ParseTaskCommand(regschd::CommandTail(::GetCommandLineW()), request, error)) {
        ReportError(error);
        ReportError(L"usage: RegSchdTask -R -T:\"<task>\" -P:\"<program>\" [-A:\"<arguments>\"] | -D -T:\"<task>\"");
        return kExitUsage;
    }
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(init)) {
        ReportError(L"COM could not be initialised: " + Hex(init));
        return kExitScheduler;
    }
    HRESULT hr;
    if (request.action == regschd::Action::Register) {
        const std::wstring user = regschd::CurrentUserSid();
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        const std::wstring end = regschd::EndBoundaryAfter(now, regschd::kTaskLifetimeDays);
        hr = user.empty() || end.empty()
                 ? E_FAIL
                 : regschd::RegisterTaskXml(request.name, regschd::BuildTaskXml(request, user, end));
        if (FAILED(hr)) ReportError(L"registering task \"" + request.name + L"\" failed: " + Hex(hr));
    } else {
        hr = regschd::DeleteTask(request.name);
        if (FAILED(hr)) ReportError(L"deleting task \"" + request.name + L"\" failed: " + Hex(hr));
    }
    ::CoUninitialize();
    return FAILED(hr) ? kExitScheduler : 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The tool runs with administrator rights: DLLs planted beside it or in its
    // current folder must never be picked up. Loaded once it runs, as the loader
    // trace of a whole walk shows (scripts/trace-dll-loads.sh): the theme library,
    // the task scheduler's library and the XML reader that it imports.
    util::LockDownDllSearch({L"uxtheme.dll", L"taskschd.dll", L"xmllite.dll"});
    try {
        return Run();
    } catch (...) {
        ReportError(L"out of memory");
        return kExitScheduler;
    }
}
