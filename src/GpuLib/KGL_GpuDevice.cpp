#include "GpuLib/KGL_GpuDevice.h"

#include <setupapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>
#include <set>
#include <vector>

#include "Utility/Assert.h"
#include "Utility/Handles.h"
#include "Utility/LateDlls.h"
#include "Utility/MultiString.h"
#include "Utility/PhaseTimes.h"
#include "system/AdministratorsFolder.h"

// The log lies where the administrators alone can change it: a folder that anyone
// else owns or may add, change or delete files in is not written into.
tarn::LogHelpW g_GpuLog(admins::IsTrustedObject);

namespace {

const char kModule[] = "CommonLib\\include\\GpuLib\\Source\\KGL_GpuDevice";

const wchar_t kDisplayClass[] = L"PCI\\CC_03";
const wchar_t kVendorMarker[] = L"VEN_";
const wchar_t kDeviceMarker[] = L"DEV_";

constexpr DWORD kCompatibleIdsBytes = 1024;
constexpr DWORD kInstanceIdChars = 1024;
constexpr DWORD kNumberBytes = 8;
constexpr DWORD kDescriptionBytes = 1024;
constexpr int kLineChars = 1024;

// SetupAPI refuses a structure whose size field differs from what it expects for the
// architecture; the x86 build packs these structures differently from the x64 build.
#ifdef _WIN64
static_assert(sizeof(SP_DEVINFO_DATA) == 32, "SP_DEVINFO_DATA as x64 SetupAPI expects it");
#else
static_assert(sizeof(SP_DEVINFO_DATA) == 28, "SP_DEVINFO_DATA as x86 SetupAPI expects it");
#endif

// While the log is held: the enumerations that ran meanwhile, and the lines that
// wait for it (HoldGpuLog). An enumeration that found nothing wrote no line, yet
// its run still makes the log.
bool g_bLogHeld = false;
unsigned g_heldEnumerations = 0;
std::vector<std::wstring> g_heldLines;

// Writes one finished line while the log is attached.
void LogLine(const wchar_t* line) {
    if (g_bLogHeld) {
        g_heldLines.emplace_back(line);
        return;
    }
    VW_PHASE("adapter log: lines");
    if (g_GpuLog.IsOpen()) g_GpuLog.Print(L"%s", line);
}

// The four characters that follow the first occurrence of the marker; empty when the
// marker does not occur.
std::wstring FieldAfter(const std::wstring& id, const wchar_t* marker) {
    const size_t pos = id.find(marker);
    if (pos == std::wstring::npos) return std::wstring();
    return id.substr(pos + wcslen(marker), 4);
}

}  // namespace

std::wstring GetSpecialFolderPath(int nFolder) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(late::SHGetFolderPathW(nullptr, nFolder | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return std::wstring(path) + L"\\";
}

std::wstring GpuLogFolder() {
    std::wstring folder = GetSpecialFolderPath(CSIDL_COMMON_APPDATA) + L"\\Kestova GPU Profile";
    // A folder that is a link (junction or symbolic link, even one that leads
    // nowhere) counts like a log that cannot be opened. The log class refuses such
    // a folder again at every write.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return std::wstring();
    // Made with an access list that lets only administrators change it.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!admins::CreateProtectedDirectory(folder)) folder = GetSpecialFolderPath(CSIDL_WINDOWS);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Earlier versions made the folder with default security, which lets Users
        // add files to it: one that Administrators or SYSTEM own is given the
        // protected list, anyone else's is refused at every write.
        admins::TakeOverFolder(folder);
    }
    return folder;
}

void OpenGpuLog() {
    if (g_GpuLog.IsOpen()) return;
    VW_PHASE("adapter log: folder and file");

    const std::wstring folder = GpuLogFolder();
    if (folder.empty()) return;  // a link: the log stays not open
    g_GpuLog.Attach(folder + L"\\Gpu.log");
}

void HoldGpuLog() { g_bLogHeld = true; }

void ReleaseGpuLog() {
    if (!g_bLogHeld) return;
    g_bLogHeld = false;
    std::vector<std::wstring> lines;
    lines.swap(g_heldLines);
    const unsigned enumerations = g_heldEnumerations;
    g_heldEnumerations = 0;
    if (enumerations == 0) return;  // no enumeration ran meanwhile: the log is opened by the next
    OpenGpuLog();
    for (const std::wstring& line : lines) LogLine(line.c_str());
}

bool IGpuDevice::Enumerate() {
    if (g_bLogHeld)
        ++g_heldEnumerations;
    else
        OpenGpuLog();
    EnumGpuDevices();
    return m_nCount > 0;
}

std::wstring IGpuDevice::GetInstanceID(UINT32 Index) const {
    TARN_ASSERT(IsGpuDeviceSupport(Index), kModule, 209);
    return m_vecPciInfo[Index].InstanceID;
}

INT32 IGpuDevice::GetBusNumber(UINT32 Index) const {
    TARN_ASSERT(IsGpuDeviceSupport(Index), kModule, 220);
    return m_vecPciInfo[Index].BusNumber;
}

