// KsMultiLang.dll: the language library shipped beside the wizard.
//
// Translates English source texts (and a few symbolic keys) into the user's
// interface language. The table is the UTF-8 text file translations.txt,
// compiled in as the RCDATA resource "TRANSLATIONS" and parsed once on first
// use; its format is described at the top of that file.

#include <windows.h>

#include <cwchar>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

HMODULE g_hThisModule = nullptr;

struct Language {
    std::wstring code;
    std::vector<unsigned> ids;  // <= 0x3FF: primary language; else full LANGID
    std::wstring name;
};

// Result of the one-time load: the texts of the chosen language.
struct Table {
    std::wstring langName = L"English";
    std::unordered_map<std::wstring, std::wstring> texts;
};


bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; }

std::wstring Trim(const std::wstring& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::wstring Unescape(const std::wstring& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'\\' && i + 1 < s.size()) {
            if (s[i + 1] == L'n') { out += L'\n'; ++i; continue; }
            if (s[i + 1] == L'\\') { out += L'\\'; ++i; continue; }
        }
        out += s[i];
    }
    return out;
}

std::wstring Utf8ToWide(const char* p, int n)
{
    if (n >= 3 && static_cast<unsigned char>(p[0]) == 0xEF &&
        static_cast<unsigned char>(p[1]) == 0xBB && static_cast<unsigned char>(p[2]) == 0xBF) {
        p += 3;
        n -= 3;
    }
    if (n <= 0) return {};
    int len = MultiByteToWideChar(CP_UTF8, 0, p, n, nullptr, 0);
    if (len <= 0) return {};
    std::wstring w(static_cast<size_t>(len), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, p, n, &w[0], len);
    return w;
}

// "@<code> <id>[,<id>...] <name>"; false when malformed.
bool ParseLanguage(const std::wstring& line, Language& lang)
{
    size_t pos = 1;
    auto token = [&]() {
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos])) ++pos;
        return line.substr(start, pos - start);
    };
    lang.code = token();
    std::wstring ids = token();
    lang.name = Trim(line.substr(pos));
    if (lang.code.empty() || ids.empty() || lang.name.empty()) return false;
    lang.ids.clear();
    size_t i = 0;
    while (i <= ids.size()) {
        size_t comma = ids.find(L',', i);
        if (comma == std::wstring::npos) comma = ids.size();
        std::wstring part = ids.substr(i, comma - i);
        if (part.empty() || part.size() > 4) return false;
        wchar_t* end = nullptr;
        unsigned long v = wcstoul(part.c_str(), &end, 16);
        if (*end != L'\0') return false;
        lang.ids.push_back(static_cast<unsigned>(v));
        i = comma + 1;
    }
    return true;
}

const Language* ChooseLanguage(const std::vector<Language>& langs, LANGID ui)
{
    for (const Language& l : langs)
        for (unsigned id : l.ids)
            if (id > 0x3FF && id == ui) return &l;
    for (const Language& l : langs)
        for (unsigned id : l.ids)
            if (id <= 0x3FF && id == PRIMARYLANGID(ui)) return &l;
    for (const Language& l : langs)
        if (l.code == L"en") return &l;
    return nullptr;
}

void LoadTable(Table& table)
{
    HRSRC hRes = FindResourceW(g_hThisModule, L"TRANSLATIONS", MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!hRes) return;
    HGLOBAL hData = LoadResource(g_hThisModule, hRes);
    const char* pData = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
    if (!pData) return;
    const std::wstring text = Utf8ToWide(pData, static_cast<int>(SizeofResource(g_hThisModule, hRes)));

    // source text -> (language code -> translation)
    std::unordered_map<std::wstring, std::unordered_map<std::wstring, std::wstring>> entries;
    std::vector<Language> langs;
    std::unordered_map<std::wstring, std::wstring>* pCurrent = nullptr;

    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find(L'\n', start);
        if (nl == std::wstring::npos) nl = text.size();
        const std::wstring line = Trim(text.substr(start, nl - start));
        start = nl + 1;

        if (line.empty() || line[0] == L'#') continue;
        if (line[0] == L'@') {
            Language lang;
            if (ParseLanguage(line, lang)) langs.push_back(std::move(lang));
            continue;
        }
        if (line[0] == L'[') {
            if (line.size() >= 3 && line.back() == L']')
                pCurrent = &entries[line.substr(1, line.size() - 2)];
            else
                pCurrent = nullptr;  // a broken heading: skip its block
            continue;
        }
        const size_t eq = line.find(L'=');
        if (!pCurrent || eq == std::wstring::npos || eq == 0) continue;
        (*pCurrent)[Trim(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
    }

    const Language* pLang = ChooseLanguage(langs, GetUserDefaultUILanguage());
    const std::wstring code = pLang ? pLang->code : L"en";
    if (pLang) table.langName = pLang->name;
    for (auto& entry : entries) {
        auto it = entry.second.find(code);
        if (it == entry.second.end()) it = entry.second.find(L"en");
        if (it != entry.second.end()) table.texts[entry.first] = std::move(it->second);
    }
}

const Table* LoadTableOnce()
{
    try {
        auto* pTable = new Table;
        LoadTable(*pTable);
        return pTable;
    } catch (...) {
        // Out of memory while parsing: texts stay untranslated.
        return nullptr;
    }
}

const Table* GetTable()
{
    // Loaded by the first caller; callers on other threads wait for it.
    static const Table* const pTable = LoadTableOnce();
    return pTable;
}

// Copies text into dst the way both exports promise; returns its full length.
int CopyOut(const wchar_t* text, size_t len, wchar_t* dst, int capacity)
{
    if (dst && capacity > 0) {
        const size_t n = len < static_cast<size_t>(capacity - 1) ? len : static_cast<size_t>(capacity - 1);
        if (n) std::wmemcpy(dst, text, n);
        dst[n] = L'\0';
    }
    return static_cast<int>(len);
}

}  // namespace

extern "C" {

__declspec(dllexport) int WINAPI KsTranslateStr(const wchar_t* src, wchar_t* dst, int capacity)
{
    if (!src) src = L"";
    if (const Table* pTable = GetTable()) {
        try {
            auto it = pTable->texts.find(src);
            if (it != pTable->texts.end())
                return CopyOut(it->second.c_str(), it->second.size(), dst, capacity);
        } catch (...) {
            // Fall through: the source text itself is shown.
        }
    }
    return CopyOut(src, std::wcslen(src), dst, capacity);
}

__declspec(dllexport) int WINAPI KsGetLangName(wchar_t* dst, int capacity)
{
    const Table* pTable = GetTable();
    const std::wstring& name = pTable ? pTable->langName : std::wstring(L"English");
    return CopyOut(name.c_str(), name.size(), dst, capacity);
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_hThisModule = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

}  // extern "C"
