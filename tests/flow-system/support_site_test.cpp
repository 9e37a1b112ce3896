// Both download buttons open the support web address. The prefix's https
// handler is UrlRecorder.exe for the length of the test (see
// tests/simpc/disc/README.md), so no browser starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/MainForm.h"
#include "child_process.h"
#include "system/DesktopShell.h"

namespace {

const wchar_t kHandlerKey[] = L"Software\\Classes\\https\\shell\\open\\command";

// Replaces the https open command of the prefix and puts the old one back.
class HttpsRecorder {
public:
    explicit HttpsRecorder(const std::wstring& log) {
        wchar_t old[1024] = {};
        DWORD size = sizeof(old);
        m_hadOld = ::RegGetValueW(HKEY_LOCAL_MACHINE, kHandlerKey, nullptr, RRF_RT_REG_SZ, nullptr, old, &size) ==
                   ERROR_SUCCESS;
        m_old = old;
        wchar_t recorder[MAX_PATH] = {};
        ::GetFullPathNameW((vwtest::OwnFolder() + L"..\\simpc\\disc\\UrlRecorder.exe").c_str(), MAX_PATH, recorder,
                           nullptr);
        Set(L"\"" + std::wstring(recorder) + L"\" \"" + log + L"\" \"%1\"");
    }
    ~HttpsRecorder() {
        if (m_hadOld)
            Set(m_old);
        else
            ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kHandlerKey, nullptr);
    }
    HttpsRecorder(const HttpsRecorder&) = delete;
    HttpsRecorder& operator=(const HttpsRecorder&) = delete;

private:
    static void Set(const std::wstring& command) {
        ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kHandlerKey, nullptr, REG_SZ, command.c_str(),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    bool m_hadOld = false;
    std::wstring m_old;
};

// The wizard runs as administrator: the browser is started by the desktop
// shell (the user's Explorer), never by the wizard itself.
TEST(SupportSite, BothDownloadButtonsOpenTheSupportAddressThroughTheDesktopShell) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"vw-url-opens.log";
    ::DeleteFileW(log.c_str());
    ::DeleteFileW((log + L".parents").c_str());
    {
        HttpsRecorder recorder(log);
        frm_Main->labStep3_1_statusClick();
        EXPECT_EQ(1u, vwtest::WaitForLines(log, 1, 10000).size());
        frm_Main->labStep4_1_statusClick();
        const auto lines = vwtest::WaitForLines(log, 2, 10000);
        ASSERT_EQ(2u, lines.size());
        EXPECT_EQ(std::wstring(kSupportSiteUrl), lines[0]);
        EXPECT_EQ(std::wstring(kSupportSiteUrl), lines[1]);
    }
    const auto parents = vwtest::WaitForLines(log + L".parents", 2, 5000);
    ASSERT_EQ(2u, parents.size());
    const std::wstring wizard = std::to_wstring(::GetCurrentProcessId());
    for (const std::wstring& parent : parents) EXPECT_NE(wizard, parent) << "the wizard started the browser itself";
    ::DeleteFileW(log.c_str());
    ::DeleteFileW((log + L".parents").c_str());
}

}  // namespace
