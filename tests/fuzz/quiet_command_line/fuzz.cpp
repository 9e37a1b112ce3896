// The unattended command line (UTF-16LE): whatever the tail, reading it ends, and
// what it reads holds together.
#include <cstdlib>

#include "app/QuietCommandLine.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring tail = fuzz::Utf16le(data, size);
    const std::vector<std::wstring> args = quiet::SplitArguments(tail);
    for (const std::wstring& arg : args)
        for (wchar_t c : arg)
            if (c == L'"') abort();  // the quotation marks are dropped
    quiet::Options options;
    options.logPath = L"untouched";
    const bool valid = quiet::ParseCommandLine(tail, &options);
    // A tail read as valid is an unattended one: it never opens the window.
    if (valid && !quiet::IsUnattended(tail)) abort();
    if (!valid && options.logPath != L"untouched") abort();  // a bad line changes nothing
    if (valid && options.logPath == L"untouched") abort();
    return 0;
}
