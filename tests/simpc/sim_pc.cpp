#include "sim_pc.h"

#include <shlobj.h>

#include <stdexcept>

#include "Utility/Handles.h"
#include "child_process.h"
#include "files.h"

namespace simpc {
namespace {

tarn::unique_hkey CreateKey(HKEY root, const std::wstring& path, REGSAM view = 0) {
    tarn::unique_hkey key;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot create test key");
    return key;
}

void SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    if (RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
        throw std::runtime_error("cannot set test value");
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
    SetValue(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetDword(HKEY key, const wchar_t* name, DWORD value) { SetValue(key, name, REG_DWORD, &value, sizeof(value)); }

// The instance ids of the devices the profile listed.
std::vector<std::wstring> InstanceIds() {
    std::vector<std::wstring> ids;
    tarn::unique_hkey devices;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, KEY_READ | KEY_WOW64_64KEY, devices.put()) != ERROR_SUCCESS)
        return ids;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD size = 64;
        if (RegEnumKeyExW(devices.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        wchar_t id[512] = {};
        DWORD bytes = sizeof(id);
        if (RegGetValueW(devices.get(), name, L"InstanceId", RRF_RT_REG_SZ, nullptr, id, &bytes) == ERROR_SUCCESS)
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

void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text, REGSAM view) {
    SetString(CreateKey(HKEY_LOCAL_MACHINE, key, view).get(), name, text);
}

void SetNumber(const std::wstring& key, const wchar_t* name, DWORD value, REGSAM view) {
    SetDword(CreateKey(HKEY_LOCAL_MACHINE, key, view).get(), name, value);
}

DWORD Number(const std::wstring& key, const wchar_t* name) {
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return ~0u;
    return value;
}

std::wstring EnumKey(const std::wstring& instanceId) { return std::wstring(kEnumKey) + L"\\" + instanceId; }

void SetDriver(const std::wstring& instanceId, const std::wstring& mfg) {
    SetText(EnumKey(instanceId), kMfgValue, mfg);
}

void SetIgpu(DWORD value) { SetNumber(kFirmwareKey, kIgpuSwitch, value); }

DWORD FirmwarePending() { return Number(kFirmwareKey, kIgpuPending); }

void InstallHybrid(const std::wstring& directory, REGSAM view) { SetText(kHybridKey, kHybridValue, directory, view); }

void RemoveHybrid() {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        tarn::unique_hkey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHybridKey, 0, KEY_ALL_ACCESS | view, key.put()) == ERROR_SUCCESS)
            RegDeleteTreeW(key.get(), nullptr);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kHybridKey, view, 0);
    }
}

Device Adapter(const std::wstring& instanceId, const std::wstring& ven, const std::wstring& dev, long long bus,
               long long address) {
    Device d;
    d.instanceId = instanceId;
    d.compatibleIds = DisplayIds(ven, dev);
    d.busNumber = bus;
    d.address = address;
    return d;
}

std::vector<std::wstring> DisplayIds(const std::wstring& ven, const std::wstring& dev) {
    return {L"PCI\\VEN_" + ven + L"&DEV_" + dev + L"&REV_A1",
            L"PCI\\VEN_" + ven + L"&DEV_" + dev,
            L"PCI\\VEN_" + ven + L"&CC_030000",
            L"PCI\\VEN_" + ven + L"&CC_0300",
            L"PCI\\VEN_" + ven,
            L"PCI\\CC_030000",
            L"PCI\\CC_0300"};
}

std::vector<std::wstring> OtherClassIds(const std::wstring& ven, const std::wstring& cls) {
    return {L"PCI\\VEN_" + ven + L"&DEV_0001", L"PCI\\VEN_" + ven + L"&CC_" + cls + L"00", L"PCI\\VEN_" + ven,
            L"PCI\\CC_" + cls + L"00", L"PCI\\CC_" + cls};
}

