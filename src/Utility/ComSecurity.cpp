#include "Utility/ComSecurity.h"

#include <windows.h>
#include <objbase.h>
#include <sddl.h>

#include <vector>

#include "Utility/Handles.h"
#include "Utility/LateDlls.h"

namespace util {

namespace {

// COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL for this program's own account
// (PS, "principal self") and SYSTEM; owner and group are required by COM.
const wchar_t kCallersSddl[] = L"O:BAG:BAD:(A;;0x3;;;PS)(A;;0x3;;;SY)";

HRESULT SetSecurity() {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> relative;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kCallersSddl, SDDL_REVISION_1, relative.put(), nullptr))
        return HRESULT_FROM_WIN32(::GetLastError());
    // COM wants it in absolute form: the descriptor and its parts apart.
    DWORD sdSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
    ::MakeAbsoluteSD(relative.get(), nullptr, &sdSize, nullptr, &daclSize, nullptr, &saclSize, nullptr, &ownerSize,
                     nullptr, &groupSize);
    std::vector<BYTE> sd(sdSize), dacl(daclSize), sacl(saclSize), owner(ownerSize), group(groupSize);
    if (!::MakeAbsoluteSD(relative.get(), sd.data(), &sdSize, reinterpret_cast<PACL>(dacl.data()), &daclSize,
                          reinterpret_cast<PACL>(sacl.data()), &saclSize, owner.data(), &ownerSize, group.data(),
                          &groupSize))
        return HRESULT_FROM_WIN32(::GetLastError());
    return late::CoInitializeSecurity(sd.data(), -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                      RPC_C_IMP_LEVEL_IDENTIFY, nullptr, EOAC_NO_CUSTOM_MARSHAL, nullptr);
}

}  // namespace

bool SecureComForProcess() {
    // Once set, or once COM took its defaults, it stays so for the process; COM
    // not initialised on this thread changes nothing, and a later call may set it.
    static enum { Unset, Secured, TooLate } state = Unset;
    if (state == Unset) {
        const HRESULT hr = SetSecurity();
        if (SUCCEEDED(hr)) state = Secured;
        if (hr == RPC_E_TOO_LATE) state = TooLate;
    }
    return state == Secured;
}

}  // namespace util
