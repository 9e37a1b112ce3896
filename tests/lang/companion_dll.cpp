// KsLangRes.dll: a companion library that a language library needs at load time,
// found only beside it.
#include <windows.h>

extern "C" __declspec(dllexport) const wchar_t* WINAPI KsLangResPrefix() { return L"companion:"; }
