#include "app/SupportDisc.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "Utility/Files.h"
#include "Utility/LateDlls.h"
#include "Utility/MultiString.h"

namespace disc {

const wchar_t kStep3Setup[] = L":\\Drivers\\VGA\\KestovaSetup.exe";
const wchar_t kStep3Params[] = L"-s";
const wchar_t kStep4Setup[] = L":\\Software\\Vantic_Tandro\\KestovaSetup.exe";
const wchar_t kStep4Params[] = L"";

namespace {
const wchar_t kDiscMarker[] = L"MB Support CD";

// The roots of the logical drives ("C:\" and so on) in the order of their
// letters; none when Windows cannot list them.
std::vector<std::wstring> DriveRoots() {
    std::vector<wchar_t> drives(256, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD n = ::GetLogicalDriveStringsW(static_cast<DWORD>(drives.size()), drives.data());
        if (n == 0) return {};
        // The length of the list without its closing zero; a result beyond the
        // buffer is the room the list needs now (a drive was added meanwhile).
        if (n < drives.size()) return multistring::SplitList(drives.data(), n * sizeof(wchar_t));
        drives.assign(static_cast<size_t>(n) + 1, L'\0');
    }
    return {};
}
}  // namespace

bool FindSupportDisc(wchar_t* root, int capacity, std::wstring& path) {
    for (const std::wstring& drive : DriveRoots()) {
        const wchar_t* entry = drive.c_str();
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
