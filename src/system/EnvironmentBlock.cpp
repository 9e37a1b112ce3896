#include "system/EnvironmentBlock.h"

#include <vector>

namespace envblock {

namespace {

wchar_t UpperAToZ(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

}  // namespace

bool Defines(const std::wstring& entry, const wchar_t* name) {
    // The name ends at the first '=' after its first unit: "=C:=..." is named "=C:".
    const size_t equals = entry.empty() ? std::wstring::npos : entry.find(L'=', 1);
    if (equals == std::wstring::npos) return false;
    size_t i = 0;
    for (; i < equals; ++i)
        if (name[i] == L'\0' || UpperAToZ(entry[i]) != name[i]) return false;
    return name[i] == L'\0';
}

std::wstring WithTempFolder(const wchar_t* block, size_t units, const std::wstring& folder) {
    std::vector<std::wstring> entries;
    for (size_t i = 0; i < units;) {
        size_t end = i;
        while (end < units && block[end] != L'\0') ++end;
        if (end == i) break;  // the closing empty string
        entries.emplace_back(block + i, end - i);
        i = end + 1;
    }
    const std::wstring temp = L"TEMP=" + folder, tmp = L"TMP=" + folder;
    std::wstring result;
    bool tempPut = false, tmpPut = false;
    for (const std::wstring& entry : entries) {
        const std::wstring* put = &entry;
        if (Defines(entry, L"TEMP")) {
            if (tempPut) continue;
            tempPut = true;
            put = &temp;
        } else if (Defines(entry, L"TMP")) {
            if (tmpPut) continue;
            tmpPut = true;
            put = &tmp;
        }
        result += *put;
        result += L'\0';
    }
    if (!tempPut) result += temp + L'\0';
    if (!tmpPut) result += tmp + L'\0';
    result += L'\0';
    return result;
}

}  // namespace envblock
