// A setup program and everything it starts, run hidden and waited for as a whole.
//
// Most setups on a support disc are launchers: they unpack the real installer,
// start it (often through the Windows Installer) and end at once. Waiting for
// the launcher alone lets the next installation begin while this one still
// runs. So the setup is started suspended, put into a job object of its own,
// and resumed; its tree of processes is also followed by snapshots (see
// ProcessTree), for where no job can be had and for children that leave the
// job, which the job allows so that setups that manage jobs of their own work
// on Windows 7 too.
//
// The wait: first the setup's own process, as long as it takes; then the rest
// of its tree, for at most kTreeBoundMs, or until what is left has been idle
// for kIdleMs with the Windows Installer at rest; then a busy Windows
// Installer (the "Global\_MSIExecute" mutex held), for at most
// kInstallerBoundMs. A process still running at the end (a tray helper, a
// control panel, a browser showing the release notes) is left running.
#pragma once
#include <windows.h>

#include <string>

#include "Utility/Handles.h"
#include "system/ProcessTree.h"
#include "system/ProvenSetup.h"

namespace install {

// How long the rest of the tree is waited for once the setup's own process has
// ended. A graphics driver installation from a support disc takes 2 to 5
// minutes on the PCs this wizard is for (a DVD drive, a hard disk), most of it
// after the launcher has ended; twice the long end leaves room for a slow
// drive, and a helper the setup leaves running costs at most this.
constexpr DWORD kTreeBoundMs = 10 * 60 * 1000;
// What is left of the tree counts as idle once it has used less than
// kIdleCpuMs of processor time in kIdleMs, with the Windows Installer at rest.
// A setup waiting for Plug and Play to install its device driver (done outside
// its tree) uses none for 10 to 40 seconds; a resident helper uses none at all.
constexpr DWORD kIdleMs = 60 * 1000;
constexpr DWORD kIdleCpuMs = 100;
// How long the wait for a busy Windows Installer may last.
constexpr DWORD kInstallerBoundMs = 5 * 60 * 1000;
// How often the tree is looked at: a snapshot takes 1 to 2 ms.
constexpr DWORD kPollMs = 100;

// Milliseconds since some fixed moment; GetTickCount64 unless a test speeds it up.
using Clock = ULONGLONG(WINAPI*)();

class Installation {
public:
    Installation() = default;
    Installation(Installation&&) = default;
    Installation& operator=(Installation&&) = default;

    // Makes the setup's process from the proven file, suspended, with the
    // parameters, its window hidden, in `folder`, with `environment` (a UTF-16
    // block; null: the wizard's own), and puts it into a job of its own. A setup
    // that was not proven is not made. False when nothing was made; Error() then
    // holds the reason (the proof failed: ERROR_ACCESS_DENIED; a missing file or
    // disc, a file that is not a program).
    bool Create(const ProvenSetup& setup, const std::wstring& params, const std::wstring& folder,
                const wchar_t* environment = nullptr);
    // Lets the process made by Create run. False when it cannot: the process is
    // then ended, and nothing runs.
    bool Resume();
    // Ends the process made by Create before it ever ran, and waits for its end.
    void End();

    bool Started() const { return static_cast<bool>(m_process); }
    bool InJob() const { return static_cast<bool>(m_job); }  // false: the tree is followed by snapshots alone
    DWORD Error() const { return m_error; }
    HANDLE Process() const { return m_process.get(); }
    DWORD ProcessId() const { return m_processId; }
    HANDLE Job() const { return m_job.get(); }

private:
    tarn::unique_handle m_process;
    tarn::unique_handle m_thread;  // until the process runs
    tarn::unique_handle m_job;
    DWORD m_processId = 0;
    DWORD m_error = 0;
};

// The wait for an installation, one step at a time, so that the caller
// chooses how to block: with the window's messages on the user-interface
// thread, or plainly on a worker. Every step blocks on at most one handle for
// at most Timeout() and then looks at the tree (a few milliseconds); a wait
// that fails moves on and never spins.
class Wait {
public:
    // `processBoundMs`: how long the setup's own process may take (INFINITE: as
    // long as it takes); the wait ends when it is over, the process left running.
    explicit Wait(const Installation& installation, Clock clock = ::GetTickCount64,
                  DWORD installerBoundMs = kInstallerBoundMs, DWORD processBoundMs = INFINITE);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    bool Done() const { return m_phase == Phase::Done; }
    // The setup's own process was still running at its bound.
    bool Unfinished() const { return m_unfinished; }
    HANDLE Handle() const;  // what to block on next; null: nothing, just the timeout
    DWORD Timeout() const;  // milliseconds, or INFINITE
    // What the block gave: WAIT_OBJECT_0 or WAIT_ABANDONED_0 for the handle,
    // WAIT_TIMEOUT or WAIT_FAILED. Call it on the thread that blocked.
    void Advance(DWORD result);

private:
    enum class Phase { Process, Tree, Installer, Done };
    void EnterTree();
    void StepTree();
    void EnterInstaller();
    const Installation& m_installation;
    const Clock m_clock;
    const DWORD m_installerBoundMs;
    const DWORD m_processBoundMs;
    ULONGLONG m_processDeadline = 0;
    bool m_unfinished = false;
    Phase m_phase = Phase::Process;
    ProcessTree m_tree;
    ULONGLONG m_treeDeadline = 0;
    ULONGLONG m_activeAt = 0;  // when the tree last used processor time
    ULONGLONG m_cpuMark = 0;   // its processor time then
    tarn::unique_handle m_installerMutex;
    ULONGLONG m_installerDeadline = 0;
};

// True when the Windows Installer is installing something now: another process
// holds its "Global\_MSIExecute" mutex.
bool InstallerBusy();

// Blocks the calling thread until the installation is over (for a worker), or
// its own process has outlived `processBoundMs` (then false).
bool WaitFor(const Installation& installation, Clock clock = ::GetTickCount64, DWORD processBoundMs = INFINITE);

// Waits on the calling (window) thread, dispatching its messages meanwhile, so
// that the windows repaint and answer. Quit when the application was asked to
// end (WM_QUIT) before the installation was over; the quit is posted again for
// the message loop and the installation goes on by itself.
enum class DispatchedWait { Over, Quit, Unfinished };
DispatchedWait WaitDispatching(const Installation& installation, Clock clock = ::GetTickCount64,
                               DWORD processBoundMs = INFINITE);

}  // namespace install
