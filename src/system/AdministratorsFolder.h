// Folders and files that only administrators can change.
//
// The program runs as administrator. Whatever it leaves behind for a later run
// with administrator rights (the copy of the program folder that the logon task
// starts), writes into (the logs) or starts a setup in (its TEMP) must lie where
// an ordinary user can neither write nor swap anything: an explicit access list
// that gives Administrators and SYSTEM full control and Users read and run,
// inheriting nothing from the parent folder. This is the one judgement of such
// places, and the one way they are made.
#pragma once
#include <windows.h>
#include <sddl.h>

#include <string>

#include "Utility/Handles.h"
#include "system/StartedFiles.h"

namespace admins {

// Security descriptor text of everything made here (owner Administrators;
// protected access list; folders pass it on to their files).
extern const wchar_t kProtectedSddl[];

// Runs `use` with a SECURITY_ATTRIBUTES of the protected descriptor; false when
// that descriptor cannot be had, else what `use` returns.
template <typename F>
bool WithProtectedAttributes(F use) {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedSddl, SDDL_REVISION_1, sd.put(), nullptr))
        return false;
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
    return use(&sa);
}

// Eight hexadecimal digits of `value`, for the names of fresh folders.
std::wstring Hex8(DWORD value);

// Creates a folder with the protected access list. False when it cannot be made
// (also when something already exists there).
bool CreateProtectedDirectory(const std::wstring& path);

// True when the security descriptor leaves a file or folder to administrators:
// owned by Administrators, SYSTEM or TrustedInstaller, and an access list (not a
// missing one) that gives no right to change it to anyone else. A user's own
// account never counts, not even the administrator's who runs the program: what
// one account can change, whatever runs as that account unelevated can change.
bool IsTrustedDescriptor(PSECURITY_DESCRIPTOR sd);
// The same for an open file or folder, which also must not be a link (reparse
// point, or a file with several hard links).
bool IsTrustedObject(HANDLE object);
// The same for a path; the link itself is looked at, never its target.
bool IsTrustedPath(const std::wstring& path);
// IsTrustedPath, and a folder (not a file).
bool IsTrustedFolder(const std::wstring& path);

// True when the held folder and every file held in it are the administrators' own
// (IsTrustedPath, IsTrustedObject on the held handles): no one else could have put
// or changed a file there.
bool IsAdministratorsFolder(const started::HeldFolder& held);

// Takes over a folder that Administrators or SYSTEM own but whose access list
// lets others change it (a folder made with default security, which inherits
// "Users may add files" from the common application-data folder): it gets the
// protected access list. A trusted folder is left as it is; one that anyone else
// owns, a link and a file are left alone. True when the folder is trusted
// afterwards. What lies in the folder keeps its own access list: whoever uses a
// file there still judges that file.
bool TakeOverFolder(const std::wstring& path);

}  // namespace admins
