#include "profile_pc.h"

#include <vector>

#include "Utility/Handles.h"
#include "child_process.h"

namespace quietpc {
namespace {

const wchar_t kSim[] = L"SOFTWARE\\VanticSim";
const wchar_t kDevices[] = L"SOFTWARE\\VanticSim\\Devices";
const wchar_t kFirmware[] = L"SOFTWARE\\Kestova\\FirmwareSim";
const wchar_t kMarks[] = L"SOFTWARE\\Kestova\\VanticWizard";  // what the unattended run keeps across runs
const wchar_t kHybrid[] = L"SOFTWARE\\Vanticore\\VanticDriver";
const wchar_t kEnum[] = L"System\\ControlSet001\\Enum\\";
const wchar_t kOnBoard[] = L"PCI\\VEN_8086&DEV_3E92&SUBSYS_86941043&REV_00\\3&11583659&0&10";

void SetText(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    tarn::unique_hkey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                      key.put(), nullptr);
    ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetNumber(const std::wstring& path, const wchar_t* name, DWORD value) {
    tarn::unique_hkey key;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr,
                      key.put(), nullptr);
    ::RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

std::vector<std::wstring> InstanceIds() {
    std::vector<std::wstring> ids;
    tarn::unique_hkey devices;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevices, 0, KEY_READ | KEY_WOW64_64KEY, devices.put()) != ERROR_SUCCESS)
        return ids;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD size = 64;
        if (::RegEnumKeyExW(devices.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        wchar_t id[512] = {};
        DWORD bytes = sizeof(id);
        if (::RegGetValueW(devices.get(), name, L"InstanceId", RRF_RT_REG_SZ, nullptr, id, &bytes) == ERROR_SUCCESS)
            ids.push_back(id);
    }
    return ids;
}

// "Z:\..." for a path of the Unix file system, as Wine maps it.
std::wstring WinePath(const std::string& unixPath) {
    std::wstring path = L"Z:";
    for (char c : unixPath) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return path;
}

}  // namespace

void RemoveSimulatedPc() {
    for (const std::wstring& id : InstanceIds()) ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kEnum + id).c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, (kEnum + std::wstring(kOnBoard)).c_str());
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSim);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kFirmware);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMarks);
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kHybrid, view, 0);
}

ProfilePc::ProfilePc(const char* profile, Further further) {
    RemoveSimulatedPc();
    const std::wstring file = WinePath(std::string(VW_SOURCE_DIR) + "/tests/simpc/profiles/" + profile + ".reg");
    for (int attempt = 0; attempt < 3 && !m_imported; ++attempt) {
        vwtest::Child regedit;
        if (regedit.Start(L"regedit.exe /S " + vwtest::Quoted(file)) && regedit.Finish(30000)) {
            tarn::unique_hkey key;
            m_imported = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevices, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) ==
                         ERROR_SUCCESS;
        }
    }
    if (further.igpuOn) SetNumber(kFirmware, L"11070015", 1);
    if (further.onBoardDriver) SetText(kEnum + std::wstring(kOnBoard), L"Mfg", L"Intel Corporation");
    if (further.hybrid) SetText(kHybrid, L"InstallDirectory", L"C:\\Program Files\\Vanticore\\VanticDriver\\");
}

ProfilePc::~ProfilePc() { RemoveSimulatedPc(); }

DWORD ProfilePc::FirmwarePending() {
    DWORD value = 0, size = sizeof(value);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kFirmware, L"11070015.Pending", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return ~0u;
    return value;
}

bool ProfilePc::HybridInstalled() {
    wchar_t text[260] = {};
    DWORD size = sizeof(text);
    return ::RegGetValueW(HKEY_LOCAL_MACHINE, kHybrid, L"InstallDirectory", RRF_RT_REG_SZ, nullptr, text, &size) ==
           ERROR_SUCCESS;
}

}  // namespace quietpc
