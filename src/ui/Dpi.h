// Places and sizes are in 96-DPI units throughout the ui layer; these turn them
// into pixels of a DPI, and tell the DPI a window is shown at.
#pragma once
#include <windows.h>

namespace ui {

// A length in 96-DPI units as pixels at `dpi`.
inline int Scale(int value, int dpi) { return ::MulDiv(value, dpi, 96); }
// A character height in 96-DPI pixels at `dpi`, rounded down so that text
// never grows faster than the boxes it is laid out in.
inline int ScaleFont(int height, int dpi) { return height * dpi / 96; }
inline RECT ScaleRect(const RECT& r, int dpi) {
    return RECT{Scale(r.left, dpi), Scale(r.top, dpi), Scale(r.right, dpi), Scale(r.bottom, dpi)};
}

// The DPI of the monitor the window is on where Windows tells it (Windows 10
// 1607 and later), else the system DPI; a null window gives the system DPI.
int WindowDpi(HWND hwnd);

}  // namespace ui
