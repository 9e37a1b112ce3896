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

namespace protcopy {

// Security descriptor text of everything made here (owner Administrators;
// protected access list; folders pass it on to their files).
extern const wchar_t kProtectedSddl[];

// Creates a folder with the protected access list. False when it cannot be made
// (also when something already exists there).
bool CreateProtectedDirectory(const std::wstring& path);

// True when the security descriptor leaves a file or folder to administrators:
// owned by Administrators, SYSTEM, TrustedInstaller or this program's own user
// (when it runs as an administrator), and an access list (not a missing one)
// that gives no right to change it to anyone else.
bool IsTrustedDescriptor(PSECURITY_DESCRIPTOR sd);
// The same for an open file or folder, which also must not be a link (reparse
// point, or a file with several hard links).
bool IsTrustedObject(HANDLE object);
// The same for a path; the link itself is looked at, never its target.
bool IsTrustedPath(const std::wstring& path);

// "%ProgramFiles%\Kestova\VanticWizard\" (with the backslash); empty when the
// program-files folder is unknown.
std::wstring ProtectedFolder();

// Makes `folder` hold exact copies of the named files of `source` (both paths end
// in a backslash). Each parent below %ProgramFiles% and the folder itself are
// made protected when missing; an existing one that cannot be trusted is
// refused. The folder is marked as a copy made here; a folder that holds any of
// the files but no such mark is someone's installation and is refused. An
// existing file of a copy is replaced; a source that is already the target (the
// program runs from the copy, or is installed there) must be trusted.
// Names in `optional` may be missing from the source: then they are missing from
// the copy too. True when every copy was written and found identical to its
// source.
bool MakeProtectedCopy(const std::wstring& source, const std::wstring& folder, const std::vector<std::wstring>& names,
                       const std::vector<std::wstring>& optional);

// True when `path` lies in `folder` (case-insensitive, after resolving both).
bool IsInFolder(const std::wstring& path, const std::wstring& folder);

// Deletes a copy made by MakeProtectedCopy (nothing else): the files of `folder`
// (no sub-folders are entered) and the folder itself, then "Kestova" above it
// when it is empty. Files in use stay.
void RemoveProtectedCopy(const std::wstring& folder);

// For a copy the program runs from: deletes its files and the folder when
// Windows next starts. Again only a copy made by MakeProtectedCopy.
void RemoveProtectedCopyAtRestart(const std::wstring& folder);

}  // namespace protcopy
