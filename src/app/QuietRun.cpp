#include "app/QuietRun.h"

#include <windows.h>
#include <objbase.h>

#include <cstdarg>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <vector>

#include "GpuLib/KGL_GpuDevice.h"
#include "Utility/LateDlls.h"
#include "Utility/LogHelp.h"
#include "app/RestartMarks.h"
#include "app/SingleInstance.h"
#include "app/SourcePackage.h"
#include "app/StepChecks.h"
#include "app/SupportDisc.h"
#include "Utility/Assert.h"
#include "system/Installation.h"
#include "system/KsAcpi.h"
#include "system/PowerMgr.h"
#include "system/AdministratorsFolder.h"
#include "system/SetupRunner.h"

namespace quiet {

namespace {

// A restart that an installation asked for, as Windows records its reason.
constexpr DWORD kPlannedInstallation =
    SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
// Applications are asked to close; those that do not answer are ended.
constexpr int kForceIfHung = 2;
// How long a setup's own process may run unattended. A graphics driver setup
// from a DVD takes 2 to 5 minutes; one that waits for an answer in session 0,
// where no one sees it, never ends. Three times the long end leaves room for a
// slow drive and still ends the run, with its log line and 1603, well within
// the hour that deployment tools give an installation by default (Intune 60
// minutes, Configuration Manager 120) before they end the wizard unheard.
constexpr DWORD kSetupBoundMs = 15 * 60 * 1000;

// The path made full against the current folder; empty when it cannot be.
std::wstring FullPath(const std::wstring& path) {
    if (path.empty()) return path;
    std::vector<wchar_t> full(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return std::wstring();
        if (n < full.size()) return std::wstring(full.data(), n);
        full.resize(n);
    }
}

// The technician's log: one time-stamped line per decision, appended. A link
// or a folder at the path is refused (the log class never writes through
// either), and so is a folder that anyone but the administrators owns or may
// change, judged as the adapter log's folder is; the run then goes on without
// a log file.
class RunLog {
public:
    explicit RunLog(const std::wstring& given) : m_log(admins::IsTrustedObject) {
        // A bare name or a relative path would be judged by no folder at all.
        const std::wstring path = FullPath(given);
        if (!path.empty()) m_log.Attach(path);
    }

    void Line(const wchar_t* format, ...) {
        if (!m_log.IsOpen()) return;
        va_list args;
        va_start(args, format);
        const int length = _vscwprintf(format, args);
        va_end(args);
        if (length < 0) return;
        std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
        va_start(args, format);
        _vsnwprintf(text.data(), text.size(), format, args);
        va_end(args);
        SYSTEMTIME t{};
        ::GetLocalTime(&t);
        m_log.Print(L"%04u-%02u-%02u %02u:%02u:%02u %ls\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                    text.data());
    }

private:
    tarn::LogHelpW m_log;
};

double SecondsSince(ULONGLONG start) { return static_cast<double>(::GetTickCount64() - start) / 1000.0; }

const wchar_t* Meaning(int code) {
    switch (code) {
    case kDone: return L"all four steps are satisfied";
    case kRestartNeeded: return L"restart Windows, then run again";
    case kRestarting: return L"the restart is under way; run again after it";
    case kBusy: return L"another installation is in progress; try again later";
    default: return L"a person has to see to this PC";
    }
}

const wchar_t* Refusal(install::ProvenSetup::Verdict verdict) {
    switch (verdict) {
    case install::ProvenSetup::Verdict::MountedImage: return L"its drive is a mounted image, not the support disc";
    case install::ProvenSetup::Verdict::BadSignature: return L"it is not signed, or it was changed after signing";
    case install::ProvenSetup::Verdict::UntrustedChain: return L"its signature leads to no root this PC trusts";
    case install::ProvenSetup::Verdict::UnknownPublisher:
        return L"it is signed by a publisher the wizard does not know";
    case install::ProvenSetup::Verdict::Replaced:
        return L"what Windows started from it is not the program that was proven (the disc was changed); it was "
               L"ended before it ran";
    default: return L"it cannot be opened and read";
    }
}

// The line for a setup that did not run: refused (or gone), or not started.
void SetupNotRun(RunLog& log, const wchar_t* who, int step, const std::wstring& path, const install::Outcome& o) {
    if (o.kind == install::Outcome::Kind::NotStarted)
        log.Line(L"%lsStep %d: the setup could not be started (error %lu)", who, step, o.error);
    else if (o.verdict == install::ProvenSetup::Verdict::UntrustedChain && !o.chainEnd.empty())
        log.Line(L"%lsStep %d: \"%ls\" is refused: %ls (its chain ends at \"%ls\")", who, step, path.c_str(),
                 Refusal(o.verdict), o.chainEnd.c_str());
    else
        log.Line(L"%lsStep %d: \"%ls\" is refused: %ls", who, step, path.c_str(), Refusal(o.verdict));
}

class Walk {
public:
    Walk(const Options& options, RunLog& log) : m_options(options), m_log(log) {}

