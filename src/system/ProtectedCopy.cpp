#include "system/ProtectedCopy.h"

#include <shlobj.h>

#include <memory>

#include "Utility/Handles.h"
#include "Utility/LateDlls.h"
#include "Utility/SystemDlls.h"
#include "system/AdministratorsFolder.h"

namespace protcopy {

const wchar_t kCopyProgram[] = L"VanticWizard.exe";

namespace {

// Marks a folder whose files this program made (and may therefore remove), as
// against an installation of the program in the same place.
const wchar_t kCopyMarker[] = L"RunAfterRestart.copy";

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The folder holds a copy that this program made.
bool IsOurCopy(const std::wstring& folder) {
    return !folder.empty() && admins::IsTrustedPath(folder) && admins::IsTrustedPath(folder + kCopyMarker);
}

std::wstring Parent(const std::wstring& folder) {
    std::wstring s = folder;
    while (!s.empty() && s.back() == L'\\') s.pop_back();
    return s.substr(0, s.find_last_of(L'\\') + 1);
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 2) return path;
    wchar_t longer[MAX_PATH * 2] = {};
    const DWORD m = ::GetLongPathNameW(full, longer, MAX_PATH * 2);
    return m > 0 && m < MAX_PATH * 2 ? longer : full;
}

// Equal ignoring case, as file names compare. Windows before Vista lacks the
// ordinal comparison: there the invariant upper case of both is compared.
bool SameText(const std::wstring& a, const std::wstring& b) {
    using CompareStringOrdinalFn = int(WINAPI*)(LPCWCH, int, LPCWCH, int, BOOL);
    static const auto compare = util::SystemFunction<CompareStringOrdinalFn>(L"kernel32.dll", "CompareStringOrdinal");
    if (compare)
        return compare(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
    if (a.size() != b.size()) return false;
    auto upper = [](std::wstring s) {
        if (!s.empty())
            ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, s.c_str(), static_cast<int>(s.size()), &s[0],
                           static_cast<int>(s.size()));
        return s;
    };
    return upper(a) == upper(b);
}

// The folder exists as a trusted folder afterwards: made protected when missing.
bool EnsureTrustedFolder(const std::wstring& folder) {
    if (::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) admins::CreateProtectedDirectory(folder);
    return admins::IsTrustedFolder(folder);
}

// Both files read to their ends give the same bytes.
bool SameContents(HANDLE a, HANDLE b) {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(a, zero, nullptr, FILE_BEGIN) || !::SetFilePointerEx(b, zero, nullptr, FILE_BEGIN))
        return false;
    std::unique_ptr<char[]> bufA(new char[65536]), bufB(new char[65536]);
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!::ReadFile(a, bufA.get(), 65536, &na, nullptr) || !::ReadFile(b, bufB.get(), 65536, &nb, nullptr))
            return false;
        if (na != nb || memcmp(bufA.get(), bufB.get(), na) != 0) return false;
        if (na == 0) return true;
    }
}

bool CopyInto(HANDLE from, HANDLE to) {
    std::unique_ptr<char[]> buffer(new char[65536]);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(from, buffer.get(), 65536, &n, nullptr)) return false;
        if (n == 0) return true;
        DWORD written = 0;
        if (!::WriteFile(to, buffer.get(), n, &written, nullptr) || written != n) return false;
    }
}

// Calls `act` with the path of every file (not folder) right in `folder`.
template <typename Act>
void ForEachFileIn(const std::wstring& folder, Act act) {
    WIN32_FIND_DATAW fd;
    const tarn::unique_hfind find(::FindFirstFileW((folder + L"*").c_str(), &fd));
    if (!find) return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) act(folder + fd.cFileName);
    } while (::FindNextFileW(find.get(), &fd));
}

// Writes a fresh protected copy of the open file at `target` and checks it.
bool CopyOne(HANDLE from, const std::wstring& target) {
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(from, zero, nullptr, FILE_BEGIN)) return false;
    // Whatever lies there now is not ours to trust: a link goes, not its target.
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && !::DeleteFileW(target.c_str())) return false;
    tarn::unique_hfile to;
    admins::WithProtectedAttributes([&](SECURITY_ATTRIBUTES* sa) {
        to.reset(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, sa, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return static_cast<bool>(to);
    });
    if (!to) return false;
    bool ok = CopyInto(from, to.get()) && ::FlushFileBuffers(to.get()) && SameContents(from, to.get()) &&
              admins::IsTrustedObject(to.get());
    if (!ok) {
        to.reset();
        ::DeleteFileW(target.c_str());
    }
    return ok;
}

}  // namespace

std::wstring ProtectedFolder() {
    wchar_t programFiles[MAX_PATH] = {};
    if (FAILED(late::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programFiles)) ||
        programFiles[0] == L'\0')
        return std::wstring();
    std::wstring folder = programFiles;
    if (folder.back() != L'\\') folder += L'\\';
    return folder + L"Kestova\\VanticWizard\\";
}

