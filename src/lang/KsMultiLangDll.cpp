#include "lang/KsMultiLangDll.h"

#include <vector>

#include "Utility/Assert.h"
#include "Utility/Files.h"

namespace {
KsMultiLangDll* g_pInstance = nullptr;

std::wstring ModuleFolder() {
    std::wstring path = util::ExeName();
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}
}  // namespace

KsMultiLangDll::KsMultiLangDll() : m_pKsTranslateStr(nullptr), m_pKsGetLangName(nullptr), m_hModule(nullptr) {
    LoadDll();
}

KsMultiLangDll::~KsMultiLangDll() {
    if (m_hModule) {
        ::FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }
}

KsMultiLangDll* KsMultiLangDll::GetInstance() {
    if (!g_pInstance) g_pInstance = new KsMultiLangDll();
    return g_pInstance;
}

std::wstring KsMultiLangDll::GetDllPath() { return ModuleFolder() + L"KsMultiLang.dll"; }

bool KsMultiLangDll::LoadDll() {
    const std::wstring path = GetDllPath();
    if (!util::FileExists(path)) return false;  // nothing is reported: the source texts are shown
    // By its full path, and its own dependencies only from the system folder.
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without update KB2533623 (a fresh installation, where this wizard
    // typically runs) rejects the LOAD_LIBRARY_SEARCH_* flags: load by the full path alone.
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) module = ::LoadLibraryW(path.c_str());
    if (!module) return false;
    m_hModule = module;
    m_pKsTranslateStr = reinterpret_cast<PFN_KsTranslateStr>(::GetProcAddress(module, "KsTranslateStr"));
    m_pKsGetLangName = reinterpret_cast<PFN_KsGetLangName>(::GetProcAddress(module, "KsGetLangName"));
    TARN_ASSERT(m_pKsTranslateStr != NULL && m_pKsGetLangName != NULL, "KsMultiLangDll", __LINE__);
    return true;
}

std::wstring KsMultiLangDll::Translate(const wchar_t* text) {
    if (!m_pKsTranslateStr) return text ? std::wstring(text) : std::wstring();
    int capacity = kCapacityStep;
    std::vector<wchar_t> buffer(static_cast<size_t>(capacity), L'\0');
    int n = m_pKsTranslateStr(text, buffer.data(), capacity);
    // A result of capacity - 1 or more may mean "did not fit": offer more room,
    // but never beyond the ceiling; then the last buffer is taken as it is.
    while (n >= capacity - 1 && capacity < kCapacityCeiling) {
        capacity += kCapacityStep;
        buffer.assign(static_cast<size_t>(capacity), L'\0');
        n = m_pKsTranslateStr(text, buffer.data(), capacity);
    }
    if (n < 0) return std::wstring();  // a failure counts as an empty translation
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

std::wstring TranslateText(const wchar_t* text) { return KsMultiLangDll::GetInstance()->Translate(text); }
