#include "acl_model.h"

#include "imports.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <cwchar>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vwtest {

namespace {

using CreateFileFn = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using CreateDirectoryFn = BOOL(WINAPI*)(LPCWSTR, LPSECURITY_ATTRIBUTES);
using RemoveFn = BOOL(WINAPI*)(LPCWSTR);
using MoveFileExFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
using GetSecurityInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                         PSECURITY_DESCRIPTOR*);
using GetNamedSecurityInfoFn = DWORD(WINAPI*)(LPCWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
                                              PSECURITY_DESCRIPTOR*);

// The real functions (taken from the system, not from a module's imports, so
// that installing twice never calls the model from the model).
struct Real {
    CreateFileFn createFile;
    CreateDirectoryFn createDirectory;
    RemoveFn deleteFile, removeDirectory;
    MoveFileExFn moveFileEx;
    GetSecurityInfoFn getSecurityInfo;
};
const Real& Sys() {
    static const Real real = [] {
        HMODULE k = ::GetModuleHandleW(L"kernel32.dll");
        HMODULE a = ::LoadLibraryW(L"advapi32.dll");
        Real r;
        r.createFile = reinterpret_cast<CreateFileFn>(reinterpret_cast<void*>(::GetProcAddress(k, "CreateFileW")));
        r.createDirectory =
            reinterpret_cast<CreateDirectoryFn>(reinterpret_cast<void*>(::GetProcAddress(k, "CreateDirectoryW")));
        r.deleteFile = reinterpret_cast<RemoveFn>(reinterpret_cast<void*>(::GetProcAddress(k, "DeleteFileW")));
        r.removeDirectory =
            reinterpret_cast<RemoveFn>(reinterpret_cast<void*>(::GetProcAddress(k, "RemoveDirectoryW")));
        r.moveFileEx = reinterpret_cast<MoveFileExFn>(reinterpret_cast<void*>(::GetProcAddress(k, "MoveFileExW")));
        r.getSecurityInfo =
            reinterpret_cast<GetSecurityInfoFn>(reinterpret_cast<void*>(::GetProcAddress(a, "GetSecurityInfo")));
        return r;
    }();
    return real;
}

// Descriptors given at creation (self-relative), kept in the prefix's registry:
// every process of the prefix sees them, as every process sees a file's access
// list on Windows. A record is keyed by the object's file index (its inode) and
// names the path the object was made at. Neither the volume serial nor the
// creation time that Wine reports is the object's own: the serial follows the
// drive letter Wine finds for the folder (which changes while a drive is mapped
// onto a folder, and reads 0 for a second after a drive is removed, for a folder
// that takes the removed drive folder's inode), and the creation time is the
// inode's change time. The inode itself is given to the next object made once the
// object is gone, also when no program with the model removed it: a record holds
// only while its path still leads to an object of that index and kind.
using FileIndex = ULONGLONG;
using Descriptor = std::vector<BYTE>;
const wchar_t kMadeKey[] = L"SOFTWARE\\VanticAccessLists";

struct Record {
    bool folder = false;
    std::wstring path;  // full path the object was made at (or renamed to)
    Descriptor sd;
};
// The value: a DWORD kind (1 folder, 0 file), a DWORD count of path characters,
// the path, the descriptor.
const DWORD kFolder = 1;

std::wstring ValueName(FileIndex index) {
    wchar_t name[20];
    swprintf(name, 20, L"%016llX", index);
    return name;
}

void Drop(FileIndex index) { ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kMadeKey, ValueName(index).c_str()); }

void Store(FileIndex index, const Record& r) {
    std::vector<BYTE> bytes(2 * sizeof(DWORD) + r.path.size() * sizeof(wchar_t));
    const DWORD head[2] = {r.folder ? kFolder : 0, static_cast<DWORD>(r.path.size())};
    memcpy(bytes.data(), head, sizeof(head));
    memcpy(bytes.data() + sizeof(head), r.path.data(), r.path.size() * sizeof(wchar_t));
    bytes.insert(bytes.end(), r.sd.begin(), r.sd.end());
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kMadeKey, ValueName(index).c_str(), REG_BINARY, bytes.data(),
                      static_cast<DWORD>(bytes.size()));
}

