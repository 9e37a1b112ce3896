// KestovaSetup.exe: stand-in for the two setup programs on the support disc. It
// tells by its own path which one it is:
//   ...\Drivers\VGA\KestovaSetup.exe           on-board graphics driver: gives every
//       display adapter on bus 0 of the simulated PC a vendor "Mfg" value
//   ...\Software\Vantic_Tandro\KestovaSetup.exe hybrid-graphics driver: writes
//       HKLM\SOFTWARE\Vanticore\VanticDriver "InstallDirectory"
// Settings (HKLM\SOFTWARE\VanticSim\Disc, all optional; <Which> is Vga or Driver):
//   <Which>Seconds   DWORD, default 3: how long the setup runs
//   <Which>Installs  DWORD, 0 = end without installing
//   <Which>Launcher  DWORD, 1 = the program on the disc is a launcher: it copies the
//                    setup to %TEMP% and starts it there (same parameters, folder
//                    and window state), then ends at once
//   <Which>MsiSeconds DWORD, N > 0 = the setup hands its installation to the
//                    Windows Installer stand-in (a service, so outside the
//                    setup's processes), which holds "Global\_MSIExecute" for
//                    N seconds after the setup has ended and installs at the end
//   <Which>Helper    DWORD, 1 = the setup leaves a helper running (a copy of itself,
//                    started before it ends) that never ends on its own and
//                    uses no processor time; 2 = the same, but it keeps using
//                    processor time (about a fifth of a core), like a control
//                    panel or a browser
//   <Which>OwnJob    DWORD, 1 = the setup installs in a child that it puts into
//                    a job of its own, and ends at once; as on Windows 7, the
//                    child must break away from the job it was born in first;
//                    2 = the same without breaking away: on Windows 7 a child born
//                    in a job is refused the setup's job, and the setup fails
//   RunLog           text, default C:\VanticSim\setup-runs.log
// Each start and end appends a tab-separated line to the run log:
//   launch    <TAB> VGA|Driver <TAB> <parameters> <TAB> <working folder> <TAB> show=<n>
//   launched  <TAB> VGA|Driver <TAB> <path of the started setup>       (the launcher ends)
//   start     <TAB> VGA|Driver <TAB> <parameters> <TAB> <working folder> <TAB> show=<n>
//   handed    <TAB> VGA|Driver <TAB> installer                          (the setup ends)
//   installer <TAB> VGA|Driver <TAB> busy                               (the mutex is held)
//   end       <TAB> VGA|Driver <TAB> installed|not installed            (the installation is over)
//   helper    <TAB> VGA|Driver <TAB> <process id>                       (the helper runs)
//   ownjob    <TAB> VGA|Driver <TAB> <process id>|refused <error>       (the child is in the setup's job)
// <parameters> is the command line after the program name; show is the window
// state asked for by the starter (-1 when none was given). An installation runs
// from its first line to its "end" line.
#include <windows.h>

#include "simpc_pc.h"
#include "win7_model.h"

#include <cwctype>
#include <string>
#include <vector>

namespace {

using simpc::kDevicesKey;
const wchar_t* const kSettingsKey = simpc::kDiscKey;

const wchar_t kInstallerService[] = L"VanticSimInstaller";
const wchar_t kInstallerMutex[] = L"Global\\_MSIExecute";
const wchar_t kRoleArg[] = L"--role=";
const wchar_t kHelperArg[] = L"--helper=";

DWORD Setting(const wchar_t* name, DWORD fallback) {
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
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
    if (path.empty()) path = std::wstring(simpc::kRecordsFolder) + L"\\setup-runs.log";
    ::CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
    const std::wstring text = line + L"\r\n";
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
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
        const std::wstring path = std::wstring(simpc::kEnumKey) + L"\\" + id;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &enumKey,
                              nullptr) != ERROR_SUCCESS)
            continue;
        const wchar_t* const mfg = simpc::kOnboardDriver;
        any = ::RegSetValueExW(enumKey, simpc::kMfgValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(mfg),
                               sizeof(simpc::kOnboardDriver)) == ERROR_SUCCESS ||
              any;
        ::RegCloseKey(enumKey);
    }
    ::RegCloseKey(devices);
    return any;
}

