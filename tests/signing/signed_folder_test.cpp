// The signed program folders (make sign's signing, here with the test authority and
// its time-stamping authority, into <build>\test-signed) as the wizard's own proof sees them: every file of
// both folders is the known publisher's, through a chain the test prefix trusts,
// with a timestamp the proof takes as the time of the signature.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "Utility/Handles.h"
#include "system/Authenticode.h"
#include "system/ProvenSetup.h"

namespace {

// <build>: the test program runs from <build>\tests.
std::wstring BuildFolder() {
    wchar_t self[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    for (int i = 0; i < 2; ++i) path.erase(path.find_last_of(L'\\'));
    return path;
}

std::vector<std::wstring> FilesOf(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    tarn::unique_hfind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (::FindNextFileW(find.get(), &found));
    return names;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The time the proof judges the signer's chain at, when the file's signature has a
// valid timestamp of a trusted authority.
bool SignatureTime(const std::wstring& file, FILETIME& time) {
    HCRYPTMSG msg = nullptr;
    HCERTSTORE store = nullptr;
    DWORD encoding = 0, content = 0, format = 0;
    if (!::CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                            CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &store, &msg, nullptr))
        return false;
    const bool stamped = authenticode::TimestampTime(msg, time);
    ::CryptMsgClose(msg);
    ::CertCloseStore(store, 0);
    return stamped;
}

ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

TEST(SignedFolders, EveryFileIsProvenAsTheKnownPublishersWithItsTimestamp) {
    const std::wstring build = BuildFolder();
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    for (const wchar_t* folder : {L"bin", L"bin-x86"}) {
        const std::wstring signedFolder = build + L"\\test-signed\\" + folder;
        const std::vector<std::wstring> files = FilesOf(signedFolder);
        EXPECT_EQ(FilesOf(build + L"\\" + folder).size(), files.size()) << Narrow(signedFolder);
        ASSERT_GE(files.size(), 4u) << Narrow(signedFolder);
        for (const std::wstring& name : files) {
            const std::wstring path = signedFolder + L"\\" + name;
            SCOPED_TRACE(Narrow(path));
            const install::ProvenSetup proof = install::ProvenSetup::Prove(path);
            EXPECT_EQ(static_cast<int>(install::ProvenSetup::Verdict::Proven), static_cast<int>(proof.Result()));
            EXPECT_EQ(L"VanticSim Test Root", proof.ChainEnd());
            // Timestamped when it was signed: the signing ran just before this test.
            FILETIME stamp{};
            EXPECT_TRUE(SignatureTime(path, stamp));
            const ULONGLONG day = 24ull * 3600 * 10000000;
            EXPECT_LT(Ticks(stamp), Ticks(now) + day);
            EXPECT_GT(Ticks(stamp) + day, Ticks(now));
        }
    }
}

}  // namespace