bool IsInFolder(const std::wstring& path, const std::wstring& folder) {
    std::wstring dir = FullPath(folder);
    if (dir.empty()) return false;
    if (dir.back() != L'\\') dir += L'\\';
    const std::wstring full = FullPath(path);
    return full.size() > dir.size() && SameText(full.substr(0, dir.size()), dir) &&
           full.find(L'\\', dir.size()) == std::wstring::npos;
}

bool MakeProtectedCopy(const started::HeldFolder& held, const std::wstring& folder) {
    if (!held.Complete() || folder.empty() || !EnsureTrustedFolder(Parent(folder)) || !EnsureTrustedFolder(folder))
        return false;
    auto target = [](const started::HeldFile& f) { return f.program ? std::wstring(kCopyProgram) : f.name; };
    if (SameText(FullPath(held.Folder()), FullPath(folder))) {
        // The program runs from the copy: what it holds must be the administrators' alone.
        for (const started::HeldFile& f : held.Files())
            if (!admins::IsTrustedObject(f.handle.get()) || target(f) != f.name) return false;
        return true;
    }
    if (!Exists(folder + kCopyMarker)) {
        // The program installed there by someone else is not ours to replace.
        for (const started::HeldFile& f : held.Files())
            if (Exists(folder + target(f))) return false;
        bool marked = false;
        admins::WithProtectedAttributes([&](SECURITY_ATTRIBUTES* sa) {
            tarn::unique_hfile marker(::CreateFileW((folder + kCopyMarker).c_str(), GENERIC_WRITE, 0, sa, CREATE_NEW,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            return marked = static_cast<bool>(marker);
        });
        if (!marked) return false;
    }
    // Nothing of an earlier copy may stand in for a file the program folder lacks now.
    std::vector<std::wstring> stale;
    ForEachFileIn(folder, [&](const std::wstring& path) {
        const std::wstring name = path.substr(folder.size());
        if (SameText(name, kCopyMarker)) return;
        for (const started::HeldFile& f : held.Files())
            if (SameText(name, target(f))) return;
        stale.push_back(path);
    });
    bool ok = true;
    for (const std::wstring& path : stale) ok = ok && ::DeleteFileW(path.c_str());
    for (const started::HeldFile& f : held.Files()) ok = ok && CopyOne(f.handle.get(), folder + target(f));
    if (!ok) RemoveProtectedCopy(folder);  // no half copy is left behind
    return ok;
}

void RemoveProtectedCopy(const std::wstring& folder) {
    if (!IsOurCopy(folder)) return;
    ForEachFileIn(folder, [](const std::wstring& file) { ::DeleteFileW(file.c_str()); });
    ::RemoveDirectoryW(folder.c_str());
    ::RemoveDirectoryW(Parent(folder).c_str());  // only when nothing else is left in it
}

void RemoveProtectedCopyAtRestart(const std::wstring& folder) {
    if (!IsOurCopy(folder)) return;
    // The files move into a folder of their own, made now and never used again,
    // and are deleted from there when Windows next starts: a copy made in the
    // folder meanwhile (a registration before that restart) is never among what
    // the restart deletes, so no removal asked for ever has to be taken back.
    const std::wstring kestova = Parent(folder);
    if (!EnsureTrustedFolder(kestova)) return;
    std::wstring removed;
    DWORD seed = ::GetCurrentProcessId() * 0x9E3779B1u ^ ::GetTickCount();
    for (int attempt = 0; attempt < 16 && removed.empty(); ++attempt, seed = seed * 1664525u + 1013904223u) {
        const std::wstring name = kestova + L"VanticWizard.removed-" + admins::Hex8(seed) + L"\\";
        if (admins::CreateProtectedDirectory(name)) removed = name;
    }
    if (removed.empty()) return;  // the copy stays; the next window removes it
    std::vector<std::wstring> moved;
    bool all = true;
    ForEachFileIn(folder, [&](const std::wstring& file) {
        const std::wstring name = file.substr(folder.size());
        if (SameText(name, kCopyMarker)) return;  // last: while a file stays, the folder stays ours
        if (::MoveFileExW(file.c_str(), (removed + name).c_str(), 0))
            moved.push_back(removed + name);
        else
            all = false;
    });
    if (all && ::MoveFileExW((folder + kCopyMarker).c_str(), (removed + kCopyMarker).c_str(), 0))
        moved.push_back(removed + kCopyMarker);
    for (const std::wstring& file : moved) ::MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    std::wstring dir = removed;
    dir.pop_back();
    ::MoveFileExW(dir.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    // The copy's folder is empty now, unless it is the current folder of a process.
    if (all && !::RemoveDirectoryW(folder.c_str())) {
        dir = folder;
        dir.pop_back();
        ::MoveFileExW(dir.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);  // fails then if a copy is in it
    }
    dir = kestova;
    dir.pop_back();
    ::MoveFileExW(dir.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);  // fails then if not empty
}

}  // namespace protcopy
