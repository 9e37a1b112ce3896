// The 64-bit tick count where Windows has only the 32-bit one.
#pragma once
#include <windows.h>

namespace util {

// Widens the 32-bit tick count `now` to 64 bits; *state keeps the last widened
// count handed out (start at 0). Threads may call it at once.
ULONGLONG WidenTickCount(DWORD now, ULONGLONG* state);

}  // namespace util
