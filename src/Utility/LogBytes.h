// The bytes a log file receives for a wide text, as the run-time library's
// text-mode stream writes them in its default locale: one byte per UTF-16 unit
// (U+0000 to U+00FF as that byte, any other unit as "?"), and CR LF for each line
// feed. Nothing here calls Windows, so the very same code is also built natively
// for the fuzz targets; each unit is one wchar_t.
#pragma once
#include <cstddef>
#include <vector>

namespace tarn {

std::vector<char> ToFileBytes(const wchar_t* text, size_t length);

}  // namespace tarn