    // The steps in their order, up to the first that is not satisfied, whose action
    // is taken: the same steps, checks and setups as the window's.
    int Steps() {
        if (!steps::IsWin7OrLater()) {
            m_log.Line(L"Windows older than Windows 7: not supported");
            return kFailed;
        }
        AcpiOpen();
        // A restart owed by an earlier run's setups has happened since.
        if (marks::Read(marks::Mark::RestartOwed) == marks::State::RestartedSince)
            marks::Clear(marks::Mark::RestartOwed);
        for (const steps::Step& s : steps::kSteps) {
            steps::AdapterCount found;
            if (!Judged(s, &found)) return Act(s, found);
            // The switch reads on: whatever an earlier run wrote has been applied.
            if (s.action == steps::Action::Firmware) marks::Clear(marks::Mark::SwitchWritten);
        }
        return Satisfied();
    }

private:
    // The step judged now, with its log line.
    bool Judged(const steps::Step& s, steps::AdapterCount* found = nullptr) {
        steps::AdapterCount n;
        const bool ok = s.satisfied(&n);
        if (found) *found = n;
        const wchar_t* reads = ok ? s.satisfiedText : s.unsatisfiedText;
        if (s.counted)
            m_log.Line(L"Step %d, %ls: %d %ls, %d with the maker's driver: %ls", s.number, s.name, n.count, s.counted,
                       n.withDriver, reads);
        else
            m_log.Line(L"Step %d, %ls: %ls", s.number, s.name, reads);
        return ok;
    }

    // What is done about a step that is not satisfied; the run's exit code.
    int Act(const steps::Step& s, const steps::AdapterCount& found) {
        switch (s.action) {
        case steps::Action::ByHand:
            m_log.Line(found.count < 1 ? L"Step %d: no add-in graphics card; one has to be installed"
                                       : L"Step %d: an add-in card has no driver of its maker; it has to be installed",
                       s.number);
            return kFailed;
        case steps::Action::Firmware:
            if (marks::Read(marks::Mark::SwitchWritten) == marks::State::RestartedSince) {
                // Written by an earlier run, Windows restarted since, and the switch reads off again:
                // writing it once more would only ask for another restart, for ever.
                m_log.Line(
                    L"Step %d: the switch was written before the last restart and the firmware has not "
                    L"applied it; this PC's firmware has to be seen to (delete the value "
                    L"FirmwareSwitchWritten of HKLM\\%ls to have it written again)",
                    s.number, marks::kKey);
                return kFailed;
            }
            if (!s.apply()) {
                m_log.Line(L"Step %d: the firmware did not take the setting", s.number);
                return kFailed;
            }
            marks::Set(marks::Mark::SwitchWritten);
            m_log.Line(L"Step %d: integrated graphics switched on; the firmware applies it at the next start",
                       s.number);
            return WorkDone();
        case steps::Action::Setup: break;
        }
        // Each setup is judged by its own step once it has ended; a step whose setup
        // follows at once is not judged before it.
        for (const steps::Step* next = &s;; next = &steps::StepNumber(next->setupFollows)) {
            if (const int failed = RunSetup(*next)) return failed;
            if (!Judged(*next)) return NotInstalled(next->number);
            if (next->setupFollows == 0) return WorkDone();
        }
    }

