// What the unattended run remembers across its runs, so that a deployment tool
// that restarts the PC on 3010 and runs the same command again until 0 neither
// loops for ever nor ends too early.
//
// Each mark is a value under HKLM\SOFTWARE\Kestova\VanticWizard (kept on disk)
// with a twin of the same name in its volatile key "SinceStart", which Windows
// keeps in memory only: it is gone after every restart. A mark whose twin is
// still there was set since Windows last started; one without its twin was set
// before a restart. The key gets an access list of its own (Administrators and
// SYSTEM full control, Users read), as HKLM\SOFTWARE gives its keys anyway.
#pragma once

namespace marks {

enum class Mark {
    SwitchWritten,  // the integrated-graphics switch was written for the next start
    RestartOwed,    // a setup ran: its drivers take effect after a restart
};

enum class State {
    None,            // not set
    NoRestartSince,  // set since Windows last started
    RestartedSince,  // set before the last restart
};

State Read(Mark mark);
// Sets the mark (the volatile twin first: a mark is never seen as set before a
// restart that has not happened). False when it cannot be written.
bool Set(Mark mark);
// Removes the mark and its twin.
void Clear(Mark mark);

// The key's path under HKEY_LOCAL_MACHINE, for the log.
extern const wchar_t kKey[];

}  // namespace marks
