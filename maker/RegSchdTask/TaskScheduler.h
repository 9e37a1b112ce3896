// RegSchdTask: registration and removal through the Task Scheduler 2.0 interface
// (COM must be initialised on the calling thread), and what a task definition
// takes from Windows: the user and the clock.
#pragma once
#include <windows.h>

#include <string>

namespace regschd {

// Registers (or replaces) the task of that name in the root folder, from its XML,
// to run with the interactive token of the user named in the XML.
HRESULT RegisterTaskXml(const std::wstring& name, const std::wstring& xml);
// Deletes the task; a task that does not exist counts as deleted.
HRESULT DeleteTask(const std::wstring& name);
// The SID text of the user this process runs as; empty on failure.
std::wstring CurrentUserSid();
// The trigger end "YYYY-MM-DDThh:mm:ssZ", `days` after the given UTC time.
std::wstring EndBoundaryAfter(const FILETIME& nowUtc, int days);

}  // namespace regschd
