// RegSchdTask.exe: registers or deletes the scheduled task that starts a program
// again at the user's next logon (TaskAccount.h: whose), and starts that program
// with elevation when the task runs it through the tool. No window, no questions;
// see TaskCommand.h for the command line. Exit codes: 0 done, 2 malformed command
// line (with -E also: a program not beside the tool; with -R also: a definition
// that cannot hold the user's name), 3 the scheduler refused or failed, 4 the
// program was not started (-E).
#include <windows.h>
#include <objbase.h>

#include <string>

#include "TaskAccount.h"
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
        ReportError(L"usage: RegSchdTask -R -T:\"<task>\" -P:\"<program>\" [-A:\"<arguments>\"] | -D -T:\"<task>\" | "
                    L"-E -P:\"<program>\" [-A:\"<arguments>\"]");
        return kExitUsage;
    }
    wchar_t self[MAX_PATH] = {};
    const DWORD selfLength = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring tool = selfLength > 0 && selfLength < MAX_PATH ? self : L"";
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(init)) {
        ReportError(L"COM could not be initialised: " + Hex(init));
        return kExitScheduler;
    }
    if (request.action == regschd::Action::Elevate) {
        const int result = regschd::StartElevated(request, tool);
        if (result == kExitUsage) ReportError(L"-E starts only a program beside the tool");
        ::CoUninitialize();
        return result;
    }
    HRESULT hr;
    if (request.action == regschd::Action::Register) {
        FILETIME now{};
        ::GetSystemTimeAsFileTime(&now);
        const std::wstring end = regschd::EndBoundaryAfter(now, regschd::kTaskLifetimeDays);
        std::wstring refusal;
        const std::wstring xml =
            end.empty() || tool.empty() ? std::wstring() : regschd::RegistrationXml(request, tool, end, &refusal);
        if (!refusal.empty()) {  // nothing registered
            ReportError(refusal);
            ::CoUninitialize();
            return kExitUsage;
        }
        hr = xml.empty() ? E_FAIL : regschd::RegisterTaskXml(request.name, xml);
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