bool Parse(const BYTE* bytes, DWORD size, Record& r) {
    DWORD head[2];
    if (size < sizeof(head)) return false;
    memcpy(head, bytes, sizeof(head));
    const size_t pathBytes = static_cast<size_t>(head[1]) * sizeof(wchar_t);
    if (head[0] > kFolder || head[1] == 0 || pathBytes > size - sizeof(head)) return false;
    r.folder = head[0] == kFolder;
    r.path.resize(head[1]);
    memcpy(&r.path[0], bytes + sizeof(head), pathBytes);
    r.sd.assign(bytes + sizeof(head) + pathBytes, bytes + size);
    return !r.sd.empty();
}

bool Load(FileIndex index, Record& r) {
    DWORD size = 0;
    const std::wstring name = ValueName(index);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kMadeKey, name.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    std::vector<BYTE> bytes(size);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kMadeKey, name.c_str(), RRF_RT_REG_BINARY, nullptr, bytes.data(), &size) !=
        ERROR_SUCCESS)
        return false;
    return Parse(bytes.data(), size, r);
}

HANDLE OpenToLook(LPCWSTR path) {
    return Sys().createFile(path, READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

struct Identity {
    FileIndex index = 0;
    bool folder = false;
    DWORD serial = 0;  // as Wine reports it now (see above)
};
bool IdentityOf(HANDLE h, Identity& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    id.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    id.serial = info.dwVolumeSerialNumber;
    return true;
}
enum class At { Object, Nothing, Unknown };
// What is at the path now: an object of that identity, nothing (or another
// object), or no answer.
At WhatIsAt(const std::wstring& path, const Identity& id) {
    HANDLE h = OpenToLook(path.c_str());
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? At::Nothing : At::Unknown;
    }
    Identity there;
    const bool known = IdentityOf(h, there);
    ::CloseHandle(h);
    if (!known) return At::Unknown;
    return there.index == id.index && there.folder == id.folder ? At::Object : At::Nothing;
}

// After a removal: the record of the object that was at the path goes when the
// object has gone (not when a name of it, or a link to it, was removed).
void Forget(const Identity& id) {
    Record r;
    if (Load(id.index, r) && WhatIsAt(r.path, id) == At::Nothing) Drop(id.index);
}

std::wstring FullPath(LPCWSTR path) {
    const DWORD n = ::GetFullPathNameW(path, 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring full(n, L'\0');
    const DWORD m = ::GetFullPathNameW(path, n, &full[0], nullptr);
    if (m == 0 || m >= n) return {};
    full.resize(m);
    return full;
}

const SECURITY_INFORMATION kAll = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

std::wstring PathOf(HANDLE h, const Identity& id);

// Notes what the object made at the path (null: the path of the handle) was made
// with (no descriptor: forgets what an earlier object of its identity was made with).
bool Note(HANDLE h, LPCWSTR path, PSECURITY_DESCRIPTOR sd) {
    Identity id;
    if (!IdentityOf(h, id)) return false;
    Record r;
    r.folder = id.folder;
    r.path = path ? FullPath(path) : PathOf(h, id);
    if (sd && !r.path.empty()) {
        DWORD size = 0;
        ::MakeSelfRelativeSD(sd, nullptr, &size);
        r.sd.resize(size);
        if (size == 0 || !::MakeSelfRelativeSD(sd, r.sd.data(), &size)) {
            size = ::GetSecurityDescriptorLength(sd);  // self-relative already
            r.sd.assign(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
        }
    }
    if (r.sd.empty())
        Drop(id.index);
    else
        Store(id.index, r);
    return true;
}
void NotePath(LPCWSTR path, PSECURITY_DESCRIPTOR sd) {
    HANDLE h = OpenToLook(path);
    if (h == INVALID_HANDLE_VALUE) return;
    Note(h, path, sd);
    ::CloseHandle(h);
}

// The object's records follow it to its new path, its contents' too.
void Renamed(const std::wstring& from, const std::wstring& to) {
    HKEY key = nullptr;
    if (from.empty() || to.empty() ||
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMadeKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    std::vector<std::pair<std::wstring, Record>> moved;
    for (DWORD i = 0;; ++i) {
        wchar_t name[32];
        DWORD nameSize = 32, size = 0, type = 0;
        LSTATUS status = ::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_BINARY) continue;
        std::vector<BYTE> bytes(size);
        nameSize = 32;
        Record r;
        if (::RegEnumValueW(key, i, name, &nameSize, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS ||
            !Parse(bytes.data(), size, r))
            continue;
        const bool same = r.path.size() == from.size() && _wcsicmp(r.path.c_str(), from.c_str()) == 0;
        const bool inside = r.path.size() > from.size() && r.path[from.size()] == L'\\' &&
                            _wcsnicmp(r.path.c_str(), from.c_str(), from.size()) == 0;
        if (!same && !inside) continue;
        r.path = to + r.path.substr(from.size());
        moved.emplace_back(name, r);
    }
    ::RegCloseKey(key);
    for (const auto& m : moved) Store(wcstoull(m.first.c_str(), nullptr, 16), m.second);
}

std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD got = 0;
    std::wstring result;
    wchar_t* text = nullptr;
    if (::GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &got) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        result = text;
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return result;
}

// The object's path as Wine names it. Its letter comes from Wine's view of the
// drives, which a process reads again at most once a second: a name that does not
// lead back to the object (the view still holds a drive just removed or mapped
// elsewhere) is asked for again once the view is new.
std::wstring PathOf(HANDLE h, const Identity& id) {
    std::wstring p;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt) ::Sleep(1000);
        wchar_t path[1024] = {};
        const DWORD m = ::GetFinalPathNameByHandleW(h, path, 1024, VOLUME_NAME_DOS);
        if (m == 0 || m >= 1024) return {};
        p = path;
        if (WhatIsAt(p, id) != At::Nothing) break;  // else the object was renamed, or the view was old
    }
    if (p.compare(0, 4, L"\\\\?\\") == 0) p = p.substr(4);
    return p;
}

// Records written before they named their object's path were keyed by the volume
// serial that Wine reported with the index: one found under the object's present
// serial is read as it was read then, and written again in the present form.
Descriptor Migrated(HANDLE h, const Identity& id) {
    if (id.serial == 0) return {};  // the serial of no drive: a drive just removed
    wchar_t name[40];
    swprintf(name, 40, L"%08lX-%016llX", static_cast<unsigned long>(id.serial), id.index);
    DWORD size = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kMadeKey, name, RRF_RT_REG_BINARY, nullptr, nullptr, &size) !=
            ERROR_SUCCESS ||
        size == 0)
        return {};
    Record r;
    r.sd.resize(size);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kMadeKey, name, RRF_RT_REG_BINARY, nullptr, r.sd.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    r.sd.resize(size);
    r.folder = id.folder;
    r.path = PathOf(h, id);
    if (!r.path.empty()) Store(id.index, r);
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kMadeKey, name);
    return r.sd;
}

