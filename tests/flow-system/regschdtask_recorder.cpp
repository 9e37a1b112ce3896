// Stands in for RegSchdTask.exe beside the flow-system tests. It appends one line
// per run to "vw-flowsys-tool-runs.log" in the temp folder (UTF-8): its whole
// command line, its working folder, and the tick counts of its start and of its
// end, tab-separated. The log lies outside its own folder because the wizard
// also runs a copy of it from the protected program copy.
// VW_TOOL_DELAY_MS makes every run take that long, as a slow scheduler would.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const ULONGLONG start = ::GetTickCount64();
    wchar_t temp[MAX_PATH] = {}, cwd[MAX_PATH] = {}, delay[32] = {};
    ::GetTempPathW(MAX_PATH, temp);
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    if (::GetEnvironmentVariableW(L"VW_TOOL_DELAY_MS", delay, 32) > 0) ::Sleep(static_cast<DWORD>(_wtoi(delay)));
    const std::wstring log = std::wstring(temp) + L"vw-flowsys-tool-runs.log";
    const std::wstring line = std::wstring(::GetCommandLineW()) + L"\t" + cwd + L"\t" + std::to_wstring(start) +
                              L"\t" + std::to_wstring(::GetTickCount64()) + L"\n";
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], n, nullptr, nullptr);
    HANDLE f = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(f);
    return 0;
}
