// The unattended run for deployment tools: the wizard's four steps in their order,
// without any window, dialog or browser, ending with an exit code in the Windows
// Installer's convention. It walks the step table (StepChecks.h) and does what the
// window would offer next, through the same step checks and setups; it registers
// no task and restarts only when told.
#pragma once
#include <string>

#include "app/QuietCommandLine.h"
#include "system/SetupRunner.h"

namespace quiet {

constexpr int kDone = 0;              // all four steps are satisfied
constexpr int kBadCommandLine = 87;   // ERROR_INVALID_PARAMETER
constexpr int kFailed = 1603;         // ERROR_INSTALL_FAILURE: a person has to mend something
constexpr int kBusy = 1618;           // ERROR_INSTALL_ALREADY_RUNNING: try again later
constexpr int kRestarting = 1641;     // ERROR_SUCCESS_REBOOT_INITIATED: this run asked for the restart
constexpr int kRestartNeeded = 3010;  // ERROR_SUCCESS_REBOOT_REQUIRED: restart, then run again

// "VanticWizard.log" beside the adapter log, in "Kestova GPU Profile" of the
// common application-data folder, which only administrators may change (made so
// when missing): no user profile is involved, whoever runs the program, and no
// user can make the file first, as in the system's temporary folder.
std::wstring DefaultLogPath();

// Walks the steps and returns the exit code; one log line per decision. The
// caller has taken the single-instance mutexes and initialised COM on this thread.
int Run(const Options& options);

// The unattended program for an unattended command-line tail: reads it (87 when
// it is bad, with nothing done), takes the single-instance mutexes (1618 when a
// wizard already runs) and runs. Whatever goes wrong shows nothing: an assertion's
// report, or the end on an unexpected error, goes to the log, and the run ends
// with 1603.
int Main(const std::wstring& tail);

// From now on no box of any kind: an assertion's report, or the end on an
// unexpected error, goes to the log at `logPath`, and the run ends with 1603.
void ReportFaultsToLog(const std::wstring& logPath);

// For the window, which tells its user only that the disc is missing: one line in
// the log at its default place with why the setup of `step` at `path` did not run.
void LogSetupNotRun(int step, const std::wstring& path, const install::Outcome& outcome);

}  // namespace quiet
