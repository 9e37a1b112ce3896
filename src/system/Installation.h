// A setup program and everything it starts, run hidden and waited for as a whole.
//
// Most setups on a support disc are launchers: they unpack the real installer,
// start it (often through the Windows Installer) and end at once. Waiting for
// the launcher alone lets the next installation begin while this one still
// runs. So the setup is started suspended, put into a job object of its own
// that no process may leave, and resumed; the installation is over when the
// job has no process left and the Windows Installer is no longer busy
// (the "Global\_MSIExecute" mutex is free, waited for at most a bounded time).
// Where the job cannot be had (Windows 7 gives no second job to a process that
// already runs in one), only the setup's own process is waited for.
#pragma once
#include <windows.h>

#include <string>

#include "Utility/Handles.h"
#include "system/ProvenSetup.h"

namespace install {

// How long the wait for a busy Windows Installer may last.
constexpr DWORD kInstallerBoundMs = 5 * 60 * 1000;
// How often the job is asked whether any of its processes is left.
constexpr DWORD kJobPollMs = 100;

class Installation {
public:
    Installation() = default;
    Installation(Installation&&) = default;
    Installation& operator=(Installation&&) = default;

    // Starts the proven setup with the parameters, its window hidden, in
    // `folder`; the setup's file is let go once the process has been made from
    // it. A setup that was not proven is not started. False when nothing runs;
    // Error() then holds the reason (the proof failed: ERROR_ACCESS_DENIED; a
    // missing file or disc, a file that is not a program).
    bool Start(ProvenSetup setup, const std::wstring& params, const std::wstring& folder);

    bool Started() const { return static_cast<bool>(m_process); }
    bool InJob() const { return static_cast<bool>(m_job); }  // false: only the setup's own process is watched
    DWORD Error() const { return m_error; }
    HANDLE Process() const { return m_process.get(); }
    HANDLE Job() const { return m_job.get(); }

private:
    tarn::unique_handle m_process;
    tarn::unique_handle m_job;
    DWORD m_error = 0;
};

// The wait for an installation, one step at a time, so that the caller
// chooses how to block: with the window's messages on the user-interface
// thread, or plainly on a worker. Every step blocks on at most one handle for
// at most Timeout(); a wait that fails moves on and never spins.
class Wait {
public:
    explicit Wait(const Installation& installation, DWORD installerBoundMs = kInstallerBoundMs);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    bool Done() const { return m_phase == Phase::Done; }
    HANDLE Handle() const;  // what to block on next; null: nothing, just the timeout
    DWORD Timeout() const;  // milliseconds, or INFINITE
    // What the block gave: WAIT_OBJECT_0 or WAIT_ABANDONED_0 for the handle,
    // WAIT_TIMEOUT or WAIT_FAILED. Call it on the thread that blocked.
    void Advance(DWORD result);

private:
    enum class Phase { Process, Job, Installer, Done };
    void EnterJob();
    void EnterInstaller();
    const Installation& m_installation;
    const DWORD m_installerBoundMs;
    Phase m_phase = Phase::Process;
    tarn::unique_handle m_installerMutex;
    ULONGLONG m_installerDeadline = 0;
};

// Blocks the calling thread until the installation is over (for a worker).
void WaitFor(const Installation& installation);

// Waits on the calling (window) thread, dispatching its messages meanwhile, so
// that the windows repaint and answer. False when the application was asked to
// end (WM_QUIT) before the installation was over; the quit is posted again for
// the message loop and the installation goes on by itself.
bool WaitDispatching(const Installation& installation);

}  // namespace install
