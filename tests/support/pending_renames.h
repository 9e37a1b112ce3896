// Windows' list of files to rename or delete when it next starts
// (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, PendingFileRenameOperations):
// pairs of a path ("\??\C:\...") and its new name, empty for a deletion.
#pragma once
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "Utility/Handles.h"

namespace vwtest {

constexpr wchar_t kSessionManager[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr wchar_t kPendingRenames[] = L"PendingFileRenameOperations";

// The list's strings, in order; empty when there is no list.
inline std::vector<std::wstring> PendingRenames() {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames, RRF_RT_REG_MULTI_SZ, nullptr, nullptr,
                       &size) != ERROR_SUCCESS)
        return {};
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kSessionManager, kPendingRenames, RRF_RT_REG_MULTI_SZ, nullptr, data.data(),
                       &size) != ERROR_SUCCESS)
        return {};
    std::vector<std::wstring> strings;
    const size_t units = size / sizeof(wchar_t);
    for (size_t i = 0; i < units;) {
        const std::wstring s(&data[i]);
        i += s.size() + 1;
        strings.push_back(s);
    }
    while (!strings.empty() && strings.back().empty() && strings.size() % 2 == 1) strings.pop_back();
    return strings;
}

// Writes the list (none when empty).
inline void SetPendingRenames(const std::vector<std::wstring>& strings) {
    tarn::unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return;
    if (strings.empty()) {
        ::RegDeleteValueW(key.get(), kPendingRenames);
        return;
    }
    std::wstring block;
    for (const std::wstring& s : strings) block += s + L'\0';
    block += L'\0';
    ::RegSetValueExW(key.get(), kPendingRenames, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(block.data()),
                     static_cast<DWORD>(block.size() * sizeof(wchar_t)));
}

// The deletions the list asks for, as paths without "\??\".
inline std::vector<std::wstring> PendingDeletions() {
    const std::vector<std::wstring> strings = PendingRenames();
    std::vector<std::wstring> paths;
    for (size_t i = 0; i + 1 < strings.size(); i += 2)
        if (strings[i + 1].empty())
            paths.push_back(strings[i].compare(0, 4, L"\\??\\") == 0 ? strings[i].substr(4) : strings[i]);
    return paths;
}

inline bool SamePath(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// Puts the list back as it was when the object was made: nothing a test asked
// for is done when the prefix next starts.
class KeepPendingRenames {
public:
    KeepPendingRenames() : m_saved(PendingRenames()) {}
    ~KeepPendingRenames() { SetPendingRenames(m_saved); }
    KeepPendingRenames(const KeepPendingRenames&) = delete;
    KeepPendingRenames& operator=(const KeepPendingRenames&) = delete;

private:
    std::vector<std::wstring> m_saved;
};

}  // namespace vwtest
