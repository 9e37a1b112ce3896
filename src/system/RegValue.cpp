#include "system/RegValue.h"

#include <cwchar>
#include <string>

#include "Utility/Handles.h"
#include "Utility/PhaseTimes.h"

namespace {
// What a text read offers the registry: 255 bytes, room for 126 characters and their terminator.
constexpr DWORD kTextBytes = 255;
constexpr size_t kTextChars = 126;
}  // namespace

bool ReadRegValue(HKEY hRoot, const wchar_t* szSubKey, const wchar_t* szValueName, DWORD dwType, void* pDest,
                  REGSAM view) {
    VW_PHASE("registry reads");
    tarn::unique_hkey key;
    if (::RegOpenKeyExW(hRoot, szSubKey, 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS) return false;

    if (dwType == REG_SZ) {
        wchar_t text[(kTextBytes + 1) / sizeof(wchar_t)] = {};
        DWORD size = kTextBytes;
        if (::RegQueryValueExW(key.get(), szValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) !=
                ERROR_SUCCESS ||
            size > kTextBytes)
            return false;
        // A value stored without its terminator fits in the buffer with one character more.
        const size_t length = wcsnlen(text, size / sizeof(wchar_t));
        if (length > kTextChars) return false;
        static_cast<std::wstring*>(pDest)->assign(text, length);
        return true;
    }
    if (dwType == REG_DWORD) {
        DWORD number = 0;
        DWORD size = sizeof(number);
        if (::RegQueryValueExW(key.get(), szValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size) !=
            ERROR_SUCCESS)
            return false;
        *static_cast<DWORD*>(pDest) = number;
        return true;
    }
    return false;
}

bool ReadRegValueEitherView(HKEY hRoot, const wchar_t* szSubKey, const wchar_t* szValueName, DWORD dwType,
                            void* pDest) {
    return ReadRegValue(hRoot, szSubKey, szValueName, dwType, pDest, KEY_WOW64_64KEY) ||
           ReadRegValue(hRoot, szSubKey, szValueName, dwType, pDest, KEY_WOW64_32KEY);
}
