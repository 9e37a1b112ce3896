// The simulated PC for tests: its devices, registry keys and the log folder.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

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
