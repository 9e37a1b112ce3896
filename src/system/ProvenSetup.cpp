#include "system/ProvenSetup.h"

#include <winioctl.h>

#include <cstddef>

#include "system/Authenticode.h"

namespace install {

bool IsFileBackedDrive(const std::wstring& path) {
    if (path.size() < 2 || path[1] != L':') return false;
    const std::wstring volume = std::wstring(L"\\\\.\\") + path[0] + L':';
    // No access rights are needed to ask the device what it is.
    tarn::unique_hfile device(
        ::CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device) return false;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    alignas(STORAGE_DEVICE_DESCRIPTOR) BYTE buffer[1024] = {};
    DWORD got = 0;
    if (!::DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer, sizeof(buffer),
                           &got, nullptr) ||
        got < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) + sizeof(STORAGE_BUS_TYPE))
        return false;
    return reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer)->BusType == BusTypeFileBackedVirtual;
}

ProvenSetup ProvenSetup::Prove(const std::wstring& path) {
    ProvenSetup setup;
    setup.m_path = path;
    if (IsFileBackedDrive(path)) {
        setup.m_verdict = Verdict::MountedImage;
        return setup;
    }
    // Opened first and held: what is proven below is what will run.
    tarn::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return setup;
    switch (authenticode::Verify(file.get(), path, &setup.m_chainEnd)) {
    case authenticode::Verdict::Trusted: setup.m_verdict = Verdict::Proven; break;
    case authenticode::Verdict::UntrustedChain: setup.m_verdict = Verdict::UntrustedChain; return setup;
    case authenticode::Verdict::UnknownPublisher: setup.m_verdict = Verdict::UnknownPublisher; return setup;
    default: setup.m_verdict = Verdict::BadSignature; return setup;
    }
    setup.m_file = std::move(file);
    return setup;
}

}  // namespace install
