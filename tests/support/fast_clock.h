// A clock faster than the real one, for the bounds of the product's waits: with
// a speed of 20, ten minutes pass in 30 seconds. The product reads the time with
// GetTickCount64 through this program's slot for it (its import, or the slot of
// its own that programs for Windows XP have): the fast clock goes there.
#pragma once
#include <windows.h>

#if defined(_WIN64)
extern "C" ULONGLONG(WINAPI* vwtest_tickSlot)() __asm__("__imp_GetTickCount64");
#else
extern "C" ULONGLONG(WINAPI* vwtest_tickSlot)() __asm__("__imp__GetTickCount64@0");
#endif

namespace vwtest {

class FastClock {
public:
    explicit FastClock(ULONGLONG speed) {
        ::GetTickCount64();  // the slot holds the real function from the first call on
        Real() = vwtest_tickSlot;
        Speed() = speed;
        Restart();
        vwtest_tickSlot = Ticks;
    }
    ~FastClock() { vwtest_tickSlot = Real(); }
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

    // From now on the fast time runs ahead of the real time afresh.
    static void Restart() { From() = Real()(); }
    static ULONGLONG RealTicks() { return Real()(); }

private:
    using TicksFn = ULONGLONG(WINAPI*)();
    static TicksFn& Real() {
        static TicksFn real = nullptr;
        return real;
    }
    static ULONGLONG& Speed() {
        static ULONGLONG speed = 1;
        return speed;
    }
    static ULONGLONG& From() {
        static ULONGLONG from = 0;
        return from;
    }
    static ULONGLONG WINAPI Ticks() { return From() + (Real()() - From()) * Speed(); }
};

}  // namespace vwtest
