#include "sim_pc.h"

#include <shlobj.h>

#include <stdexcept>

#include "Utility/Handles.h"
#include "files.h"

namespace simpc {
namespace {

const wchar_t kDevicesKey[] = L"SOFTWARE\\VanticSim\\Devices";
const wchar_t kSimKey[] = L"SOFTWARE\\VanticSim";

tarn::unique_hkey CreateKey(HKEY root, const std::wstring& path) {
    tarn::unique_hkey key;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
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

}  // namespace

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
    return std::wstring(path) + L"\\Kestova GPU Profile";
}

std::wstring LogFolder::LogPath() { return Folder() + L"\\Gpu.log"; }

void LogFolder::Remove() { vwtest::RemoveTree(Folder()); }

}  // namespace simpc
