// The run after a restart: the logon task that starts the wizard again with "-d"
// once Windows has restarted, and the protected copy of the program folder that
// the task starts (system/ProtectedCopy.h), from registration to removal.
//
// The window's SetAutoRun hands its two modes here; its show (after the removal)
// and its close call Shown and Closing. Across a restart: a step registers (the copy is made, the
// task names it) -> Windows restarts -> the task starts the copy with "-d" -> the
// window shows: the task is removed, and the copy goes when the window closes,
// unless a registration of that run is to start it once more.
#pragma once

namespace autorun {

// Whether this process runs from the protected copy (the task started it).
bool RunsFromCopy();

// Registers the task: it starts the protected copy, made now from the files held
// since start-up (or, when this process runs from the copy, found to be the
// administrators' own), with "-d" at the next logon. No safe copy: no task, and
// nothing is shown. Waits a bounded time for the tool, since a restart follows.
void Register();
// Sends the removal of the task (also when none is registered).
void Remove();

// The window is seen (after its first paint, before any input) and the task's
// removal is sent: a copy that this process does not run from goes.
void Shown();
// The window closes: a copy this process runs from goes at the next restart,
// unless a task registered in this run is to start it then.
void Closing();

}  // namespace autorun
