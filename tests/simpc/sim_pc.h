// The simulated PC for tests: its facts (keys, values, device ids: simpc_pc.h, made
// from tests/simpc/pc.sh, which the end-to-end scenarios source), its devices, the
// machine profiles, registry values and the log folder.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "simpc_pc.h"

namespace simpc {

// One device of the simulated PC (HKLM\SOFTWARE\VanticSim\Devices\<n>); an empty
// optional text or a negative number leaves the value out.
struct Device {
    std::wstring instanceId;
    std::vector<std::wstring> compatibleIds;
    long long busNumber = 0;
    long long address = 0;
    std::wstring description = L"Display adapter";
    bool present = true;
    bool hasCompatibleIds = true;
    bool closeCompatibleIds = true;  // false: the list lacks its closing empty string
    bool hasDescription = true;
    // Injected failures: value name ("FailBusNumber", ...) and Windows error code.
    std::vector<std::pair<std::wstring, DWORD>> failures;
};

// The display adapter's usual compatible identifiers.
std::vector<std::wstring> DisplayIds(const std::wstring& ven, const std::wstring& dev);
// Compatible identifiers of a device of another PCI class (e.g. L"0600").
std::vector<std::wstring> OtherClassIds(const std::wstring& ven, const std::wstring& cls);

// A display adapter: its instance id, vendor and device (hexadecimal) and PCI place.
Device Adapter(const std::wstring& instanceId, const std::wstring& ven, const std::wstring& dev, long long bus,
               long long address = 0);

// Registry values of the simulated PC under HKEY_LOCAL_MACHINE, in the 64-bit view
// unless told otherwise. A value is set with its key made first; a failure throws.
void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& text, REGSAM view = KEY_WOW64_64KEY);
void SetNumber(const std::wstring& key, const wchar_t* name, DWORD value, REGSAM view = KEY_WOW64_64KEY);
// A REG_DWORD value, or ~0u when there is none.
DWORD Number(const std::wstring& key, const wchar_t* name);

// The PC's state as the wizard reads it.
std::wstring EnumKey(const std::wstring& instanceId);  // the adapter's device key
void SetDriver(const std::wstring& instanceId, const std::wstring& mfg);
void SetIgpu(DWORD value);  // the firmware switch: 1 on, 0 off
DWORD FirmwarePending();    // the setting written for the next start, or ~0u
void InstallHybrid(const std::wstring& directory = kHybridDirectory, REGSAM view = KEY_WOW64_64KEY);
void RemoveHybrid();  // from both registry views

// The simulated PC's device list for the lifetime of the object; removed afterwards.
class Pc {
public:
    explicit Pc(const std::vector<Device>& devices);
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;
    // Makes SetupDiGetClassDevsW fail with the error.
    void FailGetClassDevs(DWORD error);
};

// The state of a PC some steps further on than its profile.
struct Further {
    bool igpuOn = false;         // the firmware reports the integrated graphics on (after a restart)
    bool onBoardDriver = false;  // the on-board adapter has its maker's driver
    bool hybrid = false;         // the hybrid-graphics driver is installed
};

// A simulated PC from one of the machine profiles (tests/simpc/profiles), imported
// with regedit as the demo and end-to-end prefixes get it, optionally some steps
// further on. Everything it set is removed again afterwards.
class ProfilePc {
public:
    explicit ProfilePc(const char* profile, Further further = {});
    ~ProfilePc();
    ProfilePc(const ProfilePc&) = delete;
    ProfilePc& operator=(const ProfilePc&) = delete;

    bool Imported() const { return m_imported; }

private:
    bool m_imported = false;
};

// Removes the simulated PC's keys and the driver state of its adapters.
void RemoveProfilePc();

// A key (and its subtree) that exists only for the lifetime of the object.
class TempKey {
public:
    TempKey(HKEY root, std::wstring path);
    ~TempKey();
    TempKey(const TempKey&) = delete;
    TempKey& operator=(const TempKey&) = delete;
    void SetText(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ);
    void SetBytes(const wchar_t* name, DWORD type, const void* data, DWORD size);
    void SetNumber(const wchar_t* name, DWORD value);
    const std::wstring& path() const { return m_path; }

private:
    HKEY m_root;
    std::wstring m_path;
};

// "<common application data>\Kestova GPU Profile", emptied before and after a test.
class LogFolder {
public:
    LogFolder();
    ~LogFolder();
    static std::wstring Folder();
    static std::wstring LogPath();
    static void Remove();
};

}  // namespace simpc
