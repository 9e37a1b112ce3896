// The graphics adapter inventory: one record per display-class PCI device present,
// gathered through the device-setup interface, and its diagnostic log "Gpu.log".
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "Utility/LogHelp.h"

// One display adapter.
struct _PCI_INFO {
    std::wstring InstanceID;
    std::wstring Description;
    std::wstring VendorID;
    std::wstring DeviceID;
    INT32 BusNumber = 0;
    UINT32 DeviceNumber = 0;
    UINT32 FunctionNumber = 0;
};

class IGpuDevice {
public:
    IGpuDevice() = default;
    ~IGpuDevice() = default;

    // Attaches the log and lists the display adapters present; true when there is at least one.
    bool Enumerate();
    UINT32 GetCount() const { return m_nCount; }
    bool IsGpuDeviceSupport(UINT32 Index) const { return m_nCount > 0 && Index < m_nCount; }
    std::wstring GetInstanceID(UINT32 Index) const;
    INT32 GetBusNumber(UINT32 Index) const;

protected:
    UINT32 EnumGpuDevices();

    std::vector<_PCI_INFO> m_vecPciInfo;
    UINT32 m_nCount = 0;
};

// The log every inventory writes to; attached by OpenGpuLog.
extern tarn::LogHelpW g_GpuLog;

// Attaches g_GpuLog to "Gpu.log" in "Kestova GPU Profile" of the common application-data
// folder (or in the Windows folder when that folder cannot be made), once per run.
void OpenGpuLog();
// The folder the logs lie in: "Kestova GPU Profile" of the common application-data
// folder, made with an access list that lets only administrators change it when it
// is missing (and given that list when Administrators or SYSTEM own it but others
// may change it), or the Windows folder when it cannot be made (that path ends in a
// backslash, the other does not: the file's name follows after one more). Empty
// when that place is a link. Whether the folder may hold a log is judged again on
// its handle at every write (admins::IsTrustedObject).
std::wstring GpuLogFolder();
// While the log is held its lines wait in memory, and the log is not opened: the
// window's first paint does not wait for the file. Releasing opens the log and writes
// the waiting lines in their order, as the enumeration would have written them.
void HoldGpuLog();
void ReleaseGpuLog();

// The shell folder with the given CSIDL number, created if missing, followed by a
// backslash; empty on failure.
std::wstring GetSpecialFolderPath(int nFolder);
