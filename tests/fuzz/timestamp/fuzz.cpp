// The timestamp token's contents, as a setup's signature carries them. The first
// byte chooses the reader of the rest: even, the TSTInfo reader; odd, the
// GeneralizedTime reader. Nothing may be read outside the input (AddressSanitizer),
// and every time read is checked against a calendar of this file's own: a time
// accepted converts back to the very digits it was read from, and a time refused
// is either not of the form "YYYYMMDDHHMMSS[.d+]Z" or names no moment that exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/TimestampInfo.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;
constexpr int64_t kDays1601To1970 = 134774;

struct Fields {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms,
// valid for any date of the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

Fields FieldsOf(uint64_t time) {
    const uint64_t seconds = time / kUnitsPerSecond;
    Fields f{};
    CivilFromDays(static_cast<int64_t>(seconds / 86400) - kDays1601To1970, f.year, f.month, f.day);
    f.hour = static_cast<unsigned>(seconds % 86400 / 3600);
    f.minute = static_cast<unsigned>(seconds % 3600 / 60);
    f.second = static_cast<unsigned>(seconds % 60);
    return f;
}

void Digits(std::vector<uint8_t>& out, int64_t value, size_t width) {
    out.resize(out.size() + width);
    for (size_t i = 1; i <= width; ++i, value /= 10) out[out.size() - i] = static_cast<uint8_t>('0' + value % 10);
}

// "YYYYMMDDHHMMSS" of a time.
std::vector<uint8_t> Format(uint64_t time) {
    const Fields f = FieldsOf(time);
    std::vector<uint8_t> text;
    if (f.year < 0 || f.year > 9999) return text;
    Digits(text, f.year, 4);
    Digits(text, f.month, 2);
    Digits(text, f.day, 2);
    Digits(text, f.hour, 2);
    Digits(text, f.minute, 2);
    Digits(text, f.second, 2);
    return text;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The text is of the form, whatever its numbers.
bool HasForm(const uint8_t* t, size_t n) {
    size_t i = 0;
    while (i < n && i < 14 && IsDigit(t[i])) ++i;
    if (i != 14) return false;
    if (i < n && t[i] == '.') {
        const size_t first = ++i;
        while (i < n && IsDigit(t[i])) ++i;
        if (i == first) return false;
    }
    return i + 1 == n && t[i] == 'Z';
}

unsigned Number(const uint8_t* t, int width) {
    unsigned v = 0;
    for (int i = 0; i < width; ++i) v = v * 10 + (t[i] - '0');
    return v;
}

void CheckTime(const uint8_t* text, size_t size) {
    uint64_t time = 0;
    const bool accepted = tstinfo::FromGeneralizedTime(text, size, time);
    if (!HasForm(text, size)) {
        if (accepted) abort();  // only the exact form is a time
        return;
    }
    const unsigned year = Number(text, 4), month = Number(text + 4, 2), day = Number(text + 6, 2);
    const unsigned hour = Number(text + 8, 2), minute = Number(text + 10, 2), second = Number(text + 12, 2);
    // A date exists when it comes back from its day number unchanged.
    bool exists =
        month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 1601 && hour < 24 && minute < 60 && second < 60;
    if (exists) {
        int64_t y = 0;
        unsigned m = 0, d = 0;
        CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
        exists = y == year && m == month && d == day;
    }
    if (accepted != exists) abort();
    if (!accepted) return;
    if (time % kUnitsPerSecond != 0) abort();  // the fraction is dropped
    const std::vector<uint8_t> again = Format(time);
    if (again.size() != 14 || memcmp(again.data(), text, 14) != 0) abort();
}

void CheckTstInfo(const uint8_t* data, size_t size, bool wrapAgain) {
    tstinfo::TstInfo info;
    if (!tstinfo::ReadTstInfo(data, size, info)) return;
    const uint8_t* end = data + size;
    if (info.digest < data || info.digestSize > static_cast<size_t>(end - info.digest)) abort();
    if (info.timeText < data || info.timeSize > static_cast<size_t>(end - info.timeText)) abort();
    uint64_t time = 0;
    if (!tstinfo::FromGeneralizedTime(info.timeText, info.timeSize, time) || time != info.time) abort();
    CheckTime(info.timeText, info.timeSize);
    // Still wrapped in its OCTET STRING, the same TSTInfo reads the same.
    if (!wrapAgain || data[0] != 0x30) return;
    std::vector<uint8_t> wrapped = {0x04};
    if (size < 0x80) {
        wrapped.push_back(static_cast<uint8_t>(size));
    } else {
        std::vector<uint8_t> length;
        for (size_t n = size; n; n >>= 8) length.insert(length.begin(), static_cast<uint8_t>(n));
        wrapped.push_back(static_cast<uint8_t>(0x80 | length.size()));
        wrapped.insert(wrapped.end(), length.begin(), length.end());
    }
    const ptrdiff_t offset = static_cast<ptrdiff_t>(wrapped.size());
    wrapped.insert(wrapped.end(), data, end);
    tstinfo::TstInfo inner;
    if (!tstinfo::ReadTstInfo(wrapped.data(), wrapped.size(), inner) || inner.time != info.time ||
        inner.imprintAlgorithm != info.imprintAlgorithm || inner.digestSize != info.digestSize ||
        inner.digest - wrapped.data() - offset != info.digest - data)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1)
        CheckTime(data + 1, size - 1);
    else
        CheckTstInfo(data + 1, size - 1, true);
    return 0;
}
