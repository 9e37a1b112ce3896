// Text for the fuzz targets. The program's text is UTF-16, one code unit per
// wchar_t (16 bits with MinGW). The native build's wchar_t is 32 bits: each 16-bit
// unit of the input is widened into one wchar_t of its own, never combined, so the
// parsers see exactly the units that Windows would hand them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The input as UTF-16LE units (an odd last byte is dropped).
inline std::wstring Utf16le(const uint8_t* data, size_t size) {
    std::wstring text;
    text.reserve(size / 2);
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (static_cast<unsigned>(data[i + 1]) << 8)));
    return text;
}

// The units back as UTF-16LE bytes.
inline std::string ToUtf16le(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        const auto unit = static_cast<uint32_t>(c) & 0xFFFF;
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace fuzz