UINT32 IGpuDevice::EnumGpuDevices() {
    VW_PHASE("adapter enumeration (SetupAPI)");
    m_vecPciInfo.clear();
    m_nCount = 0;

    wchar_t line[kLineChars];
    tarn::unique_hdevinfo devices(::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
    if (!devices) {
        ::wsprintfW(line, L"INVALID_HANDLE_VALUE from SetupDiGetClassDevs.\n");
        LogLine(line);
        return 0;
    }

    // The multi-string buffer is cleared once; each read overwrites only what it returns.
    wchar_t compatibleIds[kCompatibleIdsBytes / sizeof(wchar_t)] = {};
    wchar_t instanceId[kInstanceIdChars];
    BYTE number[kNumberBytes];
    wchar_t description[kDescriptionBytes / sizeof(wchar_t)];
    // The identifier list; its strings keep their storage from device to device.
    std::vector<std::wstring> ids;
    std::set<std::wstring> seen;
    _PCI_INFO record;

    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        if (!::SetupDiEnumDeviceInfo(devices.get(), index, &device)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_NO_MORE_ITEMS) break;
            ::wsprintfW(line, L"Failed to enumerate devices: %d\n", static_cast<int>(error));
            LogLine(line);
            return 0;
        }

        // Only the bytes this read returned count: a list that lacks its closing empty
        // string must not run on into what an earlier device left in the buffer.
        DWORD idBytes = 0;
        if (!::SetupDiGetDeviceRegistryPropertyW(devices.get(), &device, SPDRP_COMPATIBLEIDS, nullptr,
                                                 reinterpret_cast<BYTE*>(compatibleIds), kCompatibleIdsBytes, &idBytes))
            continue;

        const size_t idCount = multistring::CompatibleIds(compatibleIds, kCompatibleIdsBytes, idBytes, ids);

        for (size_t n = 0; n < idCount; ++n) {
            const std::wstring& id = ids[n];
            if (id.find(kDisplayClass) == std::wstring::npos) continue;
            if (!::SetupDiGetDeviceInstanceIdW(devices.get(), &device, instanceId, kInstanceIdChars, nullptr)) continue;
            instanceId[kInstanceIdChars - 1] = L'\0';
            if (seen.count(instanceId) != 0) continue;

            ::wsprintfW(line, L"Gpu InstanceID is: %s\n", instanceId);
            LogLine(line);
            seen.insert(instanceId);

            ZeroMemory(number, sizeof(number));
            ZeroMemory(description, sizeof(description));
            if (!::SetupDiGetDeviceRegistryPropertyW(devices.get(), &device, SPDRP_BUSNUMBER, nullptr, number,
                                                     kNumberBytes, nullptr)) {
                ::wsprintfW(line, L"%d: Failed to enumerating SPDRP_BUSNUMBER for %s.\n",
                            static_cast<int>(::GetLastError()), instanceId);
                LogLine(line);
                return 0;
            }
            INT32 busNumber;
            CopyMemory(&busNumber, number, sizeof(busNumber));
            record.BusNumber = busNumber;
            ::wsprintfW(line, L"Gpu BusNum is: %d\n", record.BusNumber);
            LogLine(line);

            ZeroMemory(number, sizeof(number));
            if (!::SetupDiGetDeviceRegistryPropertyW(devices.get(), &device, SPDRP_ADDRESS, nullptr, number,
                                                     kNumberBytes, nullptr)) {
                ::wsprintfW(line, L"%d: Failed to enumerating SPDRP_ADDRESS for %s.\n",
                            static_cast<int>(::GetLastError()), instanceId);
                LogLine(line);
                return 0;
            }
            UINT32 address;
            CopyMemory(&address, number, sizeof(address));
            record.DeviceNumber = address >> 16;
            record.FunctionNumber = address & 0xFFFF;

            if (::SetupDiGetDeviceRegistryPropertyW(devices.get(), &device, SPDRP_DEVICEDESC, nullptr,
                                                    reinterpret_cast<BYTE*>(description), kDescriptionBytes, nullptr)) {
                constexpr size_t chars = sizeof(description) / sizeof(description[0]);
                record.Description.assign(description, wcsnlen(description, chars));
            } else {
                const DWORD error = ::GetLastError();
                if (error != ERROR_INVALID_DATA) {
                    ::wsprintfW(line, L"%d: Failed to enumerating SPDRP_DEVICEDESC for %s.\n", static_cast<int>(error),
                                instanceId);
                    LogLine(line);
                    return 0;
                }
                record.Description.clear();
            }

            record.InstanceID = instanceId;
            record.VendorID = FieldAfter(record.InstanceID, kVendorMarker);
            record.DeviceID = FieldAfter(record.InstanceID, kDeviceMarker);
            m_vecPciInfo.push_back(record);
        }
    }

    m_nCount = static_cast<UINT32>(m_vecPciInfo.size());
    return m_nCount;
}
