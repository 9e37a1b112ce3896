// A KSACPI.DLL that writes each call, with its arguments, as one line of
// "ksacpi-calls.log" in its own folder. The switch reads as off.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Record(const char* line) {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&Record), &self);
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring log = path;
    log = log.substr(0, log.find_last_of(L'\\') + 1) + L"ksacpi-calls.log";
    HANDLE file = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
    ::WriteFile(file, "\r\n", 2, &written, nullptr);
    ::CloseHandle(file);
}

}  // namespace

extern "C" {

unsigned int WINAPI AcpiOpen(void) {
    Record("AcpiOpen");
    return 1;
}

unsigned int WINAPI AcpiSetDeviceStatus(unsigned int deviceId, unsigned int value, unsigned int flags) {
    char line[80];
    std::snprintf(line, sizeof line, "AcpiSetDeviceStatus %08X %u %u", deviceId, value, flags);
    Record(line);
    return 1;
}

unsigned int WINAPI AcpiGetDeviceStatus(unsigned int deviceId, unsigned int* status) {
    char line[80];
    std::snprintf(line, sizeof line, "AcpiGetDeviceStatus %08X", deviceId);
    Record(line);
    if (status) *status = 0;
    return 1;
}

}  // extern "C"
