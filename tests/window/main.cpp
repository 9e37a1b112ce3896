// Window tests. With "--screenshot=<file.bmp>" the program instead shows the
// wizard window as it looks at start on a PC where step 2 is next, and saves it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/MainForm.h"
#include "app/WarningDlg.h"
#include "lang/KsMultiLangDll.h"
#include "acl_model.h"
#include "pump.h"
#include "app/Product.h"

namespace {

bool SaveWindowBitmap(HWND hwnd, const char* path) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    const int w = rc.right, h = rc.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as the file stores it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(hwnd);
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    ::BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    const DWORD stride = ((w * 3 + 3) & ~3u);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + stride * h;
    bool ok = false;
    if (FILE* f = std::fopen(path, "wb")) {
        ok = std::fwrite(&fh, sizeof(fh), 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f) == 1 &&
             std::fwrite(bits, stride * h, 1, f) == 1;
        ok = std::fclose(f) == 0 && ok;
    }
    ::SelectObject(mem, old);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::ReleaseDC(hwnd, screen);
    return ok;
}

// Step 1 found every card with its driver, the firmware switch is off: step 2's
// Enable button is next (what the show event leaves on such a PC).
int Screenshot(const char* path) {
    frm_Main = new Tfrm_Main();
    ui::Application::SetMainForm(frm_Main);
    frmWarning = new TfrmWarning(frm_Main);
    frm_Main->labStep1_status->SetCaption(TranslateText(L"OK"));
    frm_Main->labStep1_status->SetFontColor(ui::clLightBlue);
    frm_Main->labStep1_status->Show();
    frm_Main->labStep2_status->SetCaption(TranslateText(L"Enable"));
    frm_Main->ShowStep2Button(true, true);
    ::ShowWindow(frm_Main->Handle(), SW_SHOW);
    ::UpdateWindow(frm_Main->Handle());
    vwtest::PumpFor(500);
    const bool ok = SaveWindowBitmap(frm_Main->Handle(), path);
    std::printf("%s %s\n", ok ? "saved" : "could not save", path);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    vwtest::ModelAccessLists();  // Wine keeps no access lists
    ui::Application::Initialize(kWizardProduct);
    const char kShot[] = "--screenshot=";
    if (argc == 2 && std::strncmp(argv[1], kShot, sizeof(kShot) - 1) == 0)
        return Screenshot(argv[1] + sizeof(kShot) - 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
