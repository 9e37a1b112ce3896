// Access lists as Windows keeps them, for programs under Wine.
//
// Wine keeps no access lists: every file reports the Wine user as its owner with
// full control, whatever descriptor it was made with, so a program that trusts
// only what administrators own trusts nothing there. The model answers a
// program's own reads of file descriptors (GetSecurityInfo, GetNamedSecurityInfoW)
// as Windows would:
//   - a file or folder that a program with the model made with a descriptor
//     (CreateFileW, CreateDirectoryW), or gave one later (SetSecurityInfo), has
//     it for every process of the prefix (kept in its registry,
//     HKLM\SOFTWARE\VanticAccessLists, by file index with the path it was made
//     at, which follows renames by MoveFileW and MoveFileExW) for as long as that
//     path leads to it: a new object that gets the index of a removed one
//     (whoever removed it) never has the old list;
//   - anything else in %ProgramFiles% or the Windows folder, where only
//     administrators and installers write, belongs to the Administrators: the
//     Wine user becomes BUILTIN\Administrators in what Wine reports;
//   - anything else is what Wine reports: the user's own.
// Only the file index is the object's own under Wine: the volume serial it
// reports follows the drive letter it finds for the folder, which changes for a
// second after a drive is mapped or removed.
// It replaces the program's own imports (imports.h): a test program's, or the
// wizard's in a simulated PC, where the stand-in setupapi.dll installs it.
#pragma once
#include <windows.h>

namespace vwtest {

// Installs the access-list model into the program's imports (imports.h).
void ModelAccessLists();

}  // namespace vwtest
