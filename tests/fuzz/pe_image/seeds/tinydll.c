// A small DLL for the pe_image corpus, without the C run time: exports, a
// resource, imports from two DLLs, data with addresses in it.
#include <windows.h>

static WCHAR g_title[] = L"seed";
const WCHAR* g_titles[] = {g_title, L"other"};

__declspec(dllexport) int Show(int which) {
    return MessageBoxW(NULL, g_titles[which & 1], g_title, MB_OK) + (int)GetTickCount();
}

BOOL WINAPI Entry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance, (void)reserved;
    return reason != 0xFFFF;
}
