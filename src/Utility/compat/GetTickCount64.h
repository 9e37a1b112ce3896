// The 64-bit tick count where Windows has only the 32-bit one.
#pragma once
#include <windows.h>

namespace util {

// Widens the 32-bit tick count `now` to 64 bits, counting its wraps in *state
// (the last count seen and the wraps before it; start at 0).
ULONGLONG WidenTickCount(DWORD now, ULONGLONG* state);

}  // namespace util
