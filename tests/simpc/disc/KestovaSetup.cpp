// KestovaSetup.exe: stand-in for the two setup programs on the support disc. It
// tells by its own path which one it is:
//   ...\Drivers\VGA\KestovaSetup.exe           on-board graphics driver: gives every
//       display adapter on bus 0 of the simulated PC a vendor "Mfg" value
//   ...\Software\Vantic_Tandro\KestovaSetup.exe hybrid-graphics driver: writes
//       HKLM\SOFTWARE\Vanticore\VanticDriver "InstallDirectory"
// Settings (HKLM\SOFTWARE\VanticSim\Disc, all optional): VgaSeconds / DriverSeconds
// (DWORD, default 3), VgaInstalls / DriverInstalls (DWORD, 0 = end without
// installing), RunLog (text, default C:\VanticSim\setup-runs.log).
// Each run appends two tab-separated lines to the run log:
//   start <TAB> VGA|Driver <TAB> <parameters> <TAB> <working folder> <TAB> show=<n>
//   end   <TAB> VGA|Driver <TAB> installed|not installed
// <parameters> is the command line after the program name; show is the window
// state asked for by the starter (-1 when none was given).
#include <windows.h>

#include <cwctype>
#include <string>

namespace {

const wchar_t kSettingsKey[] = L"SOFTWARE\\VanticSim\\Disc";
const wchar_t kDevicesKey[] = L"SOFTWARE\\VanticSim\\Devices";

DWORD Setting(const wchar_t* name, DWORD fallback) {
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return fallback;
    return value;
}

std::wstring Text(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (::RegGetValueW(root, key, name, RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return {};
    return std::wstring(buffer, size / sizeof(wchar_t));  // a multi-string keeps its inner NULs
}

void AppendLog(const std::wstring& line) {
    std::wstring path = Text(HKEY_LOCAL_MACHINE, kSettingsKey, L"RunLog");
    if (path.empty()) path = L"C:\\VanticSim\\setup-runs.log";
    ::CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    const std::wstring text = line + L"\r\n";
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    for (int attempt = 0; attempt < 50; ++attempt) {  // both setups may write at once
        HANDLE f = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            ::CloseHandle(f);
            return;
        }
        ::Sleep(20);
    }
}

std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

std::wstring CommandTail(const wchar_t* p) {
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

// Every display adapter (PCI class 03) on bus 0 gets its maker's driver.
bool InstallOnBoardDriver() {
    HKEY devices = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, KEY_READ, &devices) != ERROR_SUCCESS) return false;
    bool any = false;
    wchar_t sub[64];
    for (DWORD i = 0;; ++i) {
        DWORD len = 64;
        if (::RegEnumKeyExW(devices, i, sub, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring key = std::wstring(kDevicesKey) + L"\\" + sub;
        DWORD bus = 1, size = sizeof(bus);
        if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"BusNumber", RRF_RT_REG_DWORD, nullptr, &bus, &size) !=
                ERROR_SUCCESS ||
            bus != 0)
            continue;
        if (Lower(Text(HKEY_LOCAL_MACHINE, key.c_str(), L"CompatibleIds")).find(L"cc_0300") == std::wstring::npos)
            continue;
        const std::wstring id = Text(HKEY_LOCAL_MACHINE, key.c_str(), L"InstanceId");
        if (id.empty()) continue;
        HKEY enumKey = nullptr;
        const std::wstring path = L"System\\ControlSet001\\Enum\\" + id;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &enumKey,
                              nullptr) != ERROR_SUCCESS)
            continue;
        const wchar_t mfg[] = L"Intel Corporation";
        any = ::RegSetValueExW(enumKey, L"Mfg", 0, REG_SZ, reinterpret_cast<const BYTE*>(mfg), sizeof(mfg)) ==
                  ERROR_SUCCESS ||
              any;
        ::RegCloseKey(enumKey);
    }
    ::RegCloseKey(devices);
    return any;
}

bool InstallHybridDriver() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vanticore\\VanticDriver", 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const wchar_t dir[] = L"C:\\Program Files\\Vanticore\\VanticDriver\\";
    const bool ok =
        ::RegSetValueExW(key, L"InstallDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof(dir)) ==
        ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t self[MAX_PATH] = {}, cwd[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::wstring path = Lower(self);
    const bool vga = path.find(L"\\drivers\\vga\\") != std::wstring::npos;
    const bool hybrid = path.find(L"\\software\\vantic_tandro\\") != std::wstring::npos;
    const wchar_t* which = vga ? L"VGA" : hybrid ? L"Driver" : L"Unknown";
    STARTUPINFOW si{sizeof(si)};
    ::GetStartupInfoW(&si);
    const int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;
    AppendLog(std::wstring(L"start\t") + which + L"\t" + CommandTail(::GetCommandLineW()) + L"\t" + cwd + L"\tshow=" +
              std::to_wstring(show));
    if (!vga && !hybrid) return 1;
    ::Sleep(Setting(vga ? L"VgaSeconds" : L"DriverSeconds", 3) * 1000);
    bool installed = false;
    if (Setting(vga ? L"VgaInstalls" : L"DriverInstalls", 1) != 0)
        installed = vga ? InstallOnBoardDriver() : InstallHybridDriver();
    AppendLog(std::wstring(L"end\t") + which + L"\t" + (installed ? L"installed" : L"not installed"));
    return 0;
}
