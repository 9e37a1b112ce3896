// The contents of an RFC 3161 timestamp token, read from its DER bytes: the
// TSTInfo (which hash it stamps, and when) and its GeneralizedTime. The bytes come
// from a setup's signature, which anyone who burns a disc can shape; nothing here
// calls Windows, so the very same code is also built natively for the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tstinfo {

enum class Hash { Sha1, Sha256, Sha384, Sha512 };

struct TstInfo {
    Hash imprintAlgorithm = Hash::Sha1;  // of the message imprint
    const uint8_t* digest = nullptr;     // the imprint's hash, within the bytes read
    size_t digestSize = 0;
    const uint8_t* timeText = nullptr;  // the genTime's contents, within the bytes read
    size_t timeSize = 0;
    uint64_t time = 0;  // genTime, see FromGeneralizedTime
};

// Reads a TSTInfo (version, policy, messageImprint { algorithm, hash },
// serialNumber, genTime, ...), bare or still wrapped in its OCTET STRING, as
// some versions of crypt32 give it. False when the bytes are no such sequence,
// the imprint's algorithm is none of Hash, or genTime is not a valid time.
bool ReadTstInfo(const uint8_t* data, size_t size, TstInfo& info);

// The hash algorithm of an object identifier's DER contents; false for another.
bool HashOf(const uint8_t* oid, size_t size, Hash& hash);

// A GeneralizedTime's contents, exactly "YYYYMMDDHHMMSS", then optionally "."
// and one or more digits (the fraction, which is dropped), then "Z", as the time
// in 100 ns units since 1601-01-01 00:00 UTC (a FILETIME's value). False for any
// other text, and for a date or time of day that does not exist (year before
// 1601, month 13, 30 February, hour 24, second 60: what Windows' FILETIME
// conversion of a SYSTEMTIME refuses).
bool FromGeneralizedTime(const uint8_t* text, size_t size, uint64_t& time);

}  // namespace tstinfo
