// Child processes for process-level tests: start a program with its own working
// folder and extra environment, capture its output, find its top-level windows
// and close them the way a user would.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Utility/Handles.h"
#include "files.h"

namespace vwtest {

struct LaunchOptions {
    std::wstring workingDir;                                 // empty: the caller's
    std::vector<std::pair<std::wstring, std::wstring>> env;  // added to (or replacing in) the caller's
    bool captureOutput = false;                              // stdout and stderr to pipes
    bool noStdHandles = false;                               // no standard handles at all, as from the desktop
    HANDLE token = nullptr;                                  // run as this token's user (CreateProcessAsUser)
};

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;  // the output readers hold on to this object
    Child& operator=(const Child&) = delete;
    ~Child() {
        // A test that failed half-way must not leave its child behind.
        if (m_process && !WaitExit(0)) ::TerminateProcess(m_process.get(), 99);
        if (m_outReader.joinable()) m_outReader.join();
        if (m_errReader.joinable()) m_errReader.join();
    }

    // Starts `commandLine` as it stands (the program name included).
    bool Start(const std::wstring& commandLine, const LaunchOptions& options = {}) {
        std::wstring cmd = commandLine;
        std::wstring block = EnvironmentBlock(options.env);
        STARTUPINFOW si{sizeof(si)};
        tarn::unique_hfile outWrite, errWrite;
        if (options.captureOutput) {
            SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
            HANDLE r = nullptr, w = nullptr;
            ::CreatePipe(&r, &w, &sa, 0);
            m_outRead.reset(r);
            outWrite.reset(w);
            ::CreatePipe(&r, &w, &sa, 0);
            m_errRead.reset(r);
            errWrite.reset(w);
            ::SetHandleInformation(m_outRead.get(), HANDLE_FLAG_INHERIT, 0);
            ::SetHandleInformation(m_errRead.get(), HANDLE_FLAG_INHERIT, 0);
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
            si.hStdOutput = outWrite.get();
            si.hStdError = errWrite.get();
        } else if (options.noStdHandles) {
            si.dwFlags = STARTF_USESTDHANDLES;  // all three null
        }
        PROCESS_INFORMATION pi{};
        const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.noStdHandles ? DETACHED_PROCESS : 0);
        void* environment = block.empty() ? nullptr : &block[0];
        const wchar_t* folder = options.workingDir.empty() ? nullptr : options.workingDir.c_str();
        const BOOL ok = options.token
                            ? ::CreateProcessAsUserW(options.token, nullptr, &cmd[0], nullptr, nullptr,
                                                     options.captureOutput, flags, environment, folder, &si, &pi)
                            : ::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, options.captureOutput, flags,
                                               environment, folder, &si, &pi);
        if (!ok) return false;
        const tarn::unique_handle thread(pi.hThread);  // not needed: closed at once
        m_process.reset(pi.hProcess);
        m_pid = pi.dwProcessId;
        if (options.captureOutput) {
            outWrite.reset();
            errWrite.reset();
            m_outReader = std::thread(Drain, m_outRead.get(), &m_out);
            m_errReader = std::thread(Drain, m_errRead.get(), &m_err);
        }
        return true;
    }

    HANDLE Process() const { return m_process.get(); }
    DWORD Pid() const { return m_pid; }

    bool WaitExit(DWORD ms) const { return ::WaitForSingleObject(m_process.get(), ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(m_process.get(), &code);
        return code;
    }
    // Waits for the end of the process and of its output.
    bool Finish(DWORD ms) {
        const bool ended = WaitExit(ms);
        if (!ended) ::TerminateProcess(m_process.get(), 99);
        if (m_outReader.joinable()) m_outReader.join();
        if (m_errReader.joinable()) m_errReader.join();
        return ended;
    }
    const std::string& Out() const { return m_out; }
    const std::string& Err() const { return m_err; }

private:
    static void Drain(HANDLE pipe, std::string* into) {
        char buf[4096];
        DWORD n = 0;
        while (::ReadFile(pipe, buf, sizeof(buf), &n, nullptr) && n) into->append(buf, n);
    }

    static std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
        if (extra.empty()) return {};
        std::vector<std::wstring> vars;
        wchar_t* env = ::GetEnvironmentStringsW();
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            const std::wstring var = p;
            bool replaced = false;
            for (const auto& kv : extra)
                if (_wcsnicmp(var.c_str(), (kv.first + L"=").c_str(), kv.first.size() + 1) == 0) replaced = true;
            if (!replaced) vars.push_back(var);
        }
        ::FreeEnvironmentStringsW(env);
        for (const auto& kv : extra) vars.push_back(kv.first + L"=" + kv.second);
        std::wstring block;
        for (const auto& v : vars) block += v + L'\0';
        block += L'\0';
        return block;
    }

    tarn::unique_handle m_process;
    DWORD m_pid = 0;
    tarn::unique_hfile m_outRead, m_errRead;
    std::thread m_outReader, m_errReader;
    std::string m_out, m_err;
};

