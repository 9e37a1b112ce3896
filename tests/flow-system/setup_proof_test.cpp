// The proof a support-disc setup must pass before it runs with the wizard's
// administrator rights: the stand-in setups signed by the test certificate
// authority that the test prefix trusts, on a Wine-mapped CD-ROM drive.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>
#include <winioctl.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "disc_fixture.h"
#include "Utility/Handles.h"
#include "files.h"
#include "imports.h"
#include "system/Authenticode.h"
#include "system/ProvenSetup.h"

namespace {

using simdisc::Disc;
using simdisc::SetupVariant;
using Verdict = install::ProvenSetup::Verdict;

// Changes one letter of the DOS stub's text: still a program that runs, but no
// longer the bytes that were signed.
void ChangeOneByte(const std::wstring& file) {
    std::string bytes = vwtest::ReadBytes(file);
    const size_t at = bytes.find("This program");
    ASSERT_NE(std::string::npos, at);
    bytes[at] = 't';
    vwtest::WriteBytes(file, bytes);
}

TEST(SetupProof, OnlyAnUnchangedSetupOfAKnownPublisherThroughATrustedChainIsProven) {
    Disc disc(true, false, 1);
    const struct {
        const char* name;
        const wchar_t* variant;
        bool changeAByte;
        Verdict expected;
        const wchar_t* chainEnd;  // where the signer's chain ends, for the unattended log; null: not looked at
    } cases[] = {
        {"signed by Kestova", L"signed", false, Verdict::Proven, L"VanticSim Test Root"},
        {"signed by Vanticore", L"vanticore", false, Verdict::Proven},
        {"signed by Kestova, timestamped", L"timestamped", false, Verdict::Proven},
        {"unsigned", L"unsigned", false, Verdict::BadSignature},
        {"signed, then one byte changed", L"signed", true, Verdict::BadSignature},
        {"signed through a root the PC does not trust", L"untrusted-root", false, Verdict::UntrustedChain,
         L"VanticSim Untrusted Root"},
        {"signed by a publisher not in the table", L"other-publisher", false, Verdict::UnknownPublisher},
        {"signed with a certificate not meant for code", L"server-auth", false, Verdict::UntrustedChain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(disc.PutVgaSetup(SetupVariant(c.variant)));
        if (c.changeAByte) ChangeOneByte(disc.Folder() + L"\\Drivers\\VGA\\KestovaSetup.exe");
        const install::ProvenSetup setup = install::ProvenSetup::Prove(disc.VgaSetup());
        EXPECT_EQ(static_cast<int>(c.expected), static_cast<int>(setup.Result()));
        EXPECT_EQ(c.expected == Verdict::Proven, static_cast<bool>(setup));
        if (c.chainEnd) EXPECT_EQ(c.chainEnd, setup.ChainEnd());
    }
    EXPECT_EQ(static_cast<int>(Verdict::Missing),
              static_cast<int>(install::ProvenSetup::Prove(disc.Root() + L"Drivers\\none.exe").Result()));
}

// Windows answers for a mounted disc image that its bus is a file; Wine's drives
// say nothing of the kind.
using DeviceIoControlFn = decltype(&::DeviceIoControl);
DeviceIoControlFn g_deviceIoControl = nullptr;
BOOL WINAPI ReportFileBacked(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD got,
                             LPOVERLAPPED overlapped) {
    if (code != IOCTL_STORAGE_QUERY_PROPERTY || outSize < sizeof(STORAGE_DEVICE_DESCRIPTOR))
        return g_deviceIoControl(device, code, in, inSize, out, outSize, got, overlapped);
    auto* descriptor = static_cast<STORAGE_DEVICE_DESCRIPTOR*>(out);
    *descriptor = STORAGE_DEVICE_DESCRIPTOR{};
    descriptor->Version = descriptor->Size = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    descriptor->DeviceType = 5;  // CD-ROM
    descriptor->BusType = BusTypeFileBackedVirtual;
    *got = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    return TRUE;
}

TEST(SetupProof, ASignedSetupOnAMountedDiscImageIsRefused) {
    Disc disc(true, false, 1);
    vwtest::ScopedImport fileBacked("kernel32.dll", "DeviceIoControl", reinterpret_cast<void*>(&ReportFileBacked));
    ASSERT_TRUE(fileBacked.Replaced());
    g_deviceIoControl = fileBacked.Previous<DeviceIoControlFn>();
    const install::ProvenSetup setup = install::ProvenSetup::Prove(disc.VgaSetup());
    EXPECT_EQ(static_cast<int>(Verdict::MountedImage), static_cast<int>(setup.Result()));
    EXPECT_FALSE(setup);
}

// The time the signer's chain is judged at. Wine's chain engine judges every
// chain at the present time, so a setup whose certificate expired after it was
// timestamped cannot be shown passing here; what can be shown is the time chosen.
HCRYPTMSG SignatureOf(const std::wstring& file, HCERTSTORE* store) {
    HCRYPTMSG msg = nullptr;
    DWORD encoding = 0, content = 0, format = 0;
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, store, &msg, nullptr))
        return nullptr;
    return msg;
}

