// A setup's environment block (UTF-16LE): whatever the wizard's own block holds,
// the setup's has exactly one TEMP and one TMP, both naming its folder, every
// other entry in its order, and its closing empty string.
#include <cstdlib>
#include <vector>

#include "fuzz_text.h"
#include "system/EnvironmentBlock.h"

namespace {

std::vector<std::wstring> Entries(const std::wstring& block, bool* closed) {
    std::vector<std::wstring> entries;
    size_t i = 0;
    *closed = false;
    while (i < block.size()) {
        const size_t end = block.find(L'\0', i);
        if (end == std::wstring::npos) {
            entries.push_back(block.substr(i));
            return entries;
        }
        if (end == i) {
            *closed = end + 1 == block.size();  // the empty string closes it, and nothing follows
            return entries;
        }
        entries.push_back(block.substr(i, end - i));
        i = end + 1;
    }
    return entries;
}

bool Special(const std::wstring& entry) {
    return envblock::Defines(entry, L"TEMP") || envblock::Defines(entry, L"TMP");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring input = fuzz::Utf16le(data, size);
    const std::wstring folder = L"C:\\Windows\\Temp\\VW-0000002A";
    const std::wstring out = envblock::WithTempFolder(input.data(), input.size(), folder);

    bool closed = false;
    const std::vector<std::wstring> entries = Entries(out, &closed);
    if (!closed) abort();
    int temps = 0, tmps = 0;
    std::vector<std::wstring> others;
    for (const std::wstring& e : entries) {
        if (envblock::Defines(e, L"TEMP")) {
            ++temps;
            if (e.substr(e.find(L'=', 1) + 1) != folder) abort();
        } else if (envblock::Defines(e, L"TMP")) {
            ++tmps;
            if (e.substr(e.find(L'=', 1) + 1) != folder) abort();
        } else {
            others.push_back(e);
        }
    }
    if (temps != 1 || tmps != 1) abort();
    // Every other entry of the input, up to its closing empty string, in order.
    bool inputClosed = false;
    std::vector<std::wstring> kept;
    for (const std::wstring& e : Entries(input, &inputClosed))
        if (!Special(e)) kept.push_back(e);
    if (kept != others) abort();
    return 0;
}
