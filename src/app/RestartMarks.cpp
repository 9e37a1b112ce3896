#include "app/RestartMarks.h"

#include <windows.h>
#include <sddl.h>

#include "Utility/Handles.h"

namespace marks {

const wchar_t kKey[] = L"SOFTWARE\\Kestova\\VanticWizard";

namespace {

const wchar_t kSinceStart[] = L"SinceStart";
// Both builds use the one key: the 64-bit view on 64-bit Windows (32-bit Windows ignores the flag).
constexpr REGSAM kView = KEY_WOW64_64KEY;
// Owner Administrators; Administrators and SYSTEM full control, Users read; passed on to subkeys.
const wchar_t kKeySddl[] = L"O:BAG:SYD:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)(A;CI;KR;;;BU)";

const wchar_t* NameOf(Mark mark) { return mark == Mark::SwitchWritten ? L"FirmwareSwitchWritten" : L"RestartOwed"; }

bool HasValue(HKEY key, const wchar_t* name) {
    return ::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool SetValue(HKEY key, const wchar_t* name) {
    const DWORD one = 1;
    return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one)) == ERROR_SUCCESS;
}

}  // namespace

State Read(Mark mark) {
    tarn::unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | kView, key.put()) != ERROR_SUCCESS ||
        !HasValue(key.get(), NameOf(mark)))
        return State::None;
    tarn::unique_hkey since;
    if (::RegOpenKeyExW(key.get(), kSinceStart, 0, KEY_QUERY_VALUE | kView, since.put()) == ERROR_SUCCESS &&
        HasValue(since.get(), NameOf(mark)))
        return State::NoRestartSince;
    return State::RestartedSince;
}

bool Set(Mark mark) {
    tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kKeySddl, SDDL_REVISION_1, sd.put(), nullptr))
        return false;
    SECURITY_ATTRIBUTES sa{sizeof(sa), sd.get(), FALSE};
    tarn::unique_hkey key, since;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kView, &sa, key.put(),
                          nullptr) != ERROR_SUCCESS ||
        ::RegCreateKeyExW(key.get(), kSinceStart, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE | kView, &sa,
                          since.put(), nullptr) != ERROR_SUCCESS)
        return false;
    return SetValue(since.get(), NameOf(mark)) && SetValue(key.get(), NameOf(mark));
}

void Clear(Mark mark) {
    tarn::unique_hkey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE | kView, key.put()) != ERROR_SUCCESS) return;
    ::RegDeleteValueW(key.get(), NameOf(mark));
    tarn::unique_hkey since;
    if (::RegOpenKeyExW(key.get(), kSinceStart, 0, KEY_SET_VALUE | kView, since.put()) == ERROR_SUCCESS)
        ::RegDeleteValueW(since.get(), NameOf(mark));
}

}  // namespace marks
