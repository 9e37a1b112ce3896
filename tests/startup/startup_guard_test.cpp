// The start-up exception guard: whatever escapes the building of the windows is
// shown in the error box, and the program still ends with 0. The program's own
// entry runs in this process; its failures come through this program's imports.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/SingleInstance.h"
#include "imports.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int);

namespace {

struct Box {
    std::wstring text, title;
    UINT type;
};
std::vector<Box> g_boxes;
std::vector<HANDLE> g_mutexes;
decltype(&::CreateMutexW) g_createMutex = nullptr;

int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR title, UINT type) {
    g_boxes.push_back({text ? text : L"", title ? title : L"", type});
    return IDOK;
}
// The wizard keeps its mutexes to the end of the process: here each run gives them
// back (one that existed already the wizard closes itself).
HANDLE WINAPI KeepMutex(LPSECURITY_ATTRIBUTES sa, BOOL owner, LPCWSTR name) {
    HANDLE h = g_createMutex(sa, owner, name);
    const DWORD error = ::GetLastError();
    if (h && error != ERROR_ALREADY_EXISTS) g_mutexes.push_back(h);
    ::SetLastError(error);
    return h;
}
HWND WINAPI NoWindow(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
BOOL WINAPI ThrowSomethingElse(LPOSVERSIONINFOW) { throw 42; }

TEST(StartupGuard, WhatEscapesTheWindowsIsShownInTheErrorBoxAndTheExitCodeIsZero) {
    const struct {
        const char* name;
        const char* dll;
        const char* function;
        void* replacement;
        const wchar_t* text;
    } rows[] = {
        {"the window cannot be made", "user32.dll", "CreateWindowExW", reinterpret_cast<void*>(&NoWindow),
         L"The window could not be created."},
        {"an exception of no known kind", "kernel32.dll", "GetVersionExW", reinterpret_cast<void*>(&ThrowSomethingElse),
         L""},
    };
    vwtest::ScopedImport box("user32.dll", "MessageBoxW", reinterpret_cast<void*>(&RecordBox));
    vwtest::ScopedImport mutex("kernel32.dll", "CreateMutexW", reinterpret_cast<void*>(&KeepMutex));
    ASSERT_TRUE(box.Replaced());
    ASSERT_TRUE(mutex.Replaced());
    g_createMutex = mutex.Previous<decltype(&::CreateMutexW)>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_boxes.clear();
        vwtest::ScopedImport failure(row.dll, row.function, row.replacement);
        ASSERT_TRUE(failure.Replaced());
        EXPECT_EQ(0, wWinMain(::GetModuleHandleW(nullptr), nullptr, ::GetCommandLineW(), SW_SHOWNORMAL));
        ASSERT_EQ(1u, g_boxes.size());
        EXPECT_EQ(row.text, g_boxes[0].text);
        EXPECT_EQ(L"VanticWizard", g_boxes[0].title);
        EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), g_boxes[0].type);
        for (HANDLE h : g_mutexes) ::CloseHandle(h);
        g_mutexes.clear();
    }
}

// Session 0 (a deployment tool's run as SYSTEM) has no namespace of its own: there
// the session's name is the global one. Here Windows' session 0 is modelled
// through this program's imports: the session reported is 0, and a name without
// "Global\" is made in the global namespace.
using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
GetProcAddressFn g_getProcAddress = nullptr;
BOOL WINAPI SessionZero(DWORD, DWORD* session) {
    *session = 0;
    return TRUE;
}
FARPROC WINAPI GetProcAddressInSessionZero(HMODULE module, LPCSTR name) {
    if (!IS_INTRESOURCE(name) && std::strcmp(name, "ProcessIdToSessionId") == 0)
        return reinterpret_cast<FARPROC>(&SessionZero);
    return g_getProcAddress(module, name);
}
HANDLE WINAPI CreateMutexInSessionZero(LPSECURITY_ATTRIBUTES sa, BOOL owner, LPCWSTR name) {
    const std::wstring global = name && std::wcsncmp(name, L"Global\\", 7) != 0 ? L"Global\\" + std::wstring(name)
                                                                                : std::wstring(name ? name : L"");
    return KeepMutex(sa, owner, name ? global.c_str() : nullptr);
}

TEST(SingleInstance, InSessionZeroTheSessionsNameIsTheGlobalOneAndTakingItOnceIsEnough) {
    vwtest::ScopedImport mutex("kernel32.dll", "CreateMutexW", reinterpret_cast<void*>(&CreateMutexInSessionZero));
    vwtest::ScopedImport lookUp("kernel32.dll", "GetProcAddress",
                                reinterpret_cast<void*>(&GetProcAddressInSessionZero));
    ASSERT_TRUE(mutex.Replaced());
    ASSERT_TRUE(lookUp.Replaced());
    g_createMutex = mutex.Previous<decltype(&::CreateMutexW)>();
    g_getProcAddress = lookUp.Previous<GetProcAddressFn>();
    EXPECT_TRUE(single::TakeWizardMutexes()) << "the wizard took its own mutex for another's";
    EXPECT_FALSE(single::TakeWizardMutexes()) << "a second copy in session 0";
    for (HANDLE h : g_mutexes) ::CloseHandle(h);
    g_mutexes.clear();
}

}  // namespace
