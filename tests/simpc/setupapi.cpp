// The device-setup interface of a simulated PC: the five SetupAPI functions the adapter
// inventory calls, serving the devices described in the registry of the Wine prefix.
// Test and demo only (see README.md).
//
//   HKLM\SOFTWARE\VanticSim                  FailGetClassDevs  REG_DWORD  error of SetupDiGetClassDevsW
//   HKLM\SOFTWARE\VanticSim\Devices\<n>      one device; <n> decimal, devices are listed by n
//       Enumerator      REG_SZ        "PCI", "ACPI", ... (SetupDiGetClassDevsW's enumerator filter)
//       InstanceId      REG_SZ        device instance identifier
//       ClassGuid       REG_SZ        "{...}" (only for a class-filtered device set)
//       CompatibleIds   REG_MULTI_SZ  SPDRP_COMPATIBLEIDS, served byte for byte as stored: a list
//                                     without its closing empty string stays that way
//       BusNumber       REG_DWORD     SPDRP_BUSNUMBER
//       Address         REG_DWORD     SPDRP_ADDRESS (device number << 16 | function number)
//       Description     REG_SZ        SPDRP_DEVICEDESC
//       Present         REG_DWORD     0 = not present now (default 1)
//     Injected failures (REG_DWORD Windows error code; the call fails with it):
//       FailEnum  (SetupDiEnumDeviceInfo reaching this device), FailInstanceId,
//       FailCompatibleIds, FailBusNumber, FailAddress, FailDescription
// A property the device has no value for fails with ERROR_INVALID_DATA, as on Windows.
// The device list is read from the registry once and kept until the registry under
// HKLM\SOFTWARE\VanticSim changes (change notification), so that a device set costs
// what it costs on Windows and not a registry walk per call.
#include <windows.h>
#define _SETUPAPI_  // this module defines the functions setupapi.h declares as imports
#include <setupapi.h>

#include "acl_model.h"
#include "simpc_pc.h"
#include "win7_model.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

const wchar_t* const kRootKey = simpc::kSimKey;
using simpc::kDevicesKey;
constexpr DWORD kSetMagic = 0x43504D53;  // "SMPC"

