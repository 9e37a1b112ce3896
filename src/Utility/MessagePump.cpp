#include "Utility/MessagePump.h"

namespace util {

DWORD Pump(Reentrancy policy, HANDLE object, DWORD ms, const std::function<bool()>& done) {
    const bool paintOnly = policy == Reentrancy::PaintOnly;
    if (!paintOnly && !object && ms == INFINITE) {
        // Nothing to wait for but messages: one blocking call per message.
        MSG msg;
        for (;;) {
            if (done && done()) return kPumpDone;
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got == -1) return WAIT_FAILED;
            if (got == 0) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return kPumpQuit;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    const ULONGLONG due = ms == INFINITE ? 0 : ::GetTickCount64() + ms;
    const DWORD count = object ? 1 : 0;
    for (;;) {
        if (done && done()) return kPumpDone;
        // Paints already due come first: the wait below wakes only for new ones.
        MSG msg;
        while (paintOnly && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
            if (msg.message == WM_QUIT) {  // held like input: the loop outside ends on it
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            ::DispatchMessageW(&msg);
        }
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = ms == INFINITE ? INFINITE : due > now ? static_cast<DWORD>(due - now) : 0;
        const DWORD r = ::MsgWaitForMultipleObjectsEx(count, object ? &object : nullptr, left,
                                                      paintOnly ? QS_PAINT | QS_SENDMESSAGE : QS_ALLINPUT,
                                                      paintOnly ? 0 : MWMO_INPUTAVAILABLE);
        if (r != WAIT_OBJECT_0 + count) return r;  // signalled, abandoned, timed out or failed
        if (paintOnly) continue;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return kPumpQuit;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (ms != INFINITE && ::GetTickCount64() >= due) return WAIT_TIMEOUT;
    }
}

}  // namespace util