// Visible top-level windows of a process, with their class names.
struct TopWindow {
    HWND hwnd;
    std::wstring className;
    std::wstring title;
    bool owned;  // has an owner window (dialogs, message boxes)
};

inline std::vector<TopWindow> VisibleWindowsOf(DWORD pid) {
    struct Ctx {
        DWORD pid;
        std::vector<TopWindow> found;
    } ctx{pid, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner != c->pid || !::IsWindowVisible(hwnd)) return TRUE;
            wchar_t cls[256] = {}, title[256] = {};
            ::GetClassNameW(hwnd, cls, 256);
            ::GetWindowTextW(hwnd, title, 256);
            c->found.push_back({hwnd, cls, title, ::GetWindow(hwnd, GW_OWNER) != nullptr});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// The wizard's main window: visible, titled "VanticWizard", no owner.
inline HWND MainWindowOf(DWORD pid) {
    for (const TopWindow& w : VisibleWindowsOf(pid))
        if (!w.owned && w.title == L"VanticWizard" && w.className != L"#32770") return w.hwnd;
    return nullptr;
}

// A standard dialog (message box) of the process.
inline HWND MessageBoxOf(DWORD pid) {
    for (const TopWindow& w : VisibleWindowsOf(pid))
        if (w.className == L"#32770") return w.hwnd;
    return nullptr;
}

// Polls `found` every 20 ms until it gives a window or `ms` have passed.
inline HWND WaitForWindow(const std::function<HWND()>& found, DWORD ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        if (HWND h = found()) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return nullptr;
}

// Ends a wizard as a user would: any dialog first (WM_CLOSE), then the main
// window. True when the process ended within `ms`.
inline bool CloseWizard(const Child& child, DWORD ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (child.WaitExit(0)) return true;
        HWND target = nullptr;
        for (const TopWindow& w : VisibleWindowsOf(child.Pid()))
            if (w.owned || w.className == L"#32770") target = w.hwnd;
        if (!target) target = MainWindowOf(child.Pid());
        if (target) ::PostMessageW(target, WM_CLOSE, 0, 0);
        if (child.WaitExit(300)) return true;
    }
    return child.WaitExit(0);
}

// Runs this test program again as "<self> --child=<scenario>" (as the user of
// `token` when one is given) and waits up to a minute for it; returns its exit
// code (0xFFFFFFFF when it could not start or did not end) and, when asked, what
// it wrote to its standard output.
DWORD RunChild(const std::string& scenario, std::string* out = nullptr, HANDLE token = nullptr);
// The log of the recording RegSchdTask.exe stand-in for this test program: a file
// in %TEMP% of its own, named in VW_TASK_TOOL_LOG for every program started from
// here on, wherever their copy of the tool lies. Call it before the first start.
std::wstring TaskToolLog();
// In such a run, the scenario named on its command line; nullptr in the test run itself.
inline const char* ChildScenario(int argc, char** argv) {
    const char kChild[] = "--child=";
    if (argc == 2 && std::strncmp(argv[1], kChild, sizeof(kChild) - 1) == 0) return argv[1] + sizeof(kChild) - 1;
    return nullptr;
}

}  // namespace vwtest
