// RebootSystem: the flags it asks for, the shutdown privilege around the request,
// and no request without the privilege. The request itself goes to a recording
// replacement (SetExitWindowsProc); nothing is restarted.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "child_process.h"
#include "system/PowerMgr.h"

namespace {

// Attributes of the shutdown privilege in this process's token; -1 when the token lacks it.
long ShutdownPrivilegeState() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return -2;
    LUID luid{};
    ::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &luid);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    long state = -1;
    if (::GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
        const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
            if (privileges->Privileges[i].Luid.LowPart == luid.LowPart &&
                privileges->Privileges[i].Luid.HighPart == luid.HighPart)
                state = static_cast<long>(privileges->Privileges[i].Attributes);
    }
    ::CloseHandle(token);
    return state;
}
bool ShutdownPrivilegeEnabled() {
    const long state = ShutdownPrivilegeState();
    return state >= 0 && (state & SE_PRIVILEGE_ENABLED);
}

struct Request {
    UINT flags;
    DWORD reason;
    bool privilegeEnabled;
};
std::vector<Request> g_requests;
BOOL g_answer = TRUE;

BOOL WINAPI RecordExitWindows(UINT flags, DWORD reason) {
    g_requests.push_back({flags, reason, ShutdownPrivilegeEnabled()});
    return g_answer;
}

class Reboot : public testing::Test {
protected:
    void SetUp() override {
        g_requests.clear();
        g_answer = TRUE;
        m_previous = SetExitWindowsProc(RecordExitWindows);
    }
    void TearDown() override { SetExitWindowsProc(m_previous); }
    ExitWindowsProc m_previous = nullptr;
};

TEST_F(Reboot, AsksForTheFlagsOfTheForceWithThePrivilegeEnabledOnlyDuringTheRequest) {
    ASSERT_GE(ShutdownPrivilegeState(), 0) << "the test token lacks the shutdown privilege";
    struct {
        int force;
        UINT flags;
    } const cases[] = {{0, EWX_REBOOT},
                       {1, EWX_REBOOT | EWX_FORCE},
                       {2, EWX_REBOOT | EWX_FORCEIFHUNG},
                       {-1, EWX_REBOOT | EWX_FORCEIFHUNG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.force);
        g_requests.clear();
        EXPECT_TRUE(RebootSystem(c.force, 0x80020003));
        ASSERT_EQ(1u, g_requests.size());
        EXPECT_EQ(c.flags, g_requests[0].flags);
        EXPECT_EQ(0x80020003u, g_requests[0].reason);
        EXPECT_TRUE(g_requests[0].privilegeEnabled);
        EXPECT_FALSE(ShutdownPrivilegeEnabled());
    }
}

TEST_F(Reboot, RefusedRequestGivesFalseAndStillDisablesThePrivilege) {
    g_answer = FALSE;
    EXPECT_FALSE(RebootSystem(0, 0));
    EXPECT_EQ(1u, g_requests.size());
    EXPECT_FALSE(ShutdownPrivilegeEnabled());
}

TEST(Privilege, UnknownPrivilegeCannotBeEnabled) {
    EXPECT_FALSE(EnablePrivilege(L"SeNoSuchPrivilege", nullptr));
    EXPECT_TRUE(EnableShutdownPrivilege());
    EXPECT_TRUE(ShutdownPrivilegeEnabled());
    DisableShutdownPrivilege();
    EXPECT_FALSE(ShutdownPrivilegeEnabled());
}

// A process whose token lacks the shutdown privilege altogether (a restricted
// token with the privilege deleted, as a process started without it has).
TEST(Privilege, WithoutTheShutdownPrivilegeNoRestartIsRequested) {
    HANDLE own = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_QUERY, &own));
    LUID_AND_ATTRIBUTES drop{};
    ::LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &drop.Luid);
    HANDLE restricted = nullptr;
    ASSERT_TRUE(::CreateRestrictedToken(own, 0, 0, nullptr, 1, &drop, 0, nullptr, &restricted));
    ::CloseHandle(own);
    EXPECT_EQ(0u, vwtest::RunChild("reboot-without-privilege", nullptr, restricted));
    ::CloseHandle(restricted);
}

}  // namespace

// Child scenarios (main.cpp hands "--child=<name>" here). Exit code 0 = as expected.
int ChildScenario(const char* name) {
    if (std::strcmp(name, "reboot-without-privilege") == 0) {
        if (ShutdownPrivilegeState() != -1) return 10;  // the token still holds it: scenario void
        SetExitWindowsProc(RecordExitWindows);
        const bool result = RebootSystem(0, 0);
        if (!g_requests.empty()) return 1;  // ExitWindowsEx was called
        return result ? 2 : 0;
    }
    return 99;
}
