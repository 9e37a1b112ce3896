#include "app/SupportDisc.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "Utility/Files.h"
#include "Utility/LateDlls.h"

namespace disc {

const wchar_t kStep3Setup[] = L":\\Drivers\\VGA\\KestovaSetup.exe";
const wchar_t kStep3Params[] = L"-s";
const wchar_t kStep4Setup[] = L":\\Software\\Vantic_Tandro\\KestovaSetup.exe";
const wchar_t kStep4Params[] = L"";

namespace {
const wchar_t kDiscMarker[] = L"MB Support CD";
}

bool FindSupportDisc(wchar_t* root, int capacity, std::wstring& path) {
    wchar_t drives[256] = {};
    if (::GetLogicalDriveStringsW(256, drives) == 0) return false;
    drives[255] = L'\0';
    for (const wchar_t* entry = drives; *entry && entry < drives + 256; entry += wcslen(entry) + 1) {
        if (::GetDriveTypeW(entry) != DRIVE_CDROM) continue;
        const wchar_t rootText[4] = {entry[0], L':', L'\\', L'\0'};
        if (root && capacity > 0) {  // bounded by the caller's capacity
            const int n = capacity - 1 < 3 ? capacity - 1 : 3;
            wmemcpy(root, rootText, static_cast<size_t>(n));
            root[n] = L'\0';
        }
        wchar_t localRoot[10] = {};
        wmemcpy(localRoot, rootText, 4);
        const std::wstring candidate = std::wstring(1, entry[0]) + path;
        SHFILEINFOW info{};
        if (late::SHGetFileInfoW(localRoot, 0, &info, sizeof(info), SHGFI_DISPLAYNAME) == 0) continue;
        if (!wcsstr(info.szDisplayName, kDiscMarker)) continue;
        if (util::FileExists(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace disc
