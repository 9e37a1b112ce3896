// Windows 7 SP1 as the PC's owners run it, for programs under Wine.
//
// Wine reports whatever Windows version it is told, exports every function of
// every version, and nests job objects; Windows 7 does none of that. The model
// answers a program's own calls (its imports, imports.h) as Windows 7 SP1 would:
//   - the version is 6.1 (build 7601, Service Pack 1);
//   - GetProcAddress finds no function that came with Windows 8 or later
//     (GetDpiForWindow and the other per-monitor DPI functions), and, without
//     update KB2533623, neither SetDefaultDllDirectories, AddDllDirectory nor
//     RemoveDllDirectory;
//   - without that update, LoadLibraryExW refuses every LOAD_LIBRARY_SEARCH_* flag
//     with ERROR_INVALID_PARAMETER;
//   - a process belongs to one job at most: AssignProcessToJobObject refuses a
//     process that is in a job already with ERROR_ACCESS_DENIED.
// The PC's profile asks for it: HKLM\SOFTWARE\VanticSim "Windows" REG_SZ "7" (SP1
// as installed from the disc) or "7-KB2533623" (with that update).
#pragma once

namespace vwtest {

enum class Windows { AsWineIs, Seven, SevenWithKb2533623 };

// What the simulated PC's profile asks for.
Windows WindowsOfThePc();

// Installs the model of `windows` into the program's imports; nothing for AsWineIs.
void ModelWindows(Windows windows);

}  // namespace vwtest
