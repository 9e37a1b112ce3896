// SimDrive.exe: maps a folder as a drive of the Wine prefix (see drive_map.h).
//   SimDrive map <letter> cdrom|fixed|removable <unix folder>
//   SimDrive unmap <letter>
//   SimDrive show <letter>      prints "<drive type number>\t<shell display name>"
#include "drive_map.h"

#include <shellapi.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const std::wstring verb = argc > 1 ? argv[1] : L"";
    if (verb == L"map" && argc == 5) {
        const std::wstring kind = argv[3];
        const UINT type = kind == L"cdrom" ? DRIVE_CDROM : kind == L"removable" ? DRIVE_REMOVABLE : DRIVE_FIXED;
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[4], -1, nullptr, 0, nullptr, nullptr);
        std::string folder(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, argv[4], -1, &folder[0], n, nullptr, nullptr);
        if (simdisc::DefineDrive(argv[2][0], type, folder)) return 0;
    } else if (verb == L"unmap" && argc == 3) {
        if (simdisc::DefineDrive(argv[2][0], DRIVE_NO_ROOT_DIR, "")) return 0;
    } else if (verb == L"show" && argc == 3) {
        const wchar_t root[] = {argv[2][0], L':', L'\\', L'\0'};
        SHFILEINFOW info{};
        ::SHGetFileInfoW(root, 0, &info, sizeof(info), SHGFI_DISPLAYNAME);
        const std::wstring line = std::to_wstring(::GetDriveTypeW(root)) + L"\t" + info.szDisplayName + L"\n";
        char out[1024] = {};
        ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, out, sizeof(out) - 1, nullptr, nullptr);
        fputs(out, stdout);
        return 0;
    } else {
        fprintf(stderr,
                "usage: SimDrive map <letter> cdrom|fixed|removable <unix folder> | unmap <letter> | show <letter>\n");
        return 2;
    }
    fprintf(stderr, "SimDrive: the mount manager refused (error %lu)\n", ::GetLastError());
    return 1;
}