    // Every step is satisfied: done, unless the drivers an earlier run installed
    // still wait for a restart that has not happened.
    int Satisfied() {
        if (marks::Read(marks::Mark::RestartOwed) != marks::State::NoRestartSince) return kDone;
        m_log.Line(
            L"The drivers installed by an earlier run take effect after a restart, and Windows has not "
            L"restarted since");
        return WorkDone();
    }

    // The setup in the deployment package, judged and held until the installation
    // is over; false (and the log line) when it cannot run.
    bool FromPackage(const steps::Step& s, package::HeldSetup& held) {
        held = package::HeldSetup::Hold(FullPath(m_options.sourceFolder), s.setup + 1);
        switch (held.Result()) {
        case package::HeldSetup::Verdict::Held: return true;
        case package::HeldSetup::Verdict::Missing:
            m_log.Line(L"Step %d: the package folder \"%ls\" has no \"%ls\" (\"%ls\" is missing)", s.number,
                       m_options.sourceFolder.c_str(), s.setup + 2, held.Refused().c_str());
            return false;
        case package::HeldSetup::Verdict::NotAdministrators:
            m_log.Line(
                L"Step %d: \"%ls\" is refused: it is not the administrators' own (someone else owns it or "
                L"may change what is in it, or it is a link); nothing is started from the package",
                s.number, held.Refused().c_str());
            return false;
        case package::HeldSetup::Verdict::NotFixedDrive:
            m_log.Line(
                L"Step %d: \"%ls\" is refused: it is not on a fixed drive of this PC (a share's or a "
                L"removable drive's access list is kept elsewhere); nothing is started from the package",
                s.number, held.Refused().c_str());
            return false;
        default:
            m_log.Line(L"Step %d: Windows gives no path of the package folder \"%ls\"; nothing is started", s.number,
                       held.Refused().c_str());
            return false;
        }
    }

    // Finds the setup on the support disc, or in the package with /source, runs
    // it and waits for its whole installation. 0 when it reported success, else
    // the run's exit code.
    int RunSetup(const steps::Step& s) {
        std::wstring path = s.setup;
        wchar_t root[10] = {};
        std::wstring folder;
        package::HeldSetup held;  // held until the wait is over
        if (!m_options.sourceFolder.empty()) {
            if (!FromPackage(s, held)) return kFailed;
            path = held.Setup();
            folder = held.Folder();
        } else if (!disc::FindSupportDisc(root, 10, path)) {
            m_log.Line(L"Step %d: no support disc with \"%ls\" in an optical drive", s.number, s.setup);
            return kFailed;
        } else {
            folder = root;
        }
        if (install::InstallerBusy()) {
            m_log.Line(L"Step %d: the Windows Installer is busy with another installation", s.number);
            return kBusy;
        }
        // Written before the drive is locked and the setup proven: from the proof
        // to the start nothing is opened or written.
        m_log.Line(L"Step %d: starting \"%ls\" with parameters \"%ls\" in \"%ls\"", s.number, path.c_str(), s.params,
                   folder.c_str());
        const ULONGLONG start = ::GetTickCount64();
        install::RunOptions options;
        options.processBoundMs = kSetupBoundMs;
        const install::Outcome outcome = install::RunSetup(path, s.params, folder, options);
        // A setup that ran may have installed what takes effect after a restart,
        // whatever this run ends with.
        if (outcome.kind == install::Outcome::Kind::Ended || outcome.kind == install::Outcome::Kind::Unfinished)
            marks::Set(marks::Mark::RestartOwed);
        switch (outcome.kind) {
        case install::Outcome::Kind::Ended: break;
        case install::Outcome::Kind::Unfinished:
            m_log.Line(
                L"Step %d: the setup has not ended after %lu minutes (it may be waiting for an answer, which "
                L"no one can give here); it is left running",
                s.number, kSetupBoundMs / 60000);
            return kFailed;
        default:  // a setup that fails its proof is treated as a missing one: nothing of it runs
            SetupNotRun(m_log, L"", s.number, path, outcome);
            return kFailed;
        }
        const DWORD code = outcome.exitCode;
        m_log.Line(L"Step %d: the setup ended with exit code %lu after %.1f s", s.number, code, SecondsSince(start));
        switch (code) {
        case ERROR_SUCCESS:
        case ERROR_SUCCESS_REBOOT_REQUIRED:
        case ERROR_SUCCESS_REBOOT_INITIATED: return 0;
        case ERROR_INSTALL_ALREADY_RUNNING: return kBusy;
        default: return kFailed;
        }
    }

