// The stack protector of everything built here: a function that writes past its
// buffer ends the process with STATUS_STACK_BUFFER_OVERRUN before it returns, and
// the guard differs from start to start.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "child_process.h"

namespace {

std::wstring Smash() { return vwtest::OwnFolder() + L"stack_smash.exe"; }

TEST(StackGuard, AnOverrunEndsTheProcessAtOnceAndTheGuardIsNewAtEachStart) {
    {
        vwtest::Child child;
        ASSERT_TRUE(child.Start(vwtest::Quoted(Smash()) + L" fits", {L"", {}, true}));
        ASSERT_TRUE(child.Finish(20000));
        EXPECT_EQ(0u, child.ExitCode()) << "the control: a text that fits";
    }
    {
        vwtest::Child child;
        ASSERT_TRUE(child.Start(vwtest::Quoted(Smash()) + L" " + std::wstring(200, L'A'), {L"", {}, true}));
        ASSERT_TRUE(child.Finish(20000));
        EXPECT_EQ(static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN), child.ExitCode());
        EXPECT_EQ("", child.Out()) << "the overrun buffer was used";
    }
    std::string guards[2];
    for (std::string& guard : guards) {
        vwtest::Child child;
        ASSERT_TRUE(child.Start(vwtest::Quoted(Smash()) + L" guard", {L"", {}, true}));
        ASSERT_TRUE(child.Finish(20000));
        guard = child.Out();
        guard.erase(guard.find_last_not_of("\r\n") + 1);
        EXPECT_NE("2b992ddfa232", guard) << "the guard was never set";
    }
    EXPECT_NE(guards[0], guards[1]);
}

}  // namespace
