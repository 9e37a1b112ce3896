#include "lang/KsMultiLangDll.h"

#include <cwchar>
#include <vector>

#include "Utility/Assert.h"
#include "Utility/PhaseTimes.h"
#include "Utility/Files.h"
#include "Utility/Handles.h"
#include "Utility/SystemDlls.h"
#include "system/StartedFiles.h"

namespace {
KsMultiLangDll* g_pInstance = nullptr;

const wchar_t kDllName[] = L"KsMultiLang.dll";

// The English texts of the two symbolic keys, shown when the library cannot translate them.
const wchar_t kOkButtonKey[] = L"OK-btn";
const wchar_t kOkButtonText[] = L"OK";
const wchar_t kSupportedCardsKey[] = L"Memo1";
const wchar_t kSupportedCardsText[] =
    L"* Vanticore Tandro Zeta Supports NVIDIA\u00AE GF4xx/5xx series and AMD\u00AE HD5xxx/6xxx series graphics cards.";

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

std::wstring KsMultiLangDll::GetDllPath() {
    // The held library, by the path its handle gives: the folder's path may lead
    // elsewhere by now (a junction on the way retargeted since start-up). Only
    // where nothing could be held is the program's folder path taken.
    if (started::Held()) return started::HeldFilePath(kDllName);
    return ModuleFolder() + kDllName;
}

bool KsMultiLangDll::LoadDll() {
    VW_PHASE("language library: loading");
    const std::wstring path = GetDllPath();
    if (!util::FileExists(path)) return false;  // nothing is reported: the English texts are shown
    // By its full path; the DLLs it needs in turn come from its own folder (the
    // program folder) and the system folder, never from the process's search path.
    HMODULE module =
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Windows 7 without update KB2533623 (a fresh installation, where this wizard
    // typically runs), Vista and XP (where the library still tells that the wizard
    // needs Windows 7) do not know the LOAD_LIBRARY_SEARCH_* flags, and fail the load
    // with whatever error they give: the full path with the search for its
    // dependencies starting in the library's own folder. Where the flags are known,
    // a failure stands (a dependency missing from the folder is not looked for
    // elsewhere).
    if (!module && !util::SearchFlagsKnown())
        module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    m_hModule = module;
    m_pKsTranslateStr = util::GetProc<PFN_KsTranslateStr>(module, "KsTranslateStr");
    m_pKsGetLangName = util::GetProc<PFN_KsGetLangName>(module, "KsGetLangName");
    TARN_ASSERT(m_pKsTranslateStr != NULL && m_pKsGetLangName != NULL, "KsMultiLangDll", __LINE__);
    return true;
}

std::wstring KsMultiLangDll::Translate(const wchar_t* text) {
    VW_PHASE("language library: translating");
    if (!m_pKsTranslateStr) return EnglishText(text);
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
    if (n < 0) return EnglishText(text);  // the library failed on this text
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

std::wstring KsMultiLangDll::EnglishText(const wchar_t* text) {
    if (!text) return std::wstring();
    if (wcscmp(text, kOkButtonKey) == 0) return kOkButtonText;
    if (wcscmp(text, kSupportedCardsKey) == 0) return kSupportedCardsText;
    return text;  // every other source text is English already
}

std::wstring TranslateText(const wchar_t* text) { return KsMultiLangDll::GetInstance()->Translate(text); }
