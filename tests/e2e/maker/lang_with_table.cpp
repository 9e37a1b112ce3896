// KsMultiLang.dll that reads its table from a data file beside itself,
// KsMultiLang.dat (UTF-8 lines "<source text> TAB <text to show>"), as a maker's
// language library with its tables in a file does. Texts it has no line for come
// back unchanged. On first use it appends "<its own path> TAB found|missing" to
// C:\VanticSim\lang-table.log, so a scenario can tell which copy read its table.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>

namespace {

HMODULE g_self = nullptr;
std::once_flag g_once;
std::map<std::wstring, std::wstring> g_table;

std::wstring Wide(const std::string& s) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

void Load() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(g_self, path, MAX_PATH);
    const std::wstring self(path, n);
    const std::wstring data = self.substr(0, self.find_last_of(L'\\') + 1) + L"KsMultiLang.dat";
    std::string bytes;
    HANDLE f = ::CreateFileW(data.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        char buf[4096];
        DWORD got = 0;
        while (::ReadFile(f, buf, sizeof(buf), &got, nullptr) && got) bytes.append(buf, got);
        ::CloseHandle(f);
        const std::wstring text = Wide(bytes);
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            const std::wstring line = text.substr(start, end - start);
            const size_t tab = line.find(L'\t');
            if (tab != std::wstring::npos) g_table[line.substr(0, tab)] = line.substr(tab + 1);
            start = end + 1;
        }
    }
    ::CreateDirectoryW(L"C:\\VanticSim", nullptr);
    HANDLE log = ::CreateFileW(L"C:\\VanticSim\\lang-table.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE) return;
    const std::wstring line = self + L"\t" + (f != INVALID_HANDLE_VALUE ? L"found" : L"missing") + L"\n";
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), &out[0], size, nullptr, nullptr);
    DWORD written = 0;
    ::WriteFile(log, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    ::CloseHandle(log);
}

int CopyOut(const std::wstring& text, wchar_t* dst, int capacity) {
    if (dst && capacity > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
        std::wmemcpy(dst, text.data(), n);
        dst[n] = L'\0';
    }
    return static_cast<int>(text.size());
}

}  // namespace

extern "C" {

__declspec(dllexport) int WINAPI KsTranslateStr(const wchar_t* src, wchar_t* dst, int capacity) {
    std::call_once(g_once, Load);
    const std::wstring source = src ? src : L"";
    const auto it = g_table.find(source);
    return CopyOut(it != g_table.end() ? it->second : source, dst, capacity);
}

__declspec(dllexport) int WINAPI KsGetLangName(wchar_t* dst, int capacity) {
    return CopyOut(L"English", dst, capacity);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_self = self;
    return TRUE;
}

}  // extern "C"
