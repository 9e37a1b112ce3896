// The maker's language library, loaded from the program's own folder.
#pragma once
#include <windows.h>

#include <string>

typedef int(WINAPI* PFN_KsTranslateStr)(const wchar_t* source, wchar_t* destination, int capacity);
typedef int(WINAPI* PFN_KsGetLangName)(wchar_t* destination, int capacity);

class KsMultiLangDll {
public:
    static KsMultiLangDll* GetInstance();

    virtual ~KsMultiLangDll();
    // "KsMultiLang.dll" of the program's folder: the path of the held file (built
    // from its handle), or where nothing is held, the folder of the running
    // program's module file, with its backslash, + "KsMultiLang.dll".
    virtual std::wstring GetDllPath();
    bool LoadDll();
    // The translation; with no library, or when it fails on the text, the English text.
    std::wstring Translate(const wchar_t* text);
    // The English text of a source text or key: the source text itself, or for the keys
    // "OK-btn" and "Memo1" the English texts they stand for.
    static std::wstring EnglishText(const wchar_t* text);

    // The translation buffer grows by this many characters per retry, up to the ceiling.
    static constexpr int kCapacityStep = 1024;
    static constexpr int kCapacityCeiling = 64 * 1024;

protected:
    KsMultiLangDll();

private:
    KsMultiLangDll(const KsMultiLangDll&) = delete;
    KsMultiLangDll& operator=(const KsMultiLangDll&) = delete;

    PFN_KsTranslateStr m_pKsTranslateStr;
    PFN_KsGetLangName m_pKsGetLangName;
    HMODULE m_hModule;
};

// The text to show for a source text or key.
std::wstring TranslateText(const wchar_t* text);
