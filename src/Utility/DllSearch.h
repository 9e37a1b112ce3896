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
//
// `programFolderTrusted`: the program's folder is the administrators' own (no one
// else can add or change a file in it), so the DLLs there are the program's own:
// it stays in the search after the system folder is made the default, so that the
// maker's libraries that load a companion by name when they are called find it.
// Elsewhere (a download folder) anyone could plant a name the folder lacks, and
// only the system folder is searched.
void LockDownDllSearch(std::initializer_list<const wchar_t*> loadedByName, bool programFolderTrusted = false);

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
