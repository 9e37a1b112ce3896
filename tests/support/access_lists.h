// Access lists of files and folders, as the tests of protected folders read them.
#pragma once
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cwchar>
#include <string>

#include "Utility/Handles.h"
#include "files.h"

namespace vwtest {

// Makes a folder with the access list of the SDDL text.
inline bool MakeFolderWithSddl(const std::wstring& path, const wchar_t* sddl) {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, sd.put(), nullptr)) return false;
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
    // "NO_ACCESS_CONTROL" means no access list at all (everyone may do everything);
    // Wine's parser makes an empty one (nobody may do anything) of it.
    SECURITY_DESCRIPTOR open{};
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (wcsstr(sddl, L"D:NO_ACCESS_CONTROL") && ::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION) &&
        ::GetSecurityDescriptorOwner(sd.get(), &owner, &defaulted) &&
        ::SetSecurityDescriptorOwner(&open, owner, FALSE) && ::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE))
        sa.lpSecurityDescriptor = &open;
    return ::CreateDirectoryW(path.c_str(), &sa) != FALSE;
}

// The rights that the access list of the path gives the well-known account
// (inherit-only entries left out); ~0 when the list cannot be read. With
// protectedList, also whether the list is kept from inheriting.
inline ACCESS_MASK RightsOf(const std::wstring& path, WELL_KNOWN_SID_TYPE who, bool* protectedList = nullptr) {
    PACL dacl = nullptr;
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, sd.put()) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    if (protectedList) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(sd.get(), &control, &revision);
        *protectedList = (control & SE_DACL_PROTECTED) != 0;
    }
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    ::CreateWellKnownSid(who, nullptr, sid, &size);
    ACCESS_MASK mask = 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            !(ace->Header.AceFlags & INHERIT_ONLY_ACE) && ::EqualSid(&ace->SidStart, sid))
            mask |= ace->Mask;
    }
    return mask;
}

// Whether this file system keeps the access lists given to new folders. Wine's
// does not: every file there reports its owner and full control for it.
inline bool AccessListsKept() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring probe = std::wstring(temp) + L"vw-acl-probe";
    ::RemoveDirectoryW(probe.c_str());
    if (!MakeFolderWithSddl(probe, L"O:BAD:P(A;;FA;;;BA)(A;;0x1200a9;;;BU)")) return false;
    const bool kept = RightsOf(probe, WinBuiltinUsersSid) == (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
    ::RemoveDirectoryW(probe.c_str());
    return kept;
}

// The protected look of a folder the program made: Administrators and SYSTEM
// full control, Users read and run, nothing inherited.
inline bool HasProtectedAccessList(const std::wstring& path) {
    bool isProtected = false;
    return RightsOf(path, WinBuiltinAdministratorsSid, &isProtected) == FILE_ALL_ACCESS && isProtected &&
           RightsOf(path, WinLocalSystemSid) == FILE_ALL_ACCESS &&
           RightsOf(path, WinBuiltinUsersSid) == (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
}

// A fresh folder that only administrators may change (the protected copy's access
// list: Administrators and SYSTEM full control, Users read and run), in a temp
// folder of its own; both go with their files when the object does. Under Wine the
// access-list model (acl_model.h) of the test program keeps its list for every
// program of the prefix.
class AdministratorsFolder {
public:
    explicit AdministratorsFolder(const std::wstring& tag)
        : m_parent(tag),
          m_path(m_parent / L"admins\\"),
          m_made(MakeFolderWithSddl(m_path, L"O:BAG:SYD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)")) {}
    bool Made() const { return m_made; }
    const std::wstring& Path() const { return m_path; }  // with its backslash
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }

private:
    TempFolder m_parent;
    std::wstring m_path;
    bool m_made;
};

}  // namespace vwtest
