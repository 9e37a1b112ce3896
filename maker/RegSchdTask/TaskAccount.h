// RegSchdTask: whose logon the task waits for, and how it then starts the program.
//
// The wizard runs elevated. When a standard user started it and an administrator
// typed a password into the elevation prompt, the tool runs with that
// administrator's token, but the person the wizard is to come back for is the
// user of the session, the one at the screen. So the task is for the session's
// user:
//   - the same as the token's user: at that user's logon the program starts
//     directly, at the highest run level the user has (as before);
//   - another user: at the session user's logon this tool (from the same
//     protected folder as the program) runs with that user's own limited token,
//     "-E", and asks Windows to start the program with elevation, so Windows asks
//     for an administrator's consent or password again, as at the first start.
//     The scheduler itself cannot start a program that requires administrator
//     rights with a limited token. The administrator who typed the password gets
//     no task at all.
#pragma once
#include <windows.h>

#include <string>

#include "TaskCommand.h"

namespace regschd {

// The SID text of the user of the Windows session this process runs in; empty
// when the session has no user.
std::wstring SessionUserSid();

// The definition to register for the request, for the session's user; the tool
// path is this tool's own file (what the task runs when it has to elevate).
// Empty when no user can be found, or when the definition cannot keep a text of
// it (BuildTaskXml: `refusal` then says which and what).
std::wstring RegistrationXml(const TaskRequest& request, const std::wstring& tool, const std::wstring& endBoundary,
                             std::wstring* refusal = nullptr);

// -E: starts the program with elevation ("runas"), if it lies in the same folder
// as this tool (the protected copy) and is not the tool itself. Returns 0 when
// Windows started it, 2 for a program elsewhere, 4 when it was not started (the
// elevation declined, the program missing).
int StartElevated(const TaskRequest& request, const std::wstring& tool);

}  // namespace regschd
