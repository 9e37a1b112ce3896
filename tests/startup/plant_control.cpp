// The control case of the planting test: a program without any DLL search
// lock-down that loads the DLL it is given (the theme library by default) by its bare name, as a program
// importing it would. Prints the path of the module it got.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    const wchar_t* name = argc > 1 ? argv[1] : L"uxtheme.dll";
    HMODULE module = ::LoadLibraryW(name);
    wchar_t path[MAX_PATH] = {};
    if (module) ::GetModuleFileNameW(module, path, MAX_PATH);
    std::printf("%ls\n", module ? path : L"(not loaded)");
    return 0;
}
