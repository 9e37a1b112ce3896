#include "system/AdministratorsFolder.h"

#include <aclapi.h>

namespace admins {

// Owner Administrators; Administrators and SYSTEM full control, Users read and
// run; passed on to files and sub-folders; nothing inherited from the parent.
const wchar_t kProtectedSddl[] = L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

namespace {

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

// The object itself, never what a link leads to, opened to read its security
// (and, with `more`, for more).
tarn::unique_hfile OpenForInspection(const std::wstring& path, DWORD more = 0) {
    return tarn::unique_hfile(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | more,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                            nullptr));
}

// A folder, and no link.
bool IsPlainFolder(HANDLE object) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(object, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Owned by Administrators or SYSTEM: whoever else could have changed the
// folder's access list could only have done so as one of them.
bool IsOwnedByAdministrators(HANDLE object) {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    PSID owner = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          sd.put()) != ERROR_SUCCESS ||
        !owner)
        return false;
    return IsSidOf(owner, WinBuiltinAdministratorsSid) || IsSidOf(owner, WinLocalSystemSid);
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

bool IsTrustedFolder(const std::wstring& path) {
    tarn::unique_hfile folder = OpenForInspection(path);
    return folder && IsPlainFolder(folder.get()) && IsTrustedObject(folder.get());
}

bool IsAdministratorsFolder(const started::HeldFolder& held) {
    if (!IsTrustedPath(held.Folder())) return false;
    for (const started::HeldFile& file : held.Files())
        if (!IsTrustedObject(file.handle.get())) return false;
    return true;
}

bool TakeOverFolder(const std::wstring& path) {
    // Opened once: what is judged, and given the list, is the one folder held.
    tarn::unique_hfile folder = OpenForInspection(path, WRITE_DAC);
    if (!folder || !IsPlainFolder(folder.get())) return false;
    if (IsTrustedObject(folder.get())) return true;
    if (!IsOwnedByAdministrators(folder.get())) return false;
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedSddl, SDDL_REVISION_1, sd.put(), nullptr))
        return false;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    if (!::GetSecurityDescriptorDacl(sd.get(), &present, &dacl, &defaulted) || !present || !dacl) return false;
    // The list alone, kept from inheriting; the owner stays (Administrators or SYSTEM).
    if (::SetSecurityInfo(folder.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, dacl, nullptr) != ERROR_SUCCESS)
        return false;
    return IsTrustedObject(folder.get());
}

}  // namespace admins
