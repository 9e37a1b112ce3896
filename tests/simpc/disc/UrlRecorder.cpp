// UrlRecorder.exe: stands in for the web browser of a test prefix.
//   UrlRecorder.exe <log file> <address>
// appends the address as one line (UTF-8) to the log file and ends. Registered as
// the open command of https and http by install-url-recorder.sh. It also appends
// the id of the process that started it to "<log file>.parents".
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    std::wstring line = argv[2];
    for (int i = 3; i < argc; ++i) line += std::wstring(L" ") + argv[i];
    line += L"\r\n";
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, &bytes[0], n, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    const std::wstring log = argv[1];
    ::CreateDirectoryW(log.substr(0, log.find_last_of(L'\\')).c_str(), nullptr);
    HANDLE f = ::CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ::LocalFree(argv);
    if (f == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(f);
    // Who started the "browser": one process id a line in "<log>.parents".
    DWORD parent = 0;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == ::GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    ::CloseHandle(snapshot);
    const std::string text = std::to_string(parent) + "\r\n";
    HANDLE p =
        ::CreateFileW((log + L".parents").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (p != INVALID_HANDLE_VALUE) {
        ::WriteFile(p, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ::CloseHandle(p);
    }
    return 0;
}