// The descriptor recorded for the object, if the record is still the object's;
// a record whose object has gone is dropped.
Descriptor Recall(HANDLE h, const Identity& id) {
    Record r;
    if (!Load(id.index, r)) return Migrated(h, id);
    if (r.folder == id.folder && WhatIsAt(r.path, id) != At::Nothing) return r.sd;
    Drop(id.index);
    return {};
}

// In %ProgramFiles% or the Windows folder, where only administrators and
// installers write (the folders themselves included).
bool InAdministratorsFolder(HANDLE h, const Identity& id) {
    std::wstring p = PathOf(h, id);
    if (p.empty()) return false;
    if (p.back() != L'\\') p += L'\\';
    for (const wchar_t* variable : {L"ProgramFiles", L"SystemRoot"}) {
        wchar_t folder[MAX_PATH] = {};
        const DWORD n = ::GetEnvironmentVariableW(variable, folder, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) continue;
        std::wstring f = folder;
        if (f.back() != L'\\') f += L'\\';
        if (p.size() >= f.size() && _wcsnicmp(p.c_str(), f.c_str(), f.size()) == 0) return true;
    }
    return false;
}

// The answer from a self-relative descriptor, in the shape GetSecurityInfo gives it.
DWORD Answer(const Descriptor& bytes, PSID* owner, PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* out) {
    PSECURITY_DESCRIPTOR sd = ::LocalAlloc(LMEM_FIXED, bytes.size());
    if (!sd) return ERROR_NOT_ENOUGH_MEMORY;
    memcpy(sd, bytes.data(), bytes.size());
    BOOL present = FALSE, defaulted = FALSE;
    if (owner) ::GetSecurityDescriptorOwner(sd, owner, &defaulted);
    if (group) ::GetSecurityDescriptorGroup(sd, group, &defaulted);
    if (dacl) {
        *dacl = nullptr;
        ::GetSecurityDescriptorDacl(sd, &present, dacl, &defaulted);
    }
    if (sacl) *sacl = nullptr;
    if (out) *out = sd;  // else the pointers point into it, and it stays
    return ERROR_SUCCESS;
}

