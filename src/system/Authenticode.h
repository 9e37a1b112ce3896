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

#include <string>

namespace authenticode {

enum class Verdict {
    Trusted,
    Unavailable,       // Windows' signature functions could not be loaded
    BadSignature,      // unsigned, changed since it was signed, or refused by Windows
    UntrustedChain,    // the signer's chain is not trusted for code signing on this PC
    UnknownPublisher,  // the signer's organisation is none of kKnownPublishers
};

// The publishers whose setups the wizard starts, as the organisation (O=) of the
// signer's certificate reads, exactly.
constexpr const wchar_t* kKnownPublishers[] = {
    L"Kestova",    // the board maker: the support disc and its setups
    L"Vanticore",  // the hybrid-graphics driver's maker
};
bool IsKnownPublisher(const std::wstring& organisation);

// Verifies the program in the open `file` (`path` names the same file). The
// handle is read; the caller keeps it open for as long as the verdict must hold.
// `chainEnd` (when given) gets the name of the certificate at which the signer's
// chain ended: the name of its root (for a refused chain, one the PC does not trust).
Verdict Verify(HANDLE file, const std::wstring& path, std::wstring* chainEnd = nullptr);

// The time at which the chain of the message's first signer is judged: the time
// of its timestamp (an RFC 3161 or an Authenticode countersignature) when that
// countersignature is valid and its authority trusted for timestamps at that time.
// False when there is none: the present time counts.
bool TimestampTime(HCRYPTMSG message, FILETIME& time);

}  // namespace authenticode
