#include "Utility/LogBytes.h"

namespace tarn {

std::vector<char> ToFileBytes(const wchar_t* text, size_t length) {
    std::vector<char> bytes;
    bytes.reserve(length + 8);
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') bytes.push_back('\r');
        bytes.push_back(static_cast<unsigned long>(c) <= 0xFF ? static_cast<char>(c) : '?');
    }
    return bytes;
}

}  // namespace tarn
