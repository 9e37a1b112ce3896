#include "child_process.h"

#include <cstdio>

namespace vwtest {

DWORD RunChild(const std::string& scenario, std::string* out, HANDLE token) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    Child child;
    LaunchOptions options;
    options.captureOutput = out != nullptr;
    options.token = token;
    if (!child.Start(Quoted(self) + L" --child=" + std::wstring(scenario.begin(), scenario.end()), options))
        return 0xFFFFFFFF;
    const bool ended = child.Finish(60000);
    if (out) *out = child.Out();
    if (!child.Err().empty()) std::fputs(child.Err().c_str(), stderr);  // its test report, if it failed
    return ended ? child.ExitCode() : 0xFFFFFFFF;
}

std::wstring TaskToolLog() {
    static const std::wstring path = [] {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        const std::wstring log =
            std::wstring(temp) + L"vw-task-tool-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
        ::SetEnvironmentVariableW(L"VW_TASK_TOOL_LOG", log.c_str());
        return log;
    }();
    return path;
}

}  // namespace vwtest
