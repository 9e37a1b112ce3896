#include "system/TimestampInfo.h"

#include <cstring>

namespace tstinfo {

namespace {

// A minimal reader of DER: one element after the other, each within what is left.
struct Der {
    const uint8_t* p;
    const uint8_t* end;
    // The next element: its tag and contents; false at the end or on a fault.
    bool Next(uint8_t& tag, Der& contents) {
        if (end - p < 2) return false;
        tag = *p++;
        size_t length = *p++;
        if (length & 0x80) {
            const size_t n = length & 0x7F;
            if (n == 0 || n > 4 || static_cast<size_t>(end - p) < n) return false;
            length = 0;
            for (size_t i = 0; i < n; ++i) length = length << 8 | *p++;  // at most 32 bits
        }
        if (static_cast<size_t>(end - p) < length) return false;
        contents = Der{p, p + length};
        p += length;
        return true;
    }
    bool Expect(uint8_t tag, Der& contents) {
        uint8_t got = 0;
        return Next(got, contents) && got == tag;
    }
    size_t Size() const { return static_cast<size_t>(end - p); }
};

bool IsLeap(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysIn(unsigned month, unsigned year) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1601-01-01 to the first of January of `year` (1601 or later): 1601
// begins a cycle of 400 years.
uint64_t DaysBeforeYear(unsigned year) {
    const uint64_t y = year - 1601;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

}  // namespace

bool HashOf(const uint8_t* oid, size_t size, Hash& hash) {
    static const struct {
        uint8_t der[9];
        size_t size;
        Hash hash;
    } known[] = {
        {{0x2B, 0x0E, 0x03, 0x02, 0x1A}, 5, Hash::Sha1},
        {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, 9, Hash::Sha256},
        {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}, 9, Hash::Sha384},
        {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03}, 9, Hash::Sha512},
    };
    for (const auto& k : known)
        if (size == k.size && memcmp(oid, k.der, k.size) == 0) {
            hash = k.hash;
            return true;
        }
    return false;
}

bool FromGeneralizedTime(const uint8_t* text, size_t size, uint64_t& time) {
    if (size < 15) return false;
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    unsigned v[6] = {};
    const size_t widths[6] = {4, 2, 2, 2, 2, 2};
    size_t at = 0;
    for (int i = 0; i < 6; ++i)
        for (size_t k = 0; k < widths[i]; ++k, ++at) {
            if (!digit(text[at])) return false;
            v[i] = v[i] * 10 + (text[at] - '0');
        }
    if (text[at] == '.') {
        const size_t first = ++at;
        while (at < size && digit(text[at])) ++at;
        if (at == first) return false;
    }
    if (at + 1 != size || text[at] != 'Z') return false;

    const unsigned year = v[0], month = v[1], day = v[2], hour = v[3], minute = v[4], second = v[5];
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysIn(month, year) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    static const unsigned before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const uint64_t days = DaysBeforeYear(year) + before[month - 1] + (month > 2 && IsLeap(year) ? 1 : 0) + (day - 1);
    const uint64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    time = seconds * 10000000;
    return true;
}

bool ReadTstInfo(const uint8_t* data, size_t size, TstInfo& info) {
    if (size == 0) return false;
    Der all{data, data + size}, tst{}, item{}, imprint{}, algorithm{}, oid{}, digest{}, when{};
    if (data[0] == 0x04) {
        Der unwrapped{};
        if (!all.Expect(0x04, unwrapped)) return false;
        all = unwrapped;
    }
    if (!all.Expect(0x30, tst) || !tst.Expect(0x02, item) || !tst.Expect(0x06, item) || !tst.Expect(0x30, imprint) ||
        !imprint.Expect(0x30, algorithm) || !algorithm.Expect(0x06, oid) || !imprint.Expect(0x04, digest) ||
        !tst.Expect(0x02, item) || !tst.Expect(0x18, when))
        return false;
    Hash hash = Hash::Sha1;
    uint64_t time = 0;
    if (!HashOf(oid.p, oid.Size(), hash) || !FromGeneralizedTime(when.p, when.Size(), time)) return false;
    info.imprintAlgorithm = hash;
    info.digest = digest.p;
    info.digestSize = digest.Size();
    info.timeText = when.p;
    info.timeSize = when.Size();
    info.time = time;
    return true;
}

}  // namespace tstinfo
