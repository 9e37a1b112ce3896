#include "sim_pc.h"

#include <shlobj.h>

#include <stdexcept>

#include "Utility/Handles.h"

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
    return {L"PCI\\VEN_" + ven + L"&DEV_" + dev + L"&REV_A1", L"PCI\\VEN_" + ven + L"&DEV_" + dev,
            L"PCI\\VEN_" + ven + L"&CC_030000", L"PCI\\VEN_" + ven + L"&CC_0300", L"PCI\\VEN_" + ven,
            L"PCI\\CC_030000", L"PCI\\CC_0300"};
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

void LogFolder::Remove() { RemoveTree(Folder()); }

void RemoveTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

std::string ReadBytes(const std::wstring& path) {
    tarn::unique_hfile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    if (!file) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    tarn::unique_hfile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD done = 0;
    return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static unsigned counter = 0;
    const std::wstring dir = std::wstring(base) + L"vw-inventory-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++counter);
    RemoveTree(dir);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

DWORD RunChild(const std::string& scenario, std::string* out) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --child=" + std::wstring(scenario.begin(), scenario.end());

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return static_cast<DWORD>(-1);
    tarn::unique_handle reader(readEnd), writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return static_cast<DWORD>(-1);
    tarn::unique_handle process(pi.hProcess), thread(pi.hThread);
    writer.reset();

    std::string text;
    char buffer[1024];
    DWORD got = 0;
    while (ReadFile(reader.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    if (out) *out = text;
    return code;
}

std::string Narrow(const std::wstring& text) {
    std::string bytes;
    for (wchar_t c : text) bytes.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return bytes;
}

}  // namespace simpc
