// Enumerates simulated PCs of 10, 1,000 and 10,000 present devices (three of them
// display adapters) with the adapter inventory, and in the same run walks the same
// devices with bare SetupAPI calls that read only each device's compatible identifiers.
// Prints the time per enumeration, the cost per device and the ratio ours / bare.
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GpuLib/KGL_GpuDevice.h"
#include "simpc_pc.h"

namespace {

using simpc::kSimKey;

void SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetDword(HKEY key, const wchar_t* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// n present devices of several PCI classes; three display adapters spread among them.
void MakePc(unsigned n) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSimKey);
    static const wchar_t* kClasses[] = {L"0600", L"0604", L"0C03", L"0106", L"0200", L"0403", L"0C05", L"0880"};
    for (unsigned i = 0; i < n; ++i) {
        const bool adapter = i == 1 || i == n / 2 || i == n - 1;
        wchar_t ven[8], dev[8], inst[160];
        swprintf(ven, 8, L"%04X", adapter ? 0x10DE : 0x8086);
        swprintf(dev, 8, L"%04X", (i * 7919u) & 0xFFFF);
        const std::wstring cls = adapter ? L"0300" : kClasses[i % 8];
        swprintf(inst, 160, L"PCI\\VEN_%ls&DEV_%ls&SUBSYS_86941043&REV_01\\3&11583659&0&%04X", ven, dev, i);
        const std::wstring base = std::wstring(L"PCI\\VEN_") + ven + L"&DEV_" + dev;
        const std::wstring ids[] = {base + L"&REV_01",
                                    base,
                                    base + L"&CC_" + cls + L"00",
                                    base + L"&CC_" + cls,
                                    std::wstring(L"PCI\\VEN_") + ven + L"&CC_" + cls + L"00",
                                    std::wstring(L"PCI\\VEN_") + ven + L"&CC_" + cls,
                                    std::wstring(L"PCI\\VEN_") + ven,
                                    L"PCI\\CC_" + cls + L"00",
                                    L"PCI\\CC_" + cls};
        std::wstring multi;
        for (const auto& id : ids) multi += id + L'\0';
        multi += L'\0';

        HKEY key = nullptr;
        const std::wstring path = std::wstring(simpc::kDevicesKey) + L"\\" + std::to_wstring(i);
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS) {
            std::fprintf(stderr, "cannot write the simulated PC\n");
            std::exit(1);
        }
        SetString(key, L"Enumerator", L"PCI");
        SetString(key, L"InstanceId", inst);
        RegSetValueExW(key, L"CompatibleIds", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                       static_cast<DWORD>(multi.size() * sizeof(wchar_t)));
        SetDword(key, L"BusNumber", adapter ? 1 : 0);
        SetDword(key, L"Address", (i % 32) << 16);
        SetString(key, L"Description", adapter ? L"Display adapter" : L"PCI device");
        SetDword(key, L"Present", 1);
        RegCloseKey(key);
    }
}

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The bare walk: every present device, its compatible identifiers only.
unsigned BareWalk() {
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (set == INVALID_HANDLE_VALUE) return 0;
    BYTE ids[1024];
    unsigned read = 0;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i)
        if (SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_COMPATIBLEIDS, nullptr, ids, sizeof(ids), nullptr))
            ++read;
    SetupDiDestroyDeviceInfoList(set);
    return read;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    std::printf("%8s %6s %14s %14s %14s %14s %8s\n", "devices", "runs", "ours ms", "bare ms", "ours us/dev",
                "bare us/dev", "ratio");
    for (unsigned n : {10u, 1000u, 10000u}) {
        MakePc(n);
        const unsigned runs = n <= 10 ? 201 : n <= 1000 ? 21 : 7;
        std::vector<double> ours, bare;
        // Warm-up, then the two walks alternately so both see the same machine state.
        IGpuDevice warm;
        warm.Enumerate();
        BareWalk();
        for (unsigned r = 0; r < runs; ++r) {
            double t0 = Now();
            IGpuDevice* inventory = new IGpuDevice;
            const bool found = inventory->Enumerate();
            const unsigned count = inventory->GetCount();
            delete inventory;
            double t1 = Now();
            const unsigned seen = BareWalk();
            double t2 = Now();
            if (!found || count != 3 || seen != n) {
                std::fprintf(stderr, "unexpected result: %u adapters, %u devices\n", count, seen);
                return 1;
            }
            ours.push_back(t1 - t0);
            bare.push_back(t2 - t1);
        }
        const double o = Median(ours), b = Median(bare);
        std::printf("%8u %6u %14.3f %14.3f %14.2f %14.2f %8.2f\n", n, runs, o * 1e3, b * 1e3, o * 1e6 / n, b * 1e6 / n,
                    o / b);
        std::fflush(stdout);
    }
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSimKey);
    return 0;
}
