// A language library, built as KsMultiLang.dll, that imports KsLangRes.dll at load
// time, as a maker's library may keep its texts in a DLL of its own beside it.
#include <windows.h>

#include <string>

extern "C" __declspec(dllimport) const wchar_t* WINAPI KsLangResPrefix();

extern "C" {

__declspec(dllexport) int WINAPI KsTranslateStr(const wchar_t* source, wchar_t* destination, int capacity) {
    const std::wstring answer = std::wstring(KsLangResPrefix()) + (source ? source : L"");
    if (destination && capacity > 0) lstrcpynW(destination, answer.c_str(), capacity);
    return static_cast<int>(answer.size());
}

__declspec(dllexport) int WINAPI KsGetLangName(wchar_t* destination, int capacity) {
    if (destination && capacity > 0) lstrcpynW(destination, L"Test", capacity);
    return 4;
}
}
