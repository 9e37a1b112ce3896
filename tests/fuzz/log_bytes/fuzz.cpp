// The log's bytes for a text (the input as UTF-16LE units): one byte for each unit,
// the unit itself up to U+00FF and "?" beyond, and a CR before each LF; nothing
// else, and nothing read beyond the text (AddressSanitizer: the text is a heap
// block of exactly its length).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Utility/LogBytes.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring units = fuzz::Utf16le(data, size);
    const size_t length = units.size();
    std::unique_ptr<wchar_t[]> text(new wchar_t[length]);
    std::copy(units.begin(), units.end(), text.get());
    const std::vector<char> bytes = tarn::ToFileBytes(text.get(), length);

    size_t lineFeeds = 0;
    for (wchar_t c : units) lineFeeds += c == L'\n';
    if (bytes.size() != length + lineFeeds) abort();
    size_t at = 0;
    for (wchar_t c : units) {
        const unsigned unit = static_cast<unsigned>(c);
        if (c == L'\n') {
            if (bytes[at++] != '\r') abort();  // every LF after a CR of its own
        }
        const unsigned char want = unit <= 0xFF ? static_cast<unsigned char>(unit) : '?';
        if (static_cast<unsigned char>(bytes[at++]) != want) abort();
    }
    // And no LF in the output without its CR.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) abort();
    return 0;
}
