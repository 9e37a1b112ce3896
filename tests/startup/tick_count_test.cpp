// The 64-bit tick count of programs that load on Windows XP: where Windows has only
// the 32-bit count, its wraps are counted, and a count read by one thread before
// another thread's newer one never moves the widened count on.
#include <gtest/gtest.h>
#include <windows.h>

#include "Utility/compat/GetTickCount64.h"

namespace {

TEST(TickCount, WidenedAcrossTheWrapAndNeverMovedOnByAnOlderReading) {
    const struct {
        DWORD now;
        ULONGLONG widened;
    } calls[] = {
        {0x90000000u, 0x90000000ull},                                  // first call, 28 days after start
        {0x90000010u, 0x90000010ull},  {0x9000000Fu, 0x9000000Full},   // read before the one above
        {0xFFFFFFF0u, 0xFFFFFFF0ull},  {0x00000005u, 0x100000005ull},  // wrapped
        {0xFFFFFFF8u, 0xFFFFFFF8ull},                                  // read before the wrap
        {0x00000010u, 0x100000010ull},
    };
    ULONGLONG state = 0;
    for (const auto& call : calls) {
        SCOPED_TRACE(::testing::Message() << std::hex << call.now);
        EXPECT_EQ(call.widened, util::WidenTickCount(call.now, &state));
    }
}

}  // namespace