DWORD Describe(HANDLE h, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl, PACL* sacl,
               PSECURITY_DESCRIPTOR* out) {
    Identity id;
    const bool known = IdentityOf(h, id);
    Descriptor made;
    if (known) made = Recall(h, id);
    if (made.empty()) {
        PSECURITY_DESCRIPTOR sd = nullptr;
        const DWORD err = Sys().getSecurityInfo(h, SE_FILE_OBJECT, kAll, nullptr, nullptr, nullptr, nullptr, &sd);
        if (err != ERROR_SUCCESS) return err;
        wchar_t* text = nullptr;
        const BOOL ok =
            ::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, kAll, &text, nullptr);
        ::LocalFree(sd);
        if (!ok) return ::GetLastError();
        std::wstring sddl = text;
        ::LocalFree(text);
        if (known && InAdministratorsFolder(h, id)) {
            static const std::wstring user = UserSid();
            for (size_t at; !user.empty() && (at = sddl.find(user)) != std::wstring::npos;)
                sddl.replace(at, user.size(), L"BA");
        }
        PSECURITY_DESCRIPTOR back = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &back, nullptr))
            return ::GetLastError();
        made.assign(static_cast<BYTE*>(back), static_cast<BYTE*>(back) + ::GetSecurityDescriptorLength(back));
        ::LocalFree(back);
    }
    (void)info;
    return Answer(made, owner, group, dacl, sacl, out);
}

HANDLE WINAPI ModelCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE templ) {
    HANDLE h = Sys().createFile(path, access, share, sa, disposition, flags, templ);
    const DWORD err = ::GetLastError();
    if (h == INVALID_HANDLE_VALUE) return h;
    const bool made = disposition == CREATE_NEW ||
                      ((disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) && err != ERROR_ALREADY_EXISTS);
    if (made && !Note(h, path, sa ? sa->lpSecurityDescriptor : nullptr))
        NotePath(path, sa ? sa->lpSecurityDescriptor : nullptr);
    ::SetLastError(err);
    return h;
}

BOOL WINAPI ModelCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES sa) {
    const BOOL ok = Sys().createDirectory(path, sa);
    const DWORD err = ::GetLastError();
    if (ok) NotePath(path, sa ? sa->lpSecurityDescriptor : nullptr);
    ::SetLastError(err);
    return ok;
}

// A removed object's identity comes back with the next object made: its record
// goes with it. What a removal leaves (a removal that failed, another name of the
// file, the target of a link) keeps its own.
template <typename Remove>
BOOL Removed(LPCWSTR path, Remove remove) {
    Identity id;
    bool known = false;
    if (HANDLE h = OpenToLook(path); h != INVALID_HANDLE_VALUE) {
        known = IdentityOf(h, id);
        ::CloseHandle(h);
    }
    const BOOL ok = remove(path);
    const DWORD err = ::GetLastError();
    if (ok && known) Forget(id);
    ::SetLastError(err);
    return ok;
}
BOOL WINAPI ModelDeleteFile(LPCWSTR path) { return Removed(path, Sys().deleteFile); }
BOOL WINAPI ModelRemoveDirectory(LPCWSTR path) { return Removed(path, Sys().removeDirectory); }

// A renamed object keeps its list; one replaced by it has gone.
BOOL WINAPI ModelMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
    Identity replaced;
    bool known = false;
    if (to && !(flags & MOVEFILE_DELAY_UNTIL_REBOOT)) {
        if (HANDLE h = OpenToLook(to); h != INVALID_HANDLE_VALUE) {
            known = IdentityOf(h, replaced);
            ::CloseHandle(h);
        }
    }
    const std::wstring fullFrom = from ? FullPath(from) : std::wstring(), fullTo = to ? FullPath(to) : std::wstring();
    const BOOL ok = Sys().moveFileEx(from, to, flags);
    const DWORD err = ::GetLastError();
    if (ok && to && !(flags & MOVEFILE_DELAY_UNTIL_REBOOT)) {
        if (known) Forget(replaced);
        Renamed(fullFrom, fullTo);
    }
    ::SetLastError(err);
    return ok;
}
BOOL WINAPI ModelMoveFile(LPCWSTR from, LPCWSTR to) { return ModelMoveFileEx(from, to, MOVEFILE_COPY_ALLOWED); }