    // A setup reported success, yet its step is still not satisfied.
    int NotInstalled(int step) {
        if (install::InstallerBusy()) {
            m_log.Line(L"Step %d: not yet installed while the Windows Installer is still busy", step);
            return kBusy;
        }
        m_log.Line(L"Step %d: the setup ended without installing its driver", step);
        return kFailed;
    }

    // Work was done that takes effect at the next start of Windows.
    int WorkDone() {
        if (m_options.restart != Restart::Force) return kRestartNeeded;
        if (RebootSystem(kForceIfHung, kPlannedInstallation)) {
            m_log.Line(L"Restart of Windows requested (/forcerestart)");
            return kRestarting;
        }
        m_log.Line(L"Windows refused the restart (error %lu); it is left to the deployment tool", ::GetLastError());
        return kRestartNeeded;
    }

    const Options& m_options;
    RunLog& m_log;
};

std::wstring LogPathOf(const Options& options) { return options.logPath.empty() ? DefaultLogPath() : options.logPath; }

std::wstring AccountName() {
    wchar_t name[257] = {};
    DWORD size = 257;
    return ::GetUserNameW(name, &size) ? name : L"?";
}

}  // namespace

std::wstring DefaultLogPath() {
    const std::wstring folder = GpuLogFolder();
    if (folder.empty()) return folder;
    return folder + L"\\VanticWizard.log";
}

int Run(const Options& options) {
    const ULONGLONG start = ::GetTickCount64();
    RunLog log(LogPathOf(options));
    log.Line(L"VanticWizard unattended run, process %lu, account %ls: %ls", ::GetCurrentProcessId(),
             AccountName().c_str(), ::GetCommandLineW());
    const int code = Walk(options, log).Steps();
    log.Line(L"Exit code %d: %ls (%.1f s)", code, Meaning(code), SecondsSince(start));
    return code;
}

void LogSetupNotRun(int step, const std::wstring& path, const install::Outcome& outcome) {
    RunLog log(DefaultLogPath());
    const std::wstring who = L"Window, process " + std::to_wstring(::GetCurrentProcessId()) + L": ";
    SetupNotRun(log, who.c_str(), step, path, outcome);
}

namespace {

// Where the run's reports of its own faults go: its log, never a box.
std::wstring g_faultLog;

void LogFault(const char* report) {
    static bool reporting = false;  // a fault while reporting one ends the run at once
    if (reporting) return;
    reporting = true;
    RunLog(g_faultLog).Line(L"%hs: exit code %d", report, kFailed);
}

void Terminated() {
    LogFault("The run ended on an unexpected error");
    std::_Exit(kFailed);
}

}  // namespace

void ReportFaultsToLog(const std::wstring& logPath) {
    // No window of any kind, Windows' own error boxes included: what goes wrong
    // goes to the log, and the run ends as failed.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    g_faultLog = logPath;
    tarn::SetAssertionReport(LogFault, kFailed);
    std::set_terminate(Terminated);
}

int Main(const std::wstring& tail) {
    Options options;
    if (!ParseCommandLine(tail, &options)) return kBadCommandLine;
    try {
        ReportFaultsToLog(LogPathOf(options));
        // One wizard at a time, window or not, in any session; the mutexes are held
        // until the process ends.
        if (!single::TakeWizardMutexes()) {
            RunLog(LogPathOf(options))
                .Line(L"Another copy of VanticWizard is running (process %lu): exit code %d", ::GetCurrentProcessId(),
                      kBusy);
            return kBusy;
        }
        // The shell's drive names, read to find the support disc, need COM on this thread.
        const HRESULT com = late::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const int code = Run(options);
        if (SUCCEEDED(com)) late::CoUninitialize();
        return code;
    } catch (...) {  // nothing may escape the program's entry: out of memory ends the run as failed
        return kFailed;
    }
}

}  // namespace quiet