struct Value {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Device {
    unsigned long long order = 0;
    std::wstring keyName;
    std::wstring enumerator;
    std::wstring instanceId;
    std::wstring classGuid;
    bool present = true;
    Value compatibleIds, busNumber, address, description;
    DWORD failEnum = 0, failInstanceId = 0, failCompatibleIds = 0, failBusNumber = 0, failAddress = 0,
          failDescription = 0;
};

struct Snapshot {
    DWORD failGetClassDevs = 0;
    std::vector<Device> devices;  // in device order
};

struct DeviceSet {
    DWORD magic = kSetMagic;
    std::shared_ptr<const Snapshot> snapshot;
    std::vector<const Device*> devices;
};

Value ReadValue(HKEY key, const wchar_t* name) {
    Value v;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return v;
    v.data.resize(size);
    if (RegQueryValueExW(key, name, nullptr, &type, v.data.data(), &size) != ERROR_SUCCESS) return Value();
    v.data.resize(size);
    v.type = type;
    v.present = true;
    return v;
}

std::wstring ReadText(HKEY key, const wchar_t* name) {
    Value v = ReadValue(key, name);
    if (!v.present || (v.type != REG_SZ && v.type != REG_EXPAND_SZ)) return std::wstring();
    const wchar_t* p = reinterpret_cast<const wchar_t*>(v.data.data());
    return std::wstring(p, wcsnlen(p, v.data.size() / sizeof(wchar_t)));
}

DWORD ReadNumber(HKEY key, const wchar_t* name, DWORD fallback) {
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return fallback;
    return value;
}

bool SameText(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

std::wstring GuidText(const GUID& g) {
    wchar_t text[40];
    swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
    return text;
}

DeviceSet* SetFromHandle(HDEVINFO h) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
    DeviceSet* set = static_cast<DeviceSet*>(h);
    return set->magic == kSetMagic ? set : nullptr;
}

// The device a SP_DEVINFO_DATA of this set names, or null with the error set.
const Device* DeviceFromData(HDEVINFO h, const SP_DEVINFO_DATA* data) {
    DeviceSet* set = SetFromHandle(h);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->Reserved >= set->devices.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return set->devices[data->Reserved];
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

std::shared_ptr<Snapshot> ReadSnapshot() {
    auto snapshot = std::make_shared<Snapshot>();
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRootKey, 0, KEY_READ, &root) == ERROR_SUCCESS) {
        snapshot->failGetClassDevs = ReadNumber(root, L"FailGetClassDevs", 0);
        RegCloseKey(root);
    }
    HKEY devices = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, KEY_READ, &devices) != ERROR_SUCCESS) return snapshot;
    DWORD subKeys = 0;
    RegQueryInfoKeyW(devices, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    snapshot->devices.reserve(subKeys);
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD nameChars = 256;
        if (RegEnumKeyExW(devices, i, name, &nameChars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key = nullptr;
        if (RegOpenKeyExW(devices, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        Device d;
        d.keyName = name;
        d.order = wcstoull(name, nullptr, 10);
        d.present = ReadNumber(key, L"Present", 1) != 0;
        d.enumerator = ReadText(key, L"Enumerator");
        d.classGuid = ReadText(key, L"ClassGuid");
        d.instanceId = ReadText(key, L"InstanceId");
        d.compatibleIds = ReadValue(key, L"CompatibleIds");
        d.busNumber = ReadValue(key, L"BusNumber");
        d.address = ReadValue(key, L"Address");
        d.description = ReadValue(key, L"Description");
        d.failEnum = ReadNumber(key, L"FailEnum", 0);
        d.failInstanceId = ReadNumber(key, L"FailInstanceId", 0);
        d.failCompatibleIds = ReadNumber(key, L"FailCompatibleIds", 0);
        d.failBusNumber = ReadNumber(key, L"FailBusNumber", 0);
        d.failAddress = ReadNumber(key, L"FailAddress", 0);
        d.failDescription = ReadNumber(key, L"FailDescription", 0);
        snapshot->devices.push_back(std::move(d));
        RegCloseKey(key);
    }
    RegCloseKey(devices);
    std::stable_sort(snapshot->devices.begin(), snapshot->devices.end(), [](const Device& a, const Device& b) {
        return a.order != b.order ? a.order < b.order : a.keyName < b.keyName;
    });
    return snapshot;
}

// The last snapshot, while no change under the root key was signalled since it was read.
struct Cache {
    std::mutex lock;
    HKEY watched = nullptr;
    HANDLE changed = nullptr;
    std::shared_ptr<const Snapshot> snapshot;
} g_cache;

std::shared_ptr<const Snapshot> CurrentSnapshot() {
    std::lock_guard<std::mutex> guard(g_cache.lock);
    if (g_cache.snapshot && g_cache.changed && WaitForSingleObject(g_cache.changed, 0) == WAIT_TIMEOUT)
        return g_cache.snapshot;
    if (g_cache.watched) RegCloseKey(g_cache.watched);
    g_cache.watched = nullptr;
    if (!g_cache.changed) g_cache.changed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(g_cache.changed);
    // Watch first, then read: a change during the read invalidates what was read.
    bool watching = false;
    if (g_cache.changed &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRootKey, 0, KEY_NOTIFY, &g_cache.watched) == ERROR_SUCCESS)
        watching = RegNotifyChangeKeyValue(g_cache.watched, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                           g_cache.changed, TRUE) == ERROR_SUCCESS;
    std::shared_ptr<const Snapshot> snapshot = ReadSnapshot();
    g_cache.snapshot = watching ? snapshot : nullptr;
    return snapshot;
}

}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND hwndParent, DWORD Flags) {
    const std::shared_ptr<const Snapshot> snapshot = CurrentSnapshot();
    if (snapshot->failGetClassDevs != 0) {
        SetLastError(snapshot->failGetClassDevs);
        return INVALID_HANDLE_VALUE;
    }
    if (!ClassGuid && !(Flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    DeviceSet* set = new (std::nothrow) DeviceSet;
    if (!set) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring wantedClass = (ClassGuid && !(Flags & DIGCF_ALLCLASSES)) ? GuidText(*ClassGuid) : L"";
    set->snapshot = snapshot;
    set->devices.reserve(snapshot->devices.size());
    for (const Device& d : snapshot->devices) {
        if ((Flags & DIGCF_PRESENT) && !d.present) continue;
        if (Enumerator && !SameText(d.enumerator, Enumerator)) continue;
        if (!wantedClass.empty() && !SameText(d.classGuid, wantedClass.c_str())) continue;
        set->devices.push_back(&d);
    }
    SetLastError(ERROR_SUCCESS);
    return set;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    DeviceSet* set = SetFromHandle(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    if (MemberIndex >= set->devices.size()) return Fail(ERROR_NO_MORE_ITEMS);
    const Device& d = *set->devices[MemberIndex];
    if (d.failEnum) return Fail(d.failEnum);
    DeviceInfoData->ClassGuid = GUID{};
    DeviceInfoData->DevInst = MemberIndex + 1;
    DeviceInfoData->Reserved = MemberIndex;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    const Device* d = DeviceFromData(DeviceInfoSet, DeviceInfoData);
    if (!d) return FALSE;
    if (!PropertyBuffer && PropertyBufferSize != 0) return Fail(ERROR_INVALID_PARAMETER);
    const Value* value = nullptr;
    DWORD failure = 0;
    switch (Property) {
    case SPDRP_COMPATIBLEIDS:
        value = &d->compatibleIds;
        failure = d->failCompatibleIds;
        break;
    case SPDRP_BUSNUMBER:
        value = &d->busNumber;
        failure = d->failBusNumber;
        break;
    case SPDRP_ADDRESS:
        value = &d->address;
        failure = d->failAddress;
        break;
    case SPDRP_DEVICEDESC:
        value = &d->description;
        failure = d->failDescription;
        break;
    default: return Fail(ERROR_INVALID_DATA);
    }
    if (failure) return Fail(failure);
    if (!value->present) return Fail(ERROR_INVALID_DATA);
    const DWORD size = static_cast<DWORD>(value->data.size());
    if (PropertyRegDataType) *PropertyRegDataType = value->type;
    if (RequiredSize) *RequiredSize = size;
    if (PropertyBufferSize < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (size) memcpy(PropertyBuffer, value->data.data(), size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PWSTR DeviceInstanceId,
                                        DWORD DeviceInstanceIdSize, PDWORD RequiredSize) {
    const Device* d = DeviceFromData(DeviceInfoSet, DeviceInfoData);
    if (!d) return FALSE;
    if (d->failInstanceId) return Fail(d->failInstanceId);
    if (!DeviceInstanceId && DeviceInstanceIdSize != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    const DWORD needed = static_cast<DWORD>(d->instanceId.size() + 1);
    if (RequiredSize) *RequiredSize = needed;
    if (DeviceInstanceIdSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    memcpy(DeviceInstanceId, d->instanceId.c_str(), needed * sizeof(wchar_t));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    DeviceSet* set = SetFromHandle(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    set->magic = 0;
    delete set;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

}  // extern "C"

// Wine keeps no access lists: the program that loads the simulated PC's SetupAPI
// sees the ones Windows would keep (acl_model.h), and the Windows its profile asks
// for (win7_model.h).
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        vwtest::ModelAccessLists();
        vwtest::ModelWindows(vwtest::WindowsOfThePc());
    }
    return TRUE;
}