DWORD WINAPI ModelGetSecurityInfo(HANDLE h, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                                  PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* sd) {
    if (type != SE_FILE_OBJECT || (info & ~kAll))
        return Sys().getSecurityInfo(h, type, info, owner, group, dacl, sacl, sd);
    return Describe(h, info, owner, group, dacl, sacl, sd);
}

// A new owner, group or access list given to an open file or folder: what it
// has from now on, for every process of the prefix (the handle's rights are not
// checked: the program asked for WRITE_DAC when it opened it, as on Windows).
DWORD WINAPI ModelSetSecurityInfo(HANDLE h, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group,
                                  PACL dacl, PACL sacl) {
    if (type != SE_FILE_OBJECT || (info & SACL_SECURITY_INFORMATION)) return ERROR_NOT_SUPPORTED;
    (void)sacl;
    PSID oldOwner = nullptr, oldGroup = nullptr;
    PACL oldDacl = nullptr;
    PSECURITY_DESCRIPTOR old = nullptr;
    const DWORD err = Describe(h, kAll, &oldOwner, &oldGroup, &oldDacl, nullptr, &old);
    if (err != ERROR_SUCCESS) return err;
    SECURITY_DESCRIPTOR sd{};
    ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorOwner(&sd, (info & OWNER_SECURITY_INFORMATION) ? owner : oldOwner, FALSE);
    ::SetSecurityDescriptorGroup(&sd, (info & GROUP_SECURITY_INFORMATION) ? group : oldGroup, FALSE);
    ::SetSecurityDescriptorDacl(&sd, TRUE, (info & DACL_SECURITY_INFORMATION) ? dacl : oldDacl, FALSE);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(old, &control, &revision);
    const bool isProtected = (info & DACL_SECURITY_INFORMATION) ? (info & PROTECTED_DACL_SECURITY_INFORMATION) != 0
                                                                : (control & SE_DACL_PROTECTED) != 0;
    ::SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, isProtected ? SE_DACL_PROTECTED : 0);
    const bool noted = Note(h, nullptr, &sd);  // at the path the handle has now
    ::LocalFree(old);
    return noted ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

DWORD WINAPI ModelGetNamedSecurityInfo(LPCWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner,
                                       PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* sd) {
    if (type != SE_FILE_OBJECT || (info & ~kAll)) return ERROR_NOT_SUPPORTED;
    HANDLE h = OpenToLook(path);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
    const DWORD err = Describe(h, info, owner, group, dacl, sacl, sd);
    ::CloseHandle(h);
    return err;
}

}  // namespace

void ModelAccessLists() {
    Sys();
    struct Entry {
        const char* dll;
        const char* name;
        void* model;
    } const entries[] = {
        {"kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&ModelCreateFile)},
        {"kernel32.dll", "CreateDirectoryW", reinterpret_cast<void*>(&ModelCreateDirectory)},
        {"kernel32.dll", "DeleteFileW", reinterpret_cast<void*>(&ModelDeleteFile)},
        {"kernel32.dll", "RemoveDirectoryW", reinterpret_cast<void*>(&ModelRemoveDirectory)},
        {"kernel32.dll", "MoveFileExW", reinterpret_cast<void*>(&ModelMoveFileEx)},
        {"kernel32.dll", "MoveFileW", reinterpret_cast<void*>(&ModelMoveFile)},
        {"advapi32.dll", "GetSecurityInfo", reinterpret_cast<void*>(&ModelGetSecurityInfo)},
        {"advapi32.dll", "GetNamedSecurityInfoW", reinterpret_cast<void*>(&ModelGetNamedSecurityInfo)},
        {"advapi32.dll", "SetSecurityInfo", reinterpret_cast<void*>(&ModelSetSecurityInfo)},
    };
    for (const Entry& e : entries) ReplaceImport(e.dll, e.name, e.model);
}

}  // namespace vwtest
