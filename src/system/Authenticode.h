// Whether a signed program comes unchanged from a publisher this program knows,
// through a chain of certificates that this PC trusts for signing code.
//
// Windows' own verification (WinVerifyTrust) proves the file unchanged since it
// was signed. The signer's chain is then built and judged here once more, with
// the machine's trust only (a root that one user added for himself does not
// count), for code signing, under the Authenticode policy, at the time of the
// signature's timestamp: a setup signed years ago with a certificate that has
// expired since is valid through its timestamp. Revocation is read from the
// cache only; a PC being set up has no network yet.
//
// crypt32.dll and wintrust.dll are loaded from the system folder on the first
// check, not at start.
#pragma once
#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <string>

namespace authenticode {

enum class Verdict {
    Trusted,
    Unavailable,       // Windows' signature functions could not be loaded
    BadSignature,      // unsigned, changed since it was signed, or refused by Windows
    UntrustedChain,    // the signer's chain is not trusted for code signing on this PC
    UnknownPublisher,  // the signer is none of kKnownPublishers (its organisation, or its pinned key)
};

// A publisher whose setups the wizard starts: the organisation (O=) of the signer's
// certificate, exactly, and the signer's public key where it is pinned, as the
// SHA-256 of the certificate's SubjectPublicKeyInfo (its DER bytes) in 64 hexadecimal
// digits. The key, not the certificate: a maker's code-signing certificate is
// renewed every year or three, mostly on the same key (which the maker keeps in a
// hardware module), and a support disc pressed before a renewal must still pass;
// whoever signs with that key is the maker, whatever certificate a trusted
// authority gave them for it. An organisation that has any entry with a key is
// known only by the keys of its entries; one without keys is known by its name.
struct Publisher {
    const wchar_t* organisation;
    const char* keySha256;  // null: any key of a chain this PC trusts
};

// The one table. A release pins the keys of its makers' signing certificates here.
constexpr Publisher kKnownPublishers[] = {
    {L"Kestova", nullptr},    // the board maker: the support disc and its setups
    {L"Vanticore", nullptr},  // the hybrid-graphics driver's maker
};

// True when a key is written as the table wants it: 64 hexadecimal digits.
constexpr bool IsKeyText(const char* key) {
    int n = 0;
    for (; key[n]; ++n) {
        const char c = key[n];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return n == 64;
}
constexpr bool AreKeysWritten(const Publisher* table, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].keySha256 && !IsKeyText(table[i].keySha256)) return false;
    return true;
}
static_assert(AreKeysWritten(kKnownPublishers, sizeof(kKnownPublishers) / sizeof(kKnownPublishers[0])),
              "a pinned key is the SHA-256 of the public key in 64 hexadecimal digits");

// Whether a signer of `organisation` whose public key has the SHA-256 `keySha256`
// (32 bytes) is one of the `count` publishers of `table`.
bool IsKnownPublisher(const std::wstring& organisation, const BYTE* keySha256, const Publisher* table, size_t count);

// Verifies the program in the open `file` (`path` names the same file) against
// the publishers of kKnownPublishers, or of `table`. The handle is read; the
// caller keeps it open for as long as the verdict must hold. `chainEnd` (when
// given) gets the name of the certificate at which the signer's chain ended: the
// name of its root (for a refused chain, one the PC does not trust).
Verdict Verify(HANDLE file, const std::wstring& path, std::wstring* chainEnd = nullptr);
Verdict Verify(HANDLE file, const std::wstring& path, const Publisher* table, size_t count,
               std::wstring* chainEnd = nullptr);

// The time at which the chain of the message's first signer is judged: the time
// of its timestamp (an RFC 3161 or an Authenticode countersignature) when that
// countersignature is valid and its authority trusted for timestamps at that time.
// False when there is none: the present time counts.
bool TimestampTime(HCRYPTMSG message, FILETIME& time);

}  // namespace authenticode
