// The process-wide DLL search of a program that runs as administrator: DLLs come
// from the system folder, never from the program's folder or the current folder.
#pragma once
#include <initializer_list>

namespace util {

// Takes the current folder out of the DLL search and limits the search to the
// system folder. Where Windows cannot limit it (Windows 7 without update
// KB2533623, and older), the program's folder is still searched first: there the
// system DLLs `loadedByName` (bare file names), which Windows' own libraries load by
// name once the program runs, are loaded from the system folder now, so that those
// later loads find them loaded. Call it first thing, before any window is made.
void LockDownDllSearch(std::initializer_list<const wchar_t*> loadedByName);

// The wizard's: the Windows DLLs that a loader trace of a whole walk on the
// simulated PC (the typical run, restarts included; scripts/trace-dll-loads.sh)
// shows loaded by name after start, less the KnownDLLs of Windows 7 (always taken
// from the system folder); with the libraries our code loads itself, so that their
// own imports are found in the system folder too.
inline constexpr std::initializer_list<const wchar_t*> kWizardDllsLoadedByName = {
    L"uxtheme.dll",  // the window theme: user32 loads it for the first window
    L"gdiplus.dll",  // the pictures
    L"oleacc.dll",   // screen readers
};

}  // namespace util
