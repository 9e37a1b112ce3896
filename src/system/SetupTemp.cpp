#include "system/SetupTemp.h"

#include "system/AdministratorsFolder.h"

namespace install {

namespace {

constexpr int kAttempts = 16;
// A tree deeper than this is not walked further: the rest is left where it is.
constexpr int kMaxDepth = 64;

std::wstring TempParent() {
    wchar_t windows[MAX_PATH] = {};
    const UINT n = ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring parent = windows;
    if (parent.back() != L'\\') parent += L'\\';
    return parent + L"Temp\\";
}

// The folder was made by us and is still ours: no link, a folder, and a list
// that only administrators can change.
bool IsOurFolder(HANDLE folder) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && admins::IsTrustedObject(folder);
}

bool IsDots(const wchar_t* name) { return name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2])); }

// The path in the form that lifts MAX_PATH: a setup may make deeper trees than that.
std::wstring LongPath(const std::wstring& path) { return L"\\\\?\\" + path; }

void AtRestart(const std::wstring& path) { ::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT); }

// Deletes (now, or at restart) what is in `folder` and then the folder, its
// contents first. `now`: delete what can be deleted now, the rest at restart.
void Clear(const std::wstring& folder, bool now, int depth) {
    if (depth < kMaxDepth) {
        WIN32_FIND_DATAW fd;
        const tarn::unique_hfind find(::FindFirstFileW((folder + L"\\*").c_str(), &fd));
        if (find) {
            do {
                if (IsDots(fd.cFileName)) continue;
                const std::wstring path = folder + L"\\" + fd.cFileName;
                const bool isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    // The link itself, never what it leads to; and never at restart,
                    // when it might lead elsewhere.
                    if (isFolder)
                        ::RemoveDirectoryW(path.c_str());
                    else
                        ::DeleteFileW(path.c_str());
                    continue;
                }
                if (isFolder) {
                    Clear(path, now, depth + 1);
                    continue;
                }
                if (now) {
                    if (fd.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    if (::DeleteFileW(path.c_str())) continue;
                }
                AtRestart(path);
            } while (::FindNextFileW(find.get(), &fd));
        }
    }
    if (!now || !::RemoveDirectoryW(folder.c_str())) AtRestart(folder);
}

}  // namespace

SetupTemp SetupTemp::Make() {
    SetupTemp temp;
    const std::wstring parent = TempParent();
    if (parent.empty()) {
        temp.m_error = ERROR_PATH_NOT_FOUND;
        return temp;
    }
    // A name someone made first is passed over: only a folder made now is used.
    DWORD seed = ::GetCurrentProcessId() * 0x9E3779B1u ^ ::GetTickCount();
    for (int attempt = 0; attempt < kAttempts; ++attempt, seed = seed * 1664525u + 1013904223u) {
        const std::wstring path = parent + L"VW-" + admins::Hex8(seed);
        if (!admins::CreateProtectedDirectory(path)) {
            temp.m_error = ::GetLastError();
            if (temp.m_error == ERROR_ALREADY_EXISTS) continue;
            return temp;
        }
        // Read sharing and additions only: no one renames or deletes it while it is held.
        tarn::unique_hfile hold(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!hold || !IsOurFolder(hold.get())) {
            temp.m_error = hold ? ERROR_ACCESS_DENIED : ::GetLastError();
            continue;
        }
        temp.m_path = path;
        temp.m_hold = std::move(hold);
        temp.m_error = 0;
        return temp;
    }
    return temp;
}

void SetupTemp::Remove() {
    if (!m_hold) return;
    m_hold.reset();
    Clear(LongPath(m_path), true, 0);
}

void SetupTemp::RemoveAtRestart() {
    if (!m_hold) return;
    m_hold.reset();
    Clear(LongPath(m_path), false, 0);
}

}  // namespace install
