// Stands in for RegSchdTask.exe beside the flow tests: records how it was started.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t temp[MAX_PATH], cwd[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::wstring line = std::wstring(GetCommandLineW()) + L"\t" + cwd + L"\n";
    HANDLE f = CreateFileW((std::wstring(temp) + L"vw-regschdtask.log").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(f, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(f);
    }
    return 0;
}
