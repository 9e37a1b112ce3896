// GetTickCount64 for programs that must load on Windows XP, which lacks it.
//
// This file fills the import slot of GetTickCount64 itself, so the linker takes
// no import of it from kernel32.dll: neither for our code nor for the MinGW thread
// library, which calls it for its timed waits. The first call looks the function
// up by name; where Windows has none, the 32-bit tick count is widened by counting
// its wraps (valid while the process calls it at least once every 24.8 days, half
// the count's range, which every wait that needs it does).
#include <windows.h>

#include "Utility/compat/GetTickCount64.h"

namespace {

using TickCount64Fn = ULONGLONG(WINAPI*)();

// The last widened count handed out (0: none yet).
ULONGLONG g_widened = 0;

ULONGLONG WINAPI WidenedTickCount() { return util::WidenTickCount(::GetTickCount(), &g_widened); }

ULONGLONG WINAPI FirstTickCount64();

}  // namespace

// The import slot the compiler reads for every call of GetTickCount64.
#if defined(_WIN64)
#define VW_TICK_COUNT64_SLOT "__imp_GetTickCount64"
#else
#define VW_TICK_COUNT64_SLOT "__imp__GetTickCount64@0"
#endif
extern "C" {
TickCount64Fn vw_GetTickCount64Slot __asm__(VW_TICK_COUNT64_SLOT) = FirstTickCount64;
}

namespace {

ULONGLONG WINAPI FirstTickCount64() {
    auto found = reinterpret_cast<TickCount64Fn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTickCount64")));
    TickCount64Fn use = found ? found : WidenedTickCount;
    // Threads that race here store the same value.
    __atomic_store_n(&vw_GetTickCount64Slot, use, __ATOMIC_RELEASE);
    return use();
}

}  // namespace

namespace util {

ULONGLONG WidenTickCount(DWORD now, ULONGLONG* state) {
    ULONGLONG seen = __atomic_load_n(state, __ATOMIC_ACQUIRE);
    for (;;) {
        // Between two calls the count moves on by less than half its range, so a
        // count behind the last one seen was read before it (by another thread).
        const LONG step = seen == 0 ? 0 : static_cast<LONG>(now - static_cast<DWORD>(seen));
        if (seen != 0 && step <= 0) return seen - static_cast<ULONGLONG>(-static_cast<LONGLONG>(step));
        const ULONGLONG next = seen == 0 ? now : seen + static_cast<ULONGLONG>(step);
        if (__atomic_compare_exchange_n(state, &seen, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) return next;
    }
}

}  // namespace util
