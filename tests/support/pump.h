// Message pumping for tests that drive windows of their own process.
#pragma once
#include <windows.h>

#include <functional>

namespace vwtest {

// Dispatches this thread's messages until `done` holds or `ms` have passed;
// returns whether it held. A WM_QUIT met on the way is dropped.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);
// Dispatches this thread's messages for `ms`: for the checks that something does
// NOT happen within a time.
void PumpFor(DWORD ms);

}  // namespace vwtest
