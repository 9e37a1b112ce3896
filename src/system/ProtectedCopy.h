// The copy of the program folder that the run after a restart starts.
//
// The logon task starts the program with administrator rights: it must start
// files that only administrators can change (AdministratorsFolder.h), never what
// lies where the program was started (a download folder, a memory stick). The
// copy is made from the files held since start-up, and removed again once it is
// not needed.
#pragma once
#include <windows.h>

#include <string>

#include "system/StartedFiles.h"

namespace protcopy {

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
