#include "system/Installation.h"

#include "Utility/MessagePump.h"
#include "Utility/WindowsVersion.h"

namespace install {

namespace {

const wchar_t kInstallerMutex[] = L"Global\\_MSIExecute";

bool CreateSuspended(const std::wstring& file, std::wstring commandLine, const std::wstring& folder,
                     const wchar_t* environment, DWORD flags, PROCESS_INFORMATION& pi) {
    STARTUPINFOW si{sizeof(si)};
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    if (environment) flags |= CREATE_UNICODE_ENVIRONMENT;
    return ::CreateProcessW(file.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_DEFAULT_ERROR_MODE | flags, const_cast<wchar_t*>(environment),
                            folder.empty() ? nullptr : folder.c_str(), &si, &pi) != FALSE;
}

// Windows 8 brought nested jobs. On Windows 7 a process belongs to one job at most:
// a setup born in ours could not put its own child into a job of its own unless it
// created that child breaking away, and a setup that does not fails. There the
// setup gets no job of ours; its tree is followed by snapshots alone, as where no
// job can be had at all.
bool JobsNest() { return util::WindowsAtLeast(6, 2); }

}  // namespace

bool Installation::Create(const ProvenSetup& setup, const std::wstring& params, const std::wstring& folder,
                          const wchar_t* environment) {
    m_process.reset();
    m_thread.reset();
    m_job.reset();
    m_processId = 0;
    m_error = 0;
    if (!setup) {
        m_error = ERROR_ACCESS_DENIED;
        return false;
    }
    const std::wstring& file = setup.Path();
    // The command line a program gets from the shell: the quoted file, a blank, the parameters.
    std::wstring commandLine = L"\"" + file + L"\"";
    if (!params.empty()) commandLine += L" " + params;

    // A wizard that runs in a job of its own lets its child leave that job if
    // the job allows it; then the child can have ours even on Windows 7.
    PROCESS_INFORMATION pi{};
    bool created = CreateSuspended(file, commandLine, folder, environment, CREATE_BREAKAWAY_FROM_JOB, pi);
    if (!created && ::GetLastError() == ERROR_ACCESS_DENIED)
        created = CreateSuspended(file, commandLine, folder, environment, 0, pi);
    if (!created) {
        m_error = ::GetLastError();
        return false;
    }
    m_process.reset(pi.hProcess);
    m_thread.reset(pi.hThread);
    m_processId = pi.dwProcessId;

    // Children may leave the job (they are followed by snapshots then). Closing
    // the job (the wizard ending) leaves the installation running.
    tarn::unique_handle job(JobsNest() ? ::CreateJobObjectW(nullptr, nullptr) : nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    // The extended class: Wine refuses the basic one.
    if (job) ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    if (job && !::AssignProcessToJobObject(job.get(), m_process.get())) job.reset();
    m_job = std::move(job);
    return true;
}

bool Installation::Resume() {
    if (!m_thread) return false;
    if (::ResumeThread(m_thread.get()) == static_cast<DWORD>(-1)) {
        // A setup that cannot run must not be waited for forever.
        m_error = ::GetLastError();
        End();
        return false;
    }
    m_thread.reset();
    return true;
}

void Installation::End() {
    if (!m_process) return;
    ::TerminateProcess(m_process.get(), ERROR_ACCESS_DENIED);
    ::WaitForSingleObject(m_process.get(), 5000);
    m_thread.reset();
    m_job.reset();
    m_process.reset();
    m_processId = 0;
}

// ---------------------------------------------------------------- Wait

Wait::Wait(const Installation& installation, Clock clock, DWORD installerBoundMs, DWORD processBoundMs)
    : m_installation(installation),
      m_clock(clock),
      m_installerBoundMs(installerBoundMs),
      m_processBoundMs(processBoundMs),
      m_tree(installation.Process(), installation.ProcessId(), installation.Job()) {
    if (!installation.Started()) m_phase = Phase::Done;
    if (processBoundMs != INFINITE) m_processDeadline = m_clock() + processBoundMs;
}

Wait::~Wait() = default;

HANDLE Wait::Handle() const {
    switch (m_phase) {
    case Phase::Process: return m_installation.Process();
    case Phase::Installer: return m_installerMutex.get();
    default: return nullptr;
    }
}

DWORD Wait::Timeout() const {
    switch (m_phase) {
    case Phase::Process:
    case Phase::Tree: return kPollMs;
    case Phase::Installer: {
        const ULONGLONG now = m_clock();
        return now >= m_installerDeadline ? 0 : static_cast<DWORD>(m_installerDeadline - now);
    }
    default: return 0;
    }
}

void Wait::Advance(DWORD result) {
    // A failed block on nothing must not turn the caller's loop into a spin.
    if (result == WAIT_FAILED && !Handle() && m_phase != Phase::Done) ::Sleep(kPollMs);
    switch (m_phase) {
    case Phase::Process:
        // Children are looked for while the setup runs: one that starts a
        // grandchild and ends between two looks would take it out of sight.
        m_tree.Poll();
        // The setup's own process ended, or it cannot be waited for: either way
        // what is left of the installation is in the rest of the tree.
        if (result != WAIT_TIMEOUT) {
            EnterTree();
        } else if (m_processBoundMs != INFINITE && m_clock() >= m_processDeadline) {
            m_unfinished = true;  // left running: nothing after it is waited for
            m_phase = Phase::Done;
        }
        break;
    case Phase::Tree: StepTree(); break;
    case Phase::Installer:
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) {
            // The wait took the mutex: give it straight back.
            ::ReleaseMutex(m_installerMutex.get());
            m_installerMutex.reset();
            m_phase = Phase::Done;
        } else if (result == WAIT_FAILED || m_clock() >= m_installerDeadline) {
            m_installerMutex.reset();
            m_phase = Phase::Done;
        }
        break;
    case Phase::Done: break;
    }
}

bool InstallerBusy() {
    tarn::unique_handle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, kInstallerMutex));
    if (!mutex) return false;
    const DWORD r = ::WaitForSingleObject(mutex.get(), 0);
    if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ::ReleaseMutex(mutex.get());  // nobody held it: give it back
    return r == WAIT_TIMEOUT;
}

