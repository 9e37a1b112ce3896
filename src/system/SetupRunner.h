// One setup from the support disc, run as a program with the wizard's rights
// (administrator, unattended SYSTEM) must be run. The window's steps 3 and 4 and
// the unattended run all start their setups here, and only here:
//
//   lock    the drive's media is locked, so that the disc cannot be changed
//           until the installation is over (a drive that refuses goes on
//           unlocked); the setup gets a TEMP of its own (SetupTemp) and its
//           environment is made;
//   prove   the file is proven and held (ProvenSetup);
//   start   the process is made from it at once, suspended, with nothing opened
//           or written in between;
//   check   its image is the file proven: Windows opened the path again, and
//           another disc under the same letter would start something else; if
//           not, it is ended and the setup counts as refused;
//   wait    it runs and its whole installation is waited for (Wait);
//   unlock  its TEMP goes (what is still in use at the next restart) and the
//           media is unlocked.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "system/Installation.h"
#include "system/ProvenSetup.h"

namespace install {

struct Outcome {
    enum class Kind {
        NotFound,    // no such file: the disc or the setup is gone
        Refused,     // `verdict` says why: the proof, or Verdict::Replaced by the check
        NotStarted,  // Windows made no process of it, or could not run it: `error`
        Ended,       // the installation is over: `exitCode` of the setup's own process
        Unfinished,  // the setup's own process outlived its bound and is left running
        Abandoned,   // the window's wait was given up (the application is ending); it runs on
    };
    Kind kind = Kind::NotFound;
    ProvenSetup::Verdict verdict = ProvenSetup::Verdict::Missing;
    std::wstring chainEnd;  // Refused for an untrusted chain: the root at which it ended
    DWORD error = 0;
    DWORD exitCode = 0;
};

// How the calling thread waits.
enum class Blocking {
    Thread,  // plainly: a worker, or the unattended run
    Window,  // the window thread: all but the wait on a worker, the window painting
             // meanwhile (input waits); the wait itself dispatching every message
};

struct RunOptions {
    Blocking blocking = Blocking::Thread;
    // How long the setup's own process may take; INFINITE: as long as it takes.
    DWORD processBoundMs = INFINITE;
    Clock clock = ::GetTickCount64;
    // Called on the calling thread once the setup runs, before the wait.
    std::function<void()> started;
};

// Runs the setup at `path` (a full path, a drive letter first) with `params` in
// `folder`, and waits for its installation.
Outcome RunSetup(const std::wstring& path, const std::wstring& params, const std::wstring& folder,
                 const RunOptions& options = {});

}  // namespace install
