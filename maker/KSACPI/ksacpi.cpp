// KSACPI.DLL: firmware (ACPI) device-switch interface, exported by ordinal
// only (see KSACPI.def).
//
// This build keeps the firmware's device switches in the registry of the
// machine it runs on, under HKLM\SOFTWARE\Kestova\FirmwareSim (64-bit view):
//   "<id>"          REG_DWORD  the status the firmware reports now
//   "<id>.Pending"  REG_DWORD  a new setting, active after the next restart
// where <id> is the device identifier as 8 upper-case hex digits. As with the
// real firmware, a setting written by AcpiSetDeviceStatus is not reported by
// AcpiGetDeviceStatus until the machine has been restarted (whoever simulates
// the restart moves the pending value into the active one).
//
// Every operation returns a result whose bit 0 is set on success; the other
// bits are not zero and mean nothing to the caller.

#include <windows.h>

#include <utility>

namespace {

// Owner of one open registry key.
class RegKey {
public:
    RegKey() = default;
    explicit RegKey(HKEY hKey) : m_hKey(hKey) {}
    ~RegKey() { Close(); }
    RegKey(RegKey&& other) noexcept : m_hKey(std::exchange(other.m_hKey, nullptr)) {}
    RegKey& operator=(RegKey&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_hKey = std::exchange(other.m_hKey, nullptr);
        }
        return *this;
    }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    HKEY Get() const { return m_hKey; }
    bool IsOpen() const { return m_hKey != nullptr; }

private:
    void Close()
    {
        if (m_hKey) RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }

    HKEY m_hKey = nullptr;
};

const wchar_t kSimKey[] = L"SOFTWARE\\Kestova\\FirmwareSim";
const wchar_t kPendingSuffix[] = L".Pending";

// Only bit 0 tells success; the firmware's own status word rides in the upper
// half of every result, so a caller that compares whole results goes wrong.
constexpr unsigned int kStatusWord = 0x00A50000u;
constexpr unsigned int kSuccess = kStatusWord | 1u;
constexpr unsigned int kFailure = kStatusWord;

RegKey g_key;  // open after a successful AcpiOpen

// "<8 upper-case hex digits>" followed by suffix, into buf (at least 9 + suffix).
void ValueName(unsigned int deviceId, const wchar_t* suffix, wchar_t* buf)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) buf[i] = kHex[(deviceId >> (28 - 4 * i)) & 0xF];
    int n = 8;
    while (*suffix) buf[n++] = *suffix++;
    buf[n] = L'\0';
}

}  // namespace

extern "C" {

unsigned int WINAPI AcpiOpen(void)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSimKey, 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, &hKey) != ERROR_SUCCESS)
        return kFailure;
    g_key = RegKey(hKey);
    return kSuccess;
}

unsigned int WINAPI AcpiSetDeviceStatus(unsigned int deviceId, unsigned int value, unsigned int /*flags*/)
{
    if (!g_key.IsOpen()) return kFailure;
    wchar_t name[32];
    ValueName(deviceId, kPendingSuffix, name);
    const DWORD data = value;
    if (RegSetValueExW(g_key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                       sizeof data) != ERROR_SUCCESS)
        return kFailure;
    return kSuccess;
}

unsigned int WINAPI AcpiGetDeviceStatus(unsigned int deviceId, unsigned int* status)
{
    if (!g_key.IsOpen() || !status) return kFailure;
    wchar_t name[32];
    ValueName(deviceId, L"", name);
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExW(g_key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return kFailure;
    *status = data;
    return kSuccess;
}

}  // extern "C"
