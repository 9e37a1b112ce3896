// Both download buttons open the support web address. The prefix's https
// handler is UrlRecorder.exe for the length of the test (see
// tests/simpc/disc/README.md), so no browser starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <objbase.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "child_process.h"
#include "imports.h"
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

// The desktop shell may be another user's Explorer (over-the-shoulder elevation):
// before the first call to it, COM's security for the process is set, and what the
// shell hands back may bring no unmarshaler of its own. Each scenario runs in a
// child of its own (the setting is once per process); the child's look-ups of
// ole32's functions are recorded.
TEST(SupportSite, TheDesktopShellIsCalledOnlyAfterTheProcessesComSecurityIsSet) {
    std::string out;
    EXPECT_EQ(0u, vwtest::RunChild("desktop-shell-com-security", &out)) << out;
    EXPECT_EQ(0u, vwtest::RunChild("desktop-shell-com-security-too-late", &out)) << out;
}

}  // namespace

namespace {

using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using CoInitializeSecurityFn = decltype(&::CoInitializeSecurity);
GetProcAddressFn g_getProcAddress = nullptr;
CoInitializeSecurityFn g_coInitializeSecurity = nullptr;
bool g_tooLate = false;
std::vector<std::string> g_calls;
DWORD g_capabilities = 0, g_impersonation = 0;
std::wstring g_callers;

HRESULT WINAPI RecordSecurity(PSECURITY_DESCRIPTOR sd, LONG services, SOLE_AUTHENTICATION_SERVICE* list, void* r1,
                              DWORD authentication, DWORD impersonation, void* authList, DWORD capabilities, void* r3) {
    g_calls.push_back("CoInitializeSecurity");
    g_capabilities = capabilities;
    g_impersonation = impersonation;
    wchar_t* text = nullptr;
    if (sd && ::ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                     &text, nullptr)) {
        g_callers = text;
        ::LocalFree(text);
    }
    if (g_tooLate) return RPC_E_TOO_LATE;
    return g_coInitializeSecurity(sd, services, list, r1, authentication, impersonation, authList, capabilities, r3);
}
// Nothing is opened: the shell's objects are not asked for.
HRESULT WINAPI RecordCreate(REFCLSID, IUnknown*, DWORD, REFIID, void** object) {
    g_calls.push_back("CoCreateInstance");
    *object = nullptr;
    return REGDB_E_CLASSNOTREG;
}
FARPROC WINAPI RecordingGetProcAddress(HMODULE module, LPCSTR name) {
    if (!IS_INTRESOURCE(name) && std::strcmp(name, "CoInitializeSecurity") == 0) {
        g_coInitializeSecurity = reinterpret_cast<CoInitializeSecurityFn>(g_getProcAddress(module, name));
        return reinterpret_cast<FARPROC>(&RecordSecurity);
    }
    if (!IS_INTRESOURCE(name) && std::strcmp(name, "CoCreateInstance") == 0)
        return reinterpret_cast<FARPROC>(&RecordCreate);
    return g_getProcAddress(module, name);
}

std::string Calls() {
    std::string all;
    for (const std::string& c : g_calls) all += c + " ";
    return all;
}

}  // namespace

// Child scenarios of this file (main.cpp hands them here); 0 when as expected, 99
// for a scenario of another file.
int DesktopShellScenario(const char* name) {
    const bool tooLate = std::strcmp(name, "desktop-shell-com-security-too-late") == 0;
    if (!tooLate && std::strcmp(name, "desktop-shell-com-security") != 0) return 99;
    g_tooLate = tooLate;
    g_getProcAddress = reinterpret_cast<GetProcAddressFn>(
        vwtest::ReplaceImport("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&RecordingGetProcAddress)));
    if (!g_getProcAddress) return 2;
    OpenAsDesktopUser(kSupportSiteUrl);
    OpenAsDesktopUser(kSupportSiteUrl);
    const std::string expected =
        tooLate ? "CoInitializeSecurity " : "CoInitializeSecurity CoCreateInstance CoCreateInstance ";
    if (Calls() != expected) {
        std::printf("calls: %s\n", Calls().c_str());
        return 3;
    }
    if (!(g_capabilities & EOAC_NO_CUSTOM_MARSHAL) || g_impersonation != RPC_C_IMP_LEVEL_IDENTIFY) {
        std::printf("capabilities 0x%lx, impersonation %lu\n", g_capabilities, g_impersonation);
        return 4;
    }
    if (g_callers != L"D:(A;;CCDC;;;PS)(A;;CCDC;;;SY)") {  // COM_RIGHTS_EXECUTE, _EXECUTE_LOCAL
        std::printf("callers %ls\n", g_callers.c_str());
        return 5;
    }
    return 0;
}
