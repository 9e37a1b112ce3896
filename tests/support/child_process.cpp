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

}  // namespace vwtest
