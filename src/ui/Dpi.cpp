#include "ui/Dpi.h"

#include "Utility/Handles.h"
#include "Utility/SystemDlls.h"

namespace ui {

// Windows 7 and 8 give the system DPI, which the manifest makes us aware of.
int WindowDpi(HWND hwnd) {
    static const auto getDpiForWindow = util::SystemFunction<UINT(WINAPI*)(HWND)>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi) return static_cast<int>(dpi);
    }
    const tarn::unique_hdc_window screen(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return dpi > 0 ? dpi : 96;
}

}  // namespace ui
