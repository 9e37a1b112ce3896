#include "pump.h"

namespace vwtest {

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD end = ::GetTickCount() + ms;
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (done && done()) return true;
        const LONG left = static_cast<LONG>(end - ::GetTickCount());
        if (left <= 0) return false;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left < 10 ? left : 10), QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
    }
}

void PumpFor(DWORD ms) { PumpUntil(nullptr, ms); }

}  // namespace vwtest
