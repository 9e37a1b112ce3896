// A program on a Windows 7 that lacks SetDefaultDllDirectories (no update
// KB2533623): it takes that function away from itself (its own GetProcAddress
// import answers "not found" for it), locks down its DLL search as the wizard does,
// and then does what a window program does: shows a window, whose theme user32
// loads by bare name, and loads the theme library by bare name itself. Prints the
// path of the theme library it got.
//
//   search_probe            the wizard's lock-down
//   search_probe --old      only what the wizard did before the fallback: the
//                           current folder taken out of the search (the control)
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "Utility/DllSearch.h"
#include "imports.h"

int wmain(int argc, wchar_t** argv) {
    if (!vwtest::HideFunction("SetDefaultDllDirectories")) return 2;
    if (argc > 1 && std::wcscmp(argv[1], L"--old") == 0)
        ::SetDllDirectoryW(L"");
    else
        util::LockDownDllSearch(util::kWizardDllsLoadedByName);

    HWND window = ::CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                    nullptr, nullptr, nullptr);
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(10);
    }
    HMODULE theme = ::LoadLibraryW(L"uxtheme.dll");
    wchar_t path[MAX_PATH] = {};
    if (theme) ::GetModuleFileNameW(theme, path, MAX_PATH);
    std::printf("%ls\n", theme ? path : L"(not loaded)");
    if (window) ::DestroyWindow(window);
    return 0;
}
