// The process-wide DLL search of a program that runs as administrator: DLLs come
// from the system folder, never from the program's folder or the current folder.
#pragma once

namespace util {

// System DLLs that Windows' own libraries load by bare name once the program runs.
extern const wchar_t* const kDllsLoadedByName[];
extern const int kDllsLoadedByNameCount;

// Takes the current folder out of the DLL search and limits the search to the
// system folder. Where Windows cannot limit it (Windows 7 without update
// KB2533623, and older), the program's folder is still searched first: there the
// DLLs of kDllsLoadedByName are loaded from the system folder now, so that a later
// load by name finds them loaded. Call it first thing, before any window is made.
void LockDownDllSearch();

}  // namespace util
