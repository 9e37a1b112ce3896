// The one message loop of the window thread: the main loop, modal shows and the
// waits for other processes all run it, with one of two re-entrancy policies.
#pragma once
#include <windows.h>

#include <functional>

namespace util {

// What may run on the window thread while it waits.
enum class Reentrancy {
    // Every message: the windows repaint and answer input; the caller's state
    // must allow the handlers to run (modal shows, the installation's wait).
    Dispatch,
    // Paints (and messages sent from other threads) only: input, and a WM_QUIT,
    // wait in the queue until the wait is over, so no click or key acts in
    // between (the task tool's runs, the proof of a setup).
    PaintOnly,
};

// Pump's result when a WM_QUIT ended it. The quit is not ours: it has been
// posted again for the loop outside.
constexpr DWORD kPumpQuit = 0xFFFF0001;
// Pump's result when `done` said so.
constexpr DWORD kPumpDone = 0xFFFF0002;

// Runs this thread's messages under `policy` until `object` (null: none) is
// signalled (WAIT_OBJECT_0 or WAIT_ABANDONED_0), `ms` have passed (WAIT_TIMEOUT;
// INFINITE: never), `done` returns true after a message (kPumpDone), a WM_QUIT
// arrives under Dispatch (kPumpQuit) or the wait fails (WAIT_FAILED). One message at a time:
// between two messages the object is looked at again, however fast they come,
// and the time counts from the call, whatever wakes it meanwhile.
DWORD Pump(Reentrancy policy, HANDLE object, DWORD ms, const std::function<bool()>& done = nullptr);

}  // namespace util