void Wait::EnterTree() {
    m_phase = Phase::Tree;
    const ULONGLONG now = m_clock();
    m_treeDeadline = now + kTreeBoundMs;
    m_activeAt = now;
    m_cpuMark = m_tree.CpuTime();
    StepTree();
}

void Wait::StepTree() {
    m_tree.Poll();
    if (!m_tree.Running()) return EnterInstaller();
    const ULONGLONG now = m_clock();
    // What is still running at the bound is left running.
    if (now >= m_treeDeadline) return EnterInstaller();
    const ULONGLONG cpu = m_tree.CpuTime();
    if (cpu - m_cpuMark >= kIdleCpuMs * 10000ull) {  // processor times count 100 ns
        m_cpuMark = cpu;
        m_activeAt = now;
    } else if (now - m_activeAt >= kIdleMs && !InstallerBusy()) {
        EnterInstaller();
    }
}

void Wait::EnterInstaller() {
    m_installerMutex.reset(::OpenMutexW(SYNCHRONIZE, FALSE, kInstallerMutex));
    if (!m_installerMutex || m_installerBoundMs == 0) {  // the Windows Installer is not busy
        m_installerMutex.reset();
        m_phase = Phase::Done;
        return;
    }
    m_phase = Phase::Installer;
    m_installerDeadline = m_clock() + m_installerBoundMs;
}

// ---------------------------------------------------------------- blocking

bool WaitFor(const Installation& installation, Clock clock, DWORD processBoundMs) {
    Wait wait(installation, clock, kInstallerBoundMs, processBoundMs);
    while (!wait.Done()) {
        HANDLE h = wait.Handle();
        DWORD result;
        if (h) {
            result = ::WaitForSingleObject(h, wait.Timeout());
        } else {
            ::Sleep(wait.Timeout());
            result = WAIT_TIMEOUT;
        }
        wait.Advance(result);
    }
    return !wait.Unfinished();
}

DispatchedWait WaitDispatching(const Installation& installation, Clock clock, DWORD processBoundMs) {
    Wait wait(installation, clock, kInstallerBoundMs, processBoundMs);
    while (!wait.Done()) {
        const DWORD result = util::Pump(util::Reentrancy::Dispatch, wait.Handle(), wait.Timeout());
        if (result == util::kPumpQuit) return DispatchedWait::Quit;
        wait.Advance(result);
    }
    return wait.Unfinished() ? DispatchedWait::Unfinished : DispatchedWait::Over;
}

}  // namespace install
