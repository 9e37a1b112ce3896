#include "system/ProtectedCopy.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <memory>

#include "Utility/Handles.h"
#include "Utility/LateDlls.h"
#include "Utility/SystemDlls.h"

namespace protcopy {

// Owner Administrators; Administrators and SYSTEM full control, Users read and
// run; passed on to files and sub-folders; nothing inherited from the parent.
const wchar_t kProtectedSddl[] = L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

const wchar_t kCopyProgram[] = L"VanticWizard.exe";

namespace {

// Marks a folder whose files this program made (and may therefore remove), as
// against an installation of the program in the same place.
const wchar_t kCopyMarker[] = L"RunAfterRestart.copy";

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The folder holds a copy that this program made.
bool IsOurCopy(const std::wstring& folder) {
    return !folder.empty() && IsTrustedPath(folder) && IsTrustedPath(folder + kCopyMarker);
}

// Runs `use` with a SECURITY_ATTRIBUTES of the protected descriptor.
template <typename F>
bool WithProtectedAttributes(F use) {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedSddl, SDDL_REVISION_1, sd.put(), nullptr))
        return false;
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
    return use(&sa);
}

bool IsSidOf(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(buffer);
    if (!::CreateWellKnownSid(type, nullptr, buffer, &size)) return false;
    return ::EqualSid(sid, buffer) != FALSE;
}

// NT SERVICE\TrustedInstaller, which owns the system's own folders.
bool IsTrustedInstaller(PSID sid) {
    tarn::unique_hlocal_ptr<PSID> ti;
    if (!::ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", ti.put()))
        return false;
    return ::EqualSid(sid, ti.get()) != FALSE;
}

bool IsAdministrativeSid(PSID sid) {
    return IsSidOf(sid, WinBuiltinAdministratorsSid) || IsSidOf(sid, WinLocalSystemSid) || IsTrustedInstaller(sid);
}

// Rights that change a file or folder, its contents, its access list or its name.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                      FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                      GENERIC_ALL | MAXIMUM_ALLOWED;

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

tarn::unique_hfile OpenForInspection(const std::wstring& path) {
    return tarn::unique_hfile(::CreateFileW(
        path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The folder exists as a trusted folder afterwards: made protected when missing.
bool EnsureTrustedFolder(const std::wstring& folder) {
    if (::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateProtectedDirectory(folder);
    tarn::unique_hfile dir = OpenForInspection(folder);
    if (!dir) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(dir.get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return IsTrustedObject(dir.get());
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
    WithProtectedAttributes([&](SECURITY_ATTRIBUTES* sa) {
        to.reset(::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, sa, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return static_cast<bool>(to);
    });
    if (!to) return false;
    bool ok = CopyInto(from, to.get()) && ::FlushFileBuffers(to.get()) && SameContents(from, to.get()) &&
              IsTrustedObject(to.get());
    if (!ok) {
        to.reset();
        ::DeleteFileW(target.c_str());
    }
    return ok;
}

}  // namespace

std::wstring Hex8(DWORD value) {
    std::wstring text(8, L'0');
    for (int i = 7; i >= 0; --i, value >>= 4) text[i] = L"0123456789ABCDEF"[value & 0xF];
    return text;
}

bool CreateProtectedDirectory(const std::wstring& path) {
    return WithProtectedAttributes(
        [&](SECURITY_ATTRIBUTES* sa) { return ::CreateDirectoryW(path.c_str(), sa) != FALSE; });
}

bool IsTrustedDescriptor(PSECURITY_DESCRIPTOR sd) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !owner || !IsAdministrativeSid(owner)) return false;
    if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl)
        return false;  // no access list: everyone may do everything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header))) return false;
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // for new children only, and ours get their own list
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;  // nothing we can judge
        const auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        if (!(ace->Mask & kChangeRights)) continue;
        if (!IsAdministrativeSid(const_cast<DWORD*>(&ace->SidStart))) return false;
    }
    return true;
}

bool IsTrustedObject(HANDLE object) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(object, &info)) return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && info.nNumberOfLinks != 1) return false;
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, sd.put()) != ERROR_SUCCESS)
        return false;
    return IsTrustedDescriptor(sd.get());
}

bool IsTrustedPath(const std::wstring& path) {
    tarn::unique_hfile object = OpenForInspection(path);
    return object && IsTrustedObject(object.get());
}

bool IsAdministratorsFolder(const started::HeldFolder& held) {
    if (!IsTrustedPath(held.Folder())) return false;
    for (const started::HeldFile& file : held.Files())
        if (!IsTrustedObject(file.handle.get())) return false;
    return true;
}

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
            if (!IsTrustedObject(f.handle.get()) || target(f) != f.name) return false;
        return true;
    }
    if (!Exists(folder + kCopyMarker)) {
        // The program installed there by someone else is not ours to replace.
        for (const started::HeldFile& f : held.Files())
            if (Exists(folder + target(f))) return false;
        bool marked = false;
        WithProtectedAttributes([&](SECURITY_ATTRIBUTES* sa) {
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
        const std::wstring name = kestova + L"VanticWizard.removed-" + Hex8(seed) + L"\\";
        if (CreateProtectedDirectory(name)) removed = name;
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
