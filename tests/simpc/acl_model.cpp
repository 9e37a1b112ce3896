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
        r.getSecurityInfo =
            reinterpret_cast<GetSecurityInfoFn>(reinterpret_cast<void*>(::GetProcAddress(a, "GetSecurityInfo")));
        return r;
    }();
    return real;
}

// Descriptors given at creation (self-relative), by file identity (volume, index),
// kept in the prefix's registry: every process of the prefix sees them, as every
// process sees a file's access list on Windows.
using FileId = std::pair<DWORD, ULONGLONG>;
using Descriptor = std::vector<BYTE>;
const wchar_t kMadeKey[] = L"SOFTWARE\\VanticAccessLists";

std::wstring ValueName(const FileId& id) {
    wchar_t name[40];
    swprintf(name, 40, L"%08lX-%016llX", static_cast<unsigned long>(id.first), id.second);
    return name;
}
void Remember(const FileId& id, const Descriptor& sd) {
    if (sd.empty())
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kMadeKey, ValueName(id).c_str());
    else
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kMadeKey, ValueName(id).c_str(), REG_BINARY, sd.data(),
                          static_cast<DWORD>(sd.size()));
}
Descriptor Recall(const FileId& id) {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kMadeKey, ValueName(id).c_str(), RRF_RT_REG_BINARY, nullptr, nullptr,
                       &size) != ERROR_SUCCESS)
        return {};
    Descriptor sd(size);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kMadeKey, ValueName(id).c_str(), RRF_RT_REG_BINARY, nullptr, sd.data(),
                       &size) != ERROR_SUCCESS)
        return {};
    sd.resize(size);
    return sd;
}

bool IdOf(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

HANDLE OpenToLook(LPCWSTR path) {
    return Sys().createFile(path, READ_CONTROL | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

const SECURITY_INFORMATION kAll = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Notes (or, with no descriptor, forgets) what the object was made with.
bool Note(HANDLE h, PSECURITY_DESCRIPTOR sd) {
    FileId id;
    if (!IdOf(h, id)) return false;
    Descriptor bytes;
    if (sd) {
        DWORD size = 0;
        ::MakeSelfRelativeSD(sd, nullptr, &size);
        bytes.resize(size);
        if (size == 0 || !::MakeSelfRelativeSD(sd, bytes.data(), &size)) {
            size = ::GetSecurityDescriptorLength(sd);  // self-relative already
            bytes.assign(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
        }
    }
    Remember(id, bytes);
    return true;
}
void NotePath(LPCWSTR path, PSECURITY_DESCRIPTOR sd) {
    HANDLE h = OpenToLook(path);
    if (h == INVALID_HANDLE_VALUE) return;
    Note(h, sd);
    ::CloseHandle(h);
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

// In %ProgramFiles% or the Windows folder, where only administrators and
// installers write (the folders themselves included).
bool InAdministratorsFolder(HANDLE h) {
    wchar_t path[1024] = {};
    const DWORD m = ::GetFinalPathNameByHandleW(h, path, 1024, VOLUME_NAME_DOS);
    if (m == 0 || m >= 1024) return false;
    std::wstring p = path;
    if (p.compare(0, 4, L"\\\\?\\") == 0) p = p.substr(4);
    if (p.empty() || p.back() != L'\\') p += L'\\';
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
    FileId id;
    Descriptor made;
    if (IdOf(h, id)) made = Recall(id);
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
        if (InAdministratorsFolder(h)) {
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
    if (made && !Note(h, sa ? sa->lpSecurityDescriptor : nullptr))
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

// A removed object's identity may come back with a new file: forget it first.
BOOL WINAPI ModelDeleteFile(LPCWSTR path) {
    NotePath(path, nullptr);
    return Sys().deleteFile(path);
}
BOOL WINAPI ModelRemoveDirectory(LPCWSTR path) {
    NotePath(path, nullptr);
    return Sys().removeDirectory(path);
}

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
    const bool noted = Note(h, &sd);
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
        {"advapi32.dll", "GetSecurityInfo", reinterpret_cast<void*>(&ModelGetSecurityInfo)},
        {"advapi32.dll", "GetNamedSecurityInfoW", reinterpret_cast<void*>(&ModelGetNamedSecurityInfo)},
        {"advapi32.dll", "SetSecurityInfo", reinterpret_cast<void*>(&ModelSetSecurityInfo)},
    };
    for (const Entry& e : entries) ReplaceImport(e.dll, e.name, e.model);
}

}  // namespace vwtest
