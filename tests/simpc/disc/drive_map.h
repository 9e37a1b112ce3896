// Drive letters of a Wine prefix, defined the way winecfg does it: through the
// mount manager, which makes the dosdevices link and the HKLM\Software\Wine\Drives
// entry and tells the running session at once. A CD-ROM drive's volume label is
// the text of the file ".windows-label" in the folder's root.
#pragma once
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace simdisc {

struct UnixDrive {  // the mount manager's record (Wine 8)
    ULONG size;
    ULONG type;
    ULONG fs_type;
    DWORD serial;
    ULONGLONG unix_dev;
    WCHAR letter;
    USHORT mount_point_offset;
    USHORT device_offset;
    USHORT label_offset;
};
constexpr DWORD kDefineUnixDrive = CTL_CODE(0x6D, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Maps the letter to a Unix folder with the drive type (DRIVE_CDROM, DRIVE_FIXED,
// ...), or removes the letter when unixFolder is empty.
inline bool DefineDrive(wchar_t letter, UINT type, const std::string& unixFolder) {
    HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) return false;
    std::vector<char> buffer(sizeof(UnixDrive) + unixFolder.size() + 1, 0);
    auto* drive = reinterpret_cast<UnixDrive*>(buffer.data());
    drive->letter = static_cast<WCHAR>(towlower(letter));
    drive->type = unixFolder.empty() ? DRIVE_NO_ROOT_DIR : type;
    if (!unixFolder.empty()) {
        drive->mount_point_offset = sizeof(UnixDrive);
        memcpy(buffer.data() + sizeof(UnixDrive), unixFolder.c_str(), unixFolder.size() + 1);
    }
    drive->size = static_cast<ULONG>(buffer.size());
    DWORD returned = 0;
    const BOOL ok = ::DeviceIoControl(manager, kDefineUnixDrive, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    ::CloseHandle(manager);
    return ok != FALSE;
}

// The Unix path of a Windows path of this prefix; empty when Wine gives none.
inline std::string UnixPath(const std::wstring& windowsPath) {
    using Fn = char*(CDECL*)(LPCWSTR);
    auto fn = reinterpret_cast<Fn>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
    if (!fn) return {};
    char* unix = fn(windowsPath.c_str());
    if (!unix) return {};
    std::string result = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return result;
}

}  // namespace simdisc
