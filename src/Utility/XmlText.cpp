#include "Utility/XmlText.h"

namespace util {

namespace {

// The 16-bit unit; a native wchar_t of 32 bits holds one unit in its low half.
unsigned Unit(wchar_t c) { return static_cast<unsigned>(c); }

bool IsHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

size_t FirstUnkeptInXml(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned u = Unit(text[i]);
        if (u < 0x20) {
            if (u == 0x09 || u == 0x0A) continue;
            return i;  // the other controls, the carriage return among them
        }
        if (IsHigh(u)) {
            if (i + 1 < text.size() && IsLow(Unit(text[i + 1]))) {
                ++i;  // a whole pair: a character beyond U+FFFF
                continue;
            }
            return i;
        }
        if (IsLow(u) || u == 0xFFFE || u == 0xFFFF || u > 0xFFFF) return i;
    }
    return std::wstring::npos;
}

std::wstring UnitName(const std::wstring& text, size_t at) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    const unsigned u = at < text.size() ? Unit(text[at]) & 0xFFFF : 0;
    std::wstring name = L"U+";
    for (int shift = 12; shift >= 0; shift -= 4) name += kDigits[(u >> shift) & 0xF];
    return name;
}

}  // namespace util
