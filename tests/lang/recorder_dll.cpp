// A language library for tests, built as KsMultiLang.dll: it records the text
// and capacity of each KsTranslateStr call and answers as the test asked. Built
// with VW_WITHOUT_LANGNAME it lacks the KsGetLangName export.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
struct Call {
    std::wstring text;
    int capacity;
};
std::vector<Call> g_calls;
int g_mode = 0;  // see RecorderSetAnswer
int g_length = 0;
}  // namespace

extern "C" {

// mode 0: "translated:" + the source text; 1: a translation of `length` characters;
// 2: always "did not fit" (the buffer filled, capacity as the result); 3: -1.
// The characters of a mode 1 or 2 answer tell the call: 'a' for the first, 'b' for the second...
// Clears the record.
__declspec(dllexport) void WINAPI RecorderSetAnswer(int mode, int length) {
    g_mode = mode;
    g_length = length;
    g_calls.clear();
}

__declspec(dllexport) int WINAPI RecorderCallCount() { return static_cast<int>(g_calls.size()); }

// The capacity offered in call `index`; its source text goes to `text`.
__declspec(dllexport) int WINAPI RecorderCall(int index, wchar_t* text, int capacity) {
    if (index < 0 || index >= static_cast<int>(g_calls.size())) return -1;
    lstrcpynW(text, g_calls[index].text.c_str(), capacity);
    return g_calls[index].capacity;
}

__declspec(dllexport) int WINAPI KsTranslateStr(const wchar_t* source, wchar_t* destination, int capacity) {
    g_calls.push_back({source ? source : L"", capacity});
    const wchar_t mark = static_cast<wchar_t>(L'a' + (g_calls.size() - 1) % 26);
    std::wstring answer;
    int result = 0;
    switch (g_mode) {
    case 1:
        answer.assign(static_cast<size_t>(g_length), mark);
        result = g_length;
        break;
    case 2:
        answer.assign(static_cast<size_t>(capacity), mark);
        result = capacity;
        break;
    case 3:
        answer = L"junk";
        result = -1;
        break;
    default:
        answer = L"translated:" + g_calls.back().text;
        result = static_cast<int>(answer.size());
        break;
    }
    if (destination && capacity > 0) {
        const size_t n = std::min(answer.size(), static_cast<size_t>(capacity - 1));
        answer.copy(destination, n);
        destination[n] = L'\0';
    }
    return result;
}

#ifndef VW_WITHOUT_LANGNAME
__declspec(dllexport) int WINAPI KsGetLangName(wchar_t* destination, int capacity) {
    if (destination && capacity > 0) lstrcpynW(destination, L"Test", capacity);
    return 4;
}
#endif
}