TEST(SetupProof, TheChainIsJudgedAtTheTimeOfAValidTimestampElseNow) {
    for (const wchar_t* variant : {L"timestamped", L"signed"}) {
        const bool stamped = std::wstring(variant) == L"timestamped";
        SCOPED_TRACE(stamped ? "timestamped on 2020-01-01" : "no timestamp");
        HCERTSTORE store = nullptr;
        HCRYPTMSG msg = SignatureOf(SetupVariant(variant), &store);
        ASSERT_NE(nullptr, msg);
        FILETIME time{};
        EXPECT_EQ(stamped, authenticode::TimestampTime(msg, time));
        if (stamped) {
            SYSTEMTIME st{};
            ASSERT_TRUE(::FileTimeToSystemTime(&time, &st));
            EXPECT_EQ(2020, st.wYear);
            EXPECT_EQ(1, st.wMonth);
            EXPECT_EQ(1, st.wDay);
            EXPECT_EQ(0, st.wHour + st.wMinute + st.wSecond);
        }
        ::CryptMsgClose(msg);
        ::CertCloseStore(store, 0);
    }
}

// The SHA-256 of the public key of the file's signer, as 64 hexadecimal digits,
// worked out here by Windows' own hash of a public key.
std::string SignerKeySha256(const std::wstring& file) {
    HCERTSTORE store = nullptr;
    HCRYPTMSG msg = SignatureOf(file, &store);
    if (!msg) return {};
    std::string text;
    DWORD size = 0;
    ::CryptMsgGetParam(msg, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size);
    std::string info(size, '\0');
    if (size && ::CryptMsgGetParam(msg, CMSG_SIGNER_CERT_INFO_PARAM, 0, &info[0], &size)) {
        PCCERT_CONTEXT cert = ::CertGetSubjectCertificateFromStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                                   reinterpret_cast<CERT_INFO*>(&info[0]));
        BYTE hash[32] = {};
        DWORD length = sizeof(hash);
        if (cert &&
            ::CryptHashPublicKeyInfo(0, CALG_SHA_256, 0, X509_ASN_ENCODING, &cert->pCertInfo->SubjectPublicKeyInfo,
                                     hash, &length) &&
            length == 32)
            for (BYTE b : hash) {
                char pair[3];
                std::snprintf(pair, sizeof(pair), "%02X", b);
                text += pair;
            }
        if (cert) ::CertFreeCertificateContext(cert);
    }
    ::CryptMsgClose(msg);
    ::CertCloseStore(store, 0);
    return text;
}

// A release pins its makers' keys in the publisher table: a setup of the right
// organisation through a trusted chain is then proven only when signed with a
// pinned key. An organisation without keys is known by its name, as the simulated
// disc's publishers are in the program's own table.
TEST(SetupProof, APinnedPublisherIsKnownOnlyByItsKey) {
    const std::wstring file = SetupVariant(L"signed");  // signed by the test authority's Kestova certificate
    const std::string right = SignerKeySha256(file);
    ASSERT_EQ(64u, right.size());
    std::string lower = right;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string other(64, 'A');
    using authenticode::Publisher;
    const struct {
        const char* name;
        std::vector<Publisher> table;
        authenticode::Verdict expected;
    } cases[] = {
        {"pinned to another key",
         {{L"Kestova", other.c_str()}, {L"Vanticore", nullptr}},
         authenticode::Verdict::UnknownPublisher},
        {"pinned to its key", {{L"Kestova", right.c_str()}}, authenticode::Verdict::Trusted},
        {"pinned to its key, in small letters", {{L"Kestova", lower.c_str()}}, authenticode::Verdict::Trusted},
        {"pinned to two keys across a renewal",
         {{L"Kestova", other.c_str()}, {L"Kestova", right.c_str()}},
         authenticode::Verdict::Trusted},
        {"its key pinned to another organisation",
         {{L"Vanticore", right.c_str()}, {L"Kestova", other.c_str()}},
         authenticode::Verdict::UnknownPublisher},
        {"not pinned", {{L"Kestova", nullptr}}, authenticode::Verdict::Trusted},
    };
    tarn::unique_hfile held(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(static_cast<int>(c.expected),
                  static_cast<int>(authenticode::Verify(held.get(), file, c.table.data(), c.table.size())));
    }
}

}  // namespace
