// Stands in for RegSchdTask.exe in test program folders: it records how it was
// started and does nothing else. Each run appends one UTF-8 line,
//   <its whole command line> TAB <its working folder> TAB <start tick> TAB <end tick> LF
// (GetTickCount64 values) to the file named by VW_TASK_TOOL_LOG, or else to
// RegSchdTask.log beside itself. VW_TASK_TOOL_DELAY_MS makes every run take that
// long, as a slow scheduler would.
#include <windows.h>

#include <string>

namespace {

std::wstring LogPath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"VW_TASK_TOOL_LOG", path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) return path;
    const DWORD len = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path, len);
    return self.substr(0, self.find_last_of(L'\\') + 1) + L"RegSchdTask.log";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const ULONGLONG start = ::GetTickCount64();
    wchar_t cwd[MAX_PATH] = {}, delay[32] = {};
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    if (::GetEnvironmentVariableW(L"VW_TASK_TOOL_DELAY_MS", delay, 32) > 0) ::Sleep(static_cast<DWORD>(_wtoi(delay)));
    const std::wstring line = std::wstring(::GetCommandLineW()) + L"\t" + cwd + L"\t" + std::to_wstring(start) + L"\t" +
                              std::to_wstring(::GetTickCount64()) + L"\n";
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &bytes[0], n, nullptr, nullptr);
    // Starts that overlap append whole lines: the handle appends, and one write is one line.
    HANDLE f = ::CreateFileW(LogPath().c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(f);
    return 0;
}
