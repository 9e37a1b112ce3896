// The unattended command line (UTF-16LE): whatever the tail, reading it ends, and
// what it reads holds together.
#include <cstdlib>
#include <cwchar>

#include "app/QuietCommandLine.h"
#include "fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The whole command line as Windows hands it over (up to its first zero): the
    // tail is a part of it, the program name and the blanks after it left out.
    const std::wstring line = fuzz::Utf16le(data, size);
    const wchar_t* const start = line.c_str();
    const wchar_t* const after = quiet::CommandTail(start);
    const size_t length = std::wcslen(start);
    if (after < start || after > start + length) abort();
    if (*after == L' ' || *after == L'\t') abort();  // the blanks after the name are left out too

    const std::wstring tail = fuzz::Utf16le(data, size);
    const std::vector<std::wstring> args = quiet::SplitArguments(tail);
    for (const std::wstring& arg : args)
        for (wchar_t c : arg)
            if (c == L'"') abort();  // the quotation marks are dropped
    quiet::Options options;
    options.logPath = L"untouched";
    options.sourceFolder = L"untouched";
    const bool valid = quiet::ParseCommandLine(tail, &options);
    // A tail read as valid is an unattended one: it never opens the window.
    if (valid && !quiet::IsUnattended(tail)) abort();
    if (!valid && options.logPath != L"untouched") abort();  // a bad line changes nothing
    if (valid && options.logPath == L"untouched") abort();
    if (!valid && options.sourceFolder != L"untouched") abort();
    if (valid && options.sourceFolder == L"untouched") abort();
    // A folder read is one whole argument of the tail, never empty.
    if (valid && !options.sourceFolder.empty()) {
        bool found = false;
        for (const std::wstring& arg : args) found = found || arg == options.sourceFolder;
        if (!found) abort();
    }
    return 0;
}