bool InstallHybridDriver() {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, simpc::kHybridKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok =
        ::RegSetValueExW(key, simpc::kHybridValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(simpc::kHybridDirectory),
                         sizeof(simpc::kHybridDirectory)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

std::wstring SettingName(const std::wstring& which, const wchar_t* what) {
    return (which == L"VGA" ? L"Vga" : L"Driver") + std::wstring(what);
}

bool Install(const std::wstring& which) {
    if (Setting(SettingName(which, L"Installs").c_str(), 1) == 0) return false;
    return which == L"VGA" ? InstallOnBoardDriver() : InstallHybridDriver();
}

// ---------------------------------------------------------------- the Windows Installer stand-in

SERVICE_STATUS_HANDLE g_status = nullptr;

void Report(DWORD state) {
    SERVICE_STATUS st{};
    st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    st.dwCurrentState = state;
    ::SetServiceStatus(g_status, &st);
}

DWORD WINAPI Control(DWORD, DWORD, void*, void*) { return NO_ERROR; }

// Arguments: <service name> <VGA|Driver> <seconds>.
void WINAPI InstallerMain(DWORD argc, wchar_t** argv) {
    g_status = ::RegisterServiceCtrlHandlerExW(kInstallerService, Control, nullptr);
    Report(SERVICE_RUNNING);
    const std::wstring which = argc > 1 ? argv[1] : L"Unknown";
    const DWORD seconds = argc > 2 ? static_cast<DWORD>(_wtoi(argv[2])) : 3;
    HANDLE busy = ::CreateMutexW(nullptr, TRUE, kInstallerMutex);
    AppendLog(L"installer\t" + which + L"\tbusy");
    ::Sleep(seconds * 1000);
    const bool installed = Install(which);
    AppendLog(L"end\t" + which + L"\t" + (installed ? L"installed" : L"not installed"));
    if (busy) {
        ::ReleaseMutex(busy);
        ::CloseHandle(busy);
    }
    Report(SERVICE_STOPPED);
}

bool InstallerBusy() {
    HANDLE m = ::OpenMutexW(SYNCHRONIZE, FALSE, kInstallerMutex);
    if (!m) return false;
    const DWORD r = ::WaitForSingleObject(m, 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ::ReleaseMutex(m);
    ::CloseHandle(m);
    return r == WAIT_TIMEOUT;
}

// Hands the installation to the installer service and returns once it holds the mutex.
bool HandToInstaller(const std::wstring& which, DWORD seconds) {
    const wchar_t* const folder = simpc::kRecordsFolder;
    ::CreateDirectoryW(folder, nullptr);
    const std::wstring exe = std::wstring(folder) + L"\\KestovaInstaller.exe";
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    SC_HANDLE scm = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!scm) return false;
    SC_HANDLE svc = ::OpenServiceW(scm, kInstallerService, SERVICE_ALL_ACCESS);
    // One installation at a time, as the Windows Installer does it.
    for (int i = 0; svc && i < 600; ++i) {
        SERVICE_STATUS st{};
        if (!::QueryServiceStatus(svc, &st) || st.dwCurrentState == SERVICE_STOPPED) break;
        ::Sleep(100);
    }
    ::CopyFileW(self, exe.c_str(), FALSE);
    const std::wstring command = L"\"" + exe + L"\" --installer-service";
    if (!svc)
        svc = ::CreateServiceW(scm, kInstallerService, kInstallerService, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                               SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    bool ok = false;
    if (svc) {
        const std::wstring secs = std::to_wstring(seconds);
        const wchar_t* args[] = {which.c_str(), secs.c_str()};
        ok = ::StartServiceW(svc, 2, args) != FALSE;
        for (int i = 0; ok && i < 200 && !InstallerBusy(); ++i) ::Sleep(50);
        ::CloseServiceHandle(svc);
    }
    ::CloseServiceHandle(scm);
    return ok;
}

// ---------------------------------------------------------------- launcher

std::wstring Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? value : L"";
}

// Copies this program to %TEMP% and starts it there as the setup `which`.
bool Launch(const std::wstring& which, const std::wstring& params, int show) {
    wchar_t temp[MAX_PATH] = {}, self[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = std::wstring(temp) + L"KestovaSetup-" + which;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring exe = folder + L"\\KestovaSetup.exe";
    if (!::CopyFileW(self, exe.c_str(), FALSE)) {  // a copy of an earlier run may still be running
        exe = folder + L"\\KestovaSetup-" + std::to_wstring(::GetCurrentProcessId()) + L".exe";
        if (!::CopyFileW(self, exe.c_str(), FALSE)) return false;
    }
    std::wstring cmd = L"\"" + exe + L"\" " + kRoleArg + which + (params.empty() ? L"" : L" " + params);
    STARTUPINFOW si{sizeof(si)};
    if (show >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(show);
    }
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    AppendLog(L"launched\t" + which + L"\t" + exe + L"\t" + Variable(L"TEMP") + L"\t" + Variable(L"TMP"));
    return true;
}

// ---------------------------------------------------------------- helpers and jobs

// Starts this program again with `args`; the process handle, or null.
HANDLE StartSelf(const std::wstring& args, DWORD flags, int show, HANDLE* thread = nullptr) {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" " + args;
    STARTUPINFOW si{sizeof(si)};
    if (show >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(show);
    }
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(self, &cmd[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi)) return nullptr;
    if (thread)
        *thread = pi.hThread;
    else
        ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

// A program the setup leaves behind: it never ends by itself.
int RunHelper(const std::wstring& which, DWORD kind) {
    AppendLog(L"helper\t" + which + L"\t" + std::to_wstring(::GetCurrentProcessId()));
    for (;;) {
        if (kind == 2) {  // busy for 50 ms of every 250
            const ULONGLONG until = ::GetTickCount64() + 50;
            while (::GetTickCount64() < until) {}
        }
        ::Sleep(kind == 2 ? 200 : INFINITE);
    }
}

// Puts the installation into a child in a job of the setup's own. With
// `breakaway` the child breaks away from the job the setup runs in; without it
// the child is born in that job, and Windows 7 refuses the setup's job to it: the
// setup then ends the child and fails, as an installer that needs its job does.
bool InstallInOwnJob(const std::wstring& which, const std::wstring& params, int show, bool breakaway) {
    HANDLE thread = nullptr;
    HANDLE child = StartSelf(kRoleArg + which + (params.empty() ? L"" : L" " + params),
                             CREATE_SUSPENDED | (breakaway ? CREATE_BREAKAWAY_FROM_JOB : 0), show, &thread);
    if (!child) {
        AppendLog(L"ownjob\t" + which + L"\trefused " + std::to_wstring(::GetLastError()));
        return false;
    }
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    const bool assigned = job && ::AssignProcessToJobObject(job, child);
    AppendLog(L"ownjob\t" + which + L"\t" +
              (assigned ? std::to_wstring(::GetProcessId(child)) : L"refused " + std::to_wstring(::GetLastError())));
    if (assigned)
        ::ResumeThread(thread);
    else
        ::TerminateProcess(child, 1);
    ::CloseHandle(thread);
    ::CloseHandle(child);
    if (job) ::CloseHandle(job);  // no limits: the child goes on
    return assigned;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vwtest::ModelWindows(vwtest::WindowsOfThePc());  // the Windows of the simulated PC
    std::wstring tail = CommandTail(::GetCommandLineW());
    if (tail == L"--installer-service") {
        wchar_t name[64];
        wcscpy(name, kInstallerService);
        SERVICE_TABLE_ENTRYW table[] = {{name, InstallerMain}, {nullptr, nullptr}};
        return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
    }
    if (tail.compare(0, wcslen(kHelperArg), kHelperArg) == 0) {
        const std::wstring which = tail.substr(wcslen(kHelperArg));
        return RunHelper(which, Setting(SettingName(which, L"Helper").c_str(), 1));
    }
    wchar_t self[MAX_PATH] = {}, cwd[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::GetCurrentDirectoryW(MAX_PATH, cwd);
    STARTUPINFOW si{sizeof(si)};
    ::GetStartupInfoW(&si);
    const int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1;

    // Started by a launcher: the role is the first argument.
    std::wstring which;
    bool launched = false;
    if (tail.compare(0, wcslen(kRoleArg), kRoleArg) == 0) {
        const size_t blank = tail.find(L' ');
        which =
            tail.substr(wcslen(kRoleArg), blank == std::wstring::npos ? std::wstring::npos : blank - wcslen(kRoleArg));
        tail = blank == std::wstring::npos ? L"" : CommandTail((L"x " + tail.substr(blank + 1)).c_str());
        launched = true;
    } else {
        const std::wstring path = Lower(self);
        which = path.find(L"\\drivers\\vga\\") != std::wstring::npos              ? L"VGA"
                : path.find(L"\\software\\vantic_tandro\\") != std::wstring::npos ? L"Driver"
                                                                                  : L"Unknown";
    }
    const std::wstring where = tail + L"\t" + cwd + L"\tshow=" + std::to_wstring(show);
    if (which != L"VGA" && which != L"Driver") {
        AppendLog(L"start\t" + which + L"\t" + where);
        return 1;
    }
    if (!launched && Setting(SettingName(which, L"Launcher").c_str(), 0) != 0) {
        AppendLog(L"launch\t" + which + L"\t" + where);
        return Launch(which, tail, show) ? 0 : 1;
    }

    if (const DWORD ownJob = launched ? 0 : Setting(SettingName(which, L"OwnJob").c_str(), 0)) {
        AppendLog(L"launch\t" + which + L"\t" + where);
        return InstallInOwnJob(which, tail, show, ownJob != 2) ? 0 : 1;
    }

    AppendLog(L"start\t" + which + L"\t" + where);
    if (Setting(SettingName(which, L"Hangs").c_str(), 0) != 0) {  // waits for an answer no one gives
        AppendLog(L"hang\t" + which + L"\t" + std::to_wstring(::GetCurrentProcessId()));
        ::Sleep(INFINITE);
    }
    if (Setting(SettingName(which, L"Helper").c_str(), 0) != 0) {
        HANDLE helper = StartSelf(kHelperArg + which, 0, show);
        if (helper) ::CloseHandle(helper);
    }
    ::Sleep(Setting(SettingName(which, L"Seconds").c_str(), 3) * 1000);
    const DWORD msiSeconds = Setting(SettingName(which, L"MsiSeconds").c_str(), 0);
    if (msiSeconds > 0 && HandToInstaller(which, msiSeconds)) {
        AppendLog(L"handed\t" + which + L"\tinstaller");
        return 0;
    }
    const bool installed = Install(which);
    AppendLog(L"end\t" + which + L"\t" + (installed ? L"installed" : L"not installed"));
    return static_cast<int>(Setting(SettingName(which, L"ExitCode").c_str(), 0));
}