Pc::Pc(const std::vector<Device>& devices) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSimKey);
    for (size_t i = 0; i < devices.size(); ++i) {
        const Device& d = devices[i];
        tarn::unique_hkey key = CreateKey(HKEY_LOCAL_MACHINE, std::wstring(kDevicesKey) + L"\\" + std::to_wstring(i));
        SetString(key.get(), L"Enumerator", L"PCI");
        SetString(key.get(), L"InstanceId", d.instanceId);
        if (d.hasCompatibleIds) {
            std::wstring multi;
            for (const std::wstring& id : d.compatibleIds) multi += id + L'\0';
            if (d.closeCompatibleIds) multi += L'\0';
            SetValue(key.get(), L"CompatibleIds", REG_MULTI_SZ, multi.data(),
                     static_cast<DWORD>(multi.size() * sizeof(wchar_t)));
        }
        if (d.busNumber >= 0) SetDword(key.get(), L"BusNumber", static_cast<DWORD>(d.busNumber));
        if (d.address >= 0) SetDword(key.get(), L"Address", static_cast<DWORD>(d.address));
        if (d.hasDescription) SetString(key.get(), L"Description", d.description);
        SetDword(key.get(), L"Present", d.present ? 1 : 0);
        for (const auto& failure : d.failures) SetDword(key.get(), failure.first.c_str(), failure.second);
    }
}

Pc::~Pc() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSimKey); }

void Pc::FailGetClassDevs(DWORD error) {
    tarn::unique_hkey key = CreateKey(HKEY_LOCAL_MACHINE, kSimKey);
    SetDword(key.get(), L"FailGetClassDevs", error);
}

ProfilePc::ProfilePc(const char* profile, Further further) {
    RemoveProfilePc();
    const std::wstring file = WinePath(std::string(VW_SOURCE_DIR) + "/tests/simpc/profiles/" + profile + ".reg");
    for (int attempt = 0; attempt < 3 && !m_imported; ++attempt) {
        vwtest::Child regedit;
        if (regedit.Start(L"regedit.exe /S " + vwtest::Quoted(file)) && regedit.Finish(30000)) {
            tarn::unique_hkey key;
            m_imported = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, KEY_READ | KEY_WOW64_64KEY, key.put()) ==
                         ERROR_SUCCESS;
        }
    }
    if (further.igpuOn) SetIgpu(1);
    if (further.onBoardDriver) SetDriver(kOnboardId, kOnboardDriver);
    if (further.hybrid) InstallHybrid();
}

ProfilePc::~ProfilePc() { RemoveProfilePc(); }

void RemoveProfilePc() {
    for (const std::wstring& id : InstanceIds()) RegDeleteTreeW(HKEY_LOCAL_MACHINE, EnumKey(id).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, EnumKey(kOnboardId).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSimKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kFirmwareKey);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kMarksKey);
    RemoveHybrid();
}

TempKey::TempKey(HKEY root, std::wstring path) : m_root(root), m_path(std::move(path)) {
    RegDeleteTreeW(m_root, m_path.c_str());
    CreateKey(m_root, m_path);
}

TempKey::~TempKey() { RegDeleteTreeW(m_root, m_path.c_str()); }

void TempKey::SetText(const wchar_t* name, const std::wstring& text, DWORD type) {
    SetBytes(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void TempKey::SetBytes(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    tarn::unique_hkey key = CreateKey(m_root, m_path);
    SetValue(key.get(), name, type, data, size);
}

void TempKey::SetNumber(const wchar_t* name, DWORD value) { SetBytes(name, REG_DWORD, &value, sizeof(value)); }

LogFolder::LogFolder() { Remove(); }
LogFolder::~LogFolder() { Remove(); }

std::wstring LogFolder::Folder() {
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
    return std::wstring(path) + L"\\" + kLogFolderName;
}

std::wstring LogFolder::LogPath() { return Folder() + L"\\" + kGpuLogName; }

void LogFolder::Remove() { vwtest::RemoveTree(Folder()); }

}  // namespace simpc
