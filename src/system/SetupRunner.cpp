#include "system/SetupRunner.h"

#include <winioctl.h>

#include <new>

#include "Utility/MessagePump.h"
#include "Utility/Thread.h"
#include "system/ChildImage.h"
#include "system/EnvironmentBlock.h"
#include "system/SetupTemp.h"

namespace install {

namespace {

// The media of the drive of a path kept in the drive while the lock is held.
class MediaLock {
public:
    MediaLock() = default;
    MediaLock(const MediaLock&) = delete;
    MediaLock& operator=(const MediaLock&) = delete;
    ~MediaLock() { Unlock(); }

    // A drive that cannot lock its media (most have no tray to lock, or refuse
    // it) goes on unlocked: the check after the start still stands.
    void Lock(const std::wstring& path) {
        if (path.size() < 2 || path[1] != L':') return;
        const std::wstring volume = std::wstring(L"\\\\.\\") + path[0] + L':';
        m_volume.reset(::CreateFileW(volume.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        if (m_volume && !Prevent(TRUE)) m_volume.reset();
    }
    void Unlock() {
        if (m_volume) Prevent(FALSE);
        m_volume.reset();
    }

private:
    bool Prevent(BOOLEAN prevent) {
        PREVENT_MEDIA_REMOVAL removal{prevent};
        DWORD got = 0;
        return ::DeviceIoControl(m_volume.get(), IOCTL_STORAGE_MEDIA_REMOVAL, &removal, sizeof(removal), nullptr, 0,
                                 &got, nullptr) != FALSE;
    }
    tarn::unique_hfile m_volume;
};

// Everything one run holds, from the lock to the unlock.
struct Run {
    MediaLock lock;
    SetupTemp temp;
    std::wstring environment;
    ProvenSetup proven;
    Installation installation;
    Outcome outcome;
};

// The wizard's environment with the setup's own TEMP and TMP; empty when
// Windows gives none.
std::wstring SetupEnvironment(const std::wstring& temp) {
    wchar_t* own = ::GetEnvironmentStringsW();
    if (!own) return {};
    size_t units = 0;
    while (own[units] || own[units + 1]) ++units;  // up to the closing empty string
    std::wstring block;
    try {
        block = envblock::WithTempFolder(own, units + 2, temp);
    } catch (...) {
        block.clear();
    }
    ::FreeEnvironmentStringsW(own);
    return block;
}

void NotStarted(Run& run, DWORD error) {
    run.outcome.kind = Outcome::Kind::NotStarted;
    run.outcome.error = error;
}

// Lock, prove, start, check. True when the setup runs.
bool Begin(Run& run, const std::wstring& path, const std::wstring& params, const std::wstring& folder) {
    try {
        run.lock.Lock(path);
        run.temp = SetupTemp::Make();
        if (!run.temp) {
            NotStarted(run, run.temp.Error());
            return false;
        }
        run.environment = SetupEnvironment(run.temp.Path());
        if (run.environment.empty()) {
            NotStarted(run, ERROR_ENVVAR_NOT_FOUND);
            return false;
        }
        run.proven = ProvenSetup::Prove(path);
        if (!run.proven) {
            run.outcome.verdict = run.proven.Result();
            run.outcome.chainEnd = run.proven.ChainEnd();
            run.outcome.kind =
                run.outcome.verdict == ProvenSetup::Verdict::Missing ? Outcome::Kind::NotFound : Outcome::Kind::Refused;
            return false;
        }
        // From the proof to the start nothing else is opened or written: a file
        // whose opening someone can stall (an opportunistic lock on it) would give
        // him the moment to change the disc.
        if (!run.installation.Create(run.proven, params, folder, run.environment.c_str())) {
            NotStarted(run, run.installation.Error());
            return false;
        }
        if (!RunsFile(run.installation.Process(), run.proven.File())) {
            run.installation.End();
            run.outcome.kind = Outcome::Kind::Refused;
            run.outcome.verdict = ProvenSetup::Verdict::Replaced;
            return false;
        }
        run.proven = ProvenSetup();  // the process has its image: the file may go
        if (!run.installation.Resume()) {
            NotStarted(run, run.installation.Error());
            return false;
        }
        return true;
    } catch (...) {  // out of memory: nothing may run that was not checked
        run.installation.End();
        NotStarted(run, ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

// Once the wait is over: the setup's TEMP goes (all of it at the next restart
// while the setup still runs), then the media is let go.
void Finish(Run& run, bool stillRuns) {
    if (stillRuns)
        run.temp.RemoveAtRestart();
    else
        run.temp.Remove();
    run.lock.Unlock();
}

void Ended(Run& run) {
    run.outcome.kind = Outcome::Kind::Ended;
    if (!::GetExitCodeProcess(run.installation.Process(), &run.outcome.exitCode))
        run.outcome.exitCode = ERROR_INSTALL_FAILURE;
}

// Runs `work` on a worker while the window thread paints (input waits), or at
// once where no worker can be had.
class Aside : public util::Thread {
public:
    explicit Aside(const std::function<void()>& work) : m_work(work) {}

protected:
    void Execute() override { m_work(); }

private:
    const std::function<void()>& m_work;
};
void OnWorker(const std::function<void()>& work) {
    Aside aside(work);
    if (!aside.Start()) return work();
    // The thread object lives here: it may not go before its thread has ended.
    if (util::Pump(util::Reentrancy::PaintOnly, aside.Handle(), INFINITE) != WAIT_OBJECT_0) aside.Wait();
}

}  // namespace

Outcome RunSetup(const std::wstring& path, const std::wstring& params, const std::wstring& folder,
                 const RunOptions& options) {
    Run run;
    NotStarted(run, ERROR_NOT_ENOUGH_MEMORY);  // should the worker's body not come back
    if (options.blocking == Blocking::Thread) {
        if (!Begin(run, path, params, folder)) {
            Finish(run, false);
            return run.outcome;
        }
        if (options.started) options.started();
        const bool over = WaitFor(run.installation, options.clock, options.processBoundMs);
        if (over)
            Ended(run);
        else
            run.outcome.kind = Outcome::Kind::Unfinished;
        Finish(run, !over);
        return run.outcome;
    }
    bool running = false;
    OnWorker([&] { running = Begin(run, path, params, folder); });
    if (!running) {
        Finish(run, false);
        return run.outcome;
    }
    if (options.started) options.started();
    const DispatchedWait wait = WaitDispatching(run.installation, options.clock, options.processBoundMs);
    if (wait == DispatchedWait::Over) {
        Ended(run);
        OnWorker([&] { Finish(run, false); });
    } else {
        run.outcome.kind = wait == DispatchedWait::Quit ? Outcome::Kind::Abandoned : Outcome::Kind::Unfinished;
        Finish(run, true);
    }
    return run.outcome;
}

}  // namespace install
