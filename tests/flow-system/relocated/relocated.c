// A library that the running-image test loads after its preferred base has been
// taken, so that the loader relocates it. No C run time: its entry point writes
// nothing, so its image stays as the loader laid it out. Code, data with
// addresses in it (base relocations, also into read-only data), imports from two
// DLLs and a resource.
#include <windows.h>

__declspec(dllexport) char g_text[] = "data of the relocated library";
__declspec(dllexport) const char* g_pointers[] = {g_text, g_text + 5};
static const char* const g_constant[] = {"read-only", g_text};

__declspec(dllexport) DWORD Relocated(int which) {
    MessageBeep(MB_OK);
    return GetTickCount() + (DWORD)(UINT_PTR)g_constant[which & 1] + (DWORD)(UINT_PTR)g_pointers[which & 1];
}

BOOL WINAPI RelocatedEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reason, (void)reserved;
    return TRUE;
}
