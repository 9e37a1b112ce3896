// Folders and files that only administrators can change.
//
// The program runs as administrator. Whatever it leaves behind for a later run
// with administrator rights (the copy of the program folder that the logon task
// starts) or writes into (the log folder) must lie where an ordinary user can
// neither write nor swap anything: an explicit access list that gives
// Administrators and SYSTEM full control and Users read and run, inheriting
// nothing from the parent folder.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "system/StartedFiles.h"

namespace protcopy {

// Security descriptor text of everything made here (owner Administrators;
// protected access list; folders pass it on to their files).
extern const wchar_t kProtectedSddl[];

// Eight hexadecimal digits of `value`, for the names of fresh folders.
std::wstring Hex8(DWORD value);

// Creates a folder with the protected access list. False when it cannot be made
// (also when something already exists there).
bool CreateProtectedDirectory(const std::wstring& path);

// True when the security descriptor leaves a file or folder to administrators:
// owned by Administrators, SYSTEM or TrustedInstaller, and an access list (not a
// missing one) that gives no right to change it to anyone else. A user's own
// account never counts, not even the administrator's who runs the program: what
// one account can change, whatever runs as that account unelevated can change.
bool IsTrustedDescriptor(PSECURITY_DESCRIPTOR sd);
// The same for an open file or folder, which also must not be a link (reparse
// point, or a file with several hard links).
bool IsTrustedObject(HANDLE object);
// The same for a path; the link itself is looked at, never its target.
bool IsTrustedPath(const std::wstring& path);

// True when the held folder and every file held in it are the administrators' own
// (IsTrustedPath, IsTrustedObject on the held handles): no one else could have put
// or changed a file there.
bool IsAdministratorsFolder(const started::HeldFolder& held);

// "%ProgramFiles%\Kestova\VanticWizard\" (with the backslash); empty when the
// program-files folder is unknown.
std::wstring ProtectedFolder();

// The name of the program's own file in the copy, whatever it was called where
// it was started: the task's command never carries a name chosen by someone else.
extern const wchar_t kCopyProgram[];

// Makes `folder` (ending in a backslash) hold exact copies of every held file,
// the program's own under kCopyProgram, copied from the held handles. Each parent
// below %ProgramFiles% and the folder itself are made protected when missing; an
// existing one that cannot be trusted is refused. The folder is marked as a copy
// made here; a folder that holds any of the files but no such mark is someone's
// installation and is refused. Files of an earlier copy are replaced, and those
// the held folder no longer has are removed. When the held folder is the copy
// itself (the program runs from it), its files must be trusted. True when every
// copy was written and found identical to its source.
bool MakeProtectedCopy(const started::HeldFolder& held, const std::wstring& folder);

// True when `path` lies in `folder` (case-insensitive, after resolving both).
bool IsInFolder(const std::wstring& path, const std::wstring& folder);

// Deletes a copy made by MakeProtectedCopy (nothing else): the files of `folder`
// (no sub-folders are entered) and the folder itself, then "Kestova" above it
// when it is empty. Files in use stay.
void RemoveProtectedCopy(const std::wstring& folder);

// For a copy the program runs from: moves its files out of `folder` into a new
// folder beside it ("VanticWizard.removed-<8 hex digits>") and deletes them there,
// and that folder, when Windows next starts; `folder` itself goes now when it is
// empty. Again only a copy made by MakeProtectedCopy, and only once nothing holds
// its files (started::Release). Windows' list of what it deletes at the start is
// only ever added to, never read or written back here: an entry another installer
// adds meanwhile is never lost.
void RemoveProtectedCopyAtRestart(const std::wstring& folder);

}  // namespace protcopy
