// The wait follows the setup's process tree by snapshots, and never takes a
// stranger for a child. Windows hands a process id on once nobody holds the
// process; a snapshot then still names the old owner's id as the parent of its
// children. Wine hands ids on only after hundreds of others, so this program
// replaces its own import of the snapshot walk to name a stranger's parent as
// the setup (or a process of its tree) - the reuse as a snapshot shows it.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

#include "child_process.h"
#include "disc_fixture.h"
#include "imports.h"
#include "process_times.h"
#include "system/Installation.h"

namespace {

using simdisc::Disc;

// The wait's clock, 10 times as fast as the real one: its bound passes in a
// minute, and a setup that sleeps for 3 s does not look idle yet.
ULONGLONG g_from = 0;
ULONGLONG WINAPI FastTicks() { return g_from + (::GetTickCount64() - g_from) * 10; }

// The snapshot names `g_parent` as the parent of the process `g_stranger`.
DWORD g_stranger = 0, g_parent = 0;
decltype(&::Process32FirstW) g_first = nullptr;
decltype(&::Process32NextW) g_next = nullptr;
void Rename(PROCESSENTRY32W* e) {
    if (g_stranger && e->th32ProcessID == g_stranger) e->th32ParentProcessID = g_parent;
}
BOOL WINAPI First(HANDLE snapshot, PROCESSENTRY32W* e) {
    const BOOL ok = g_first(snapshot, e);
    if (ok) Rename(e);
    return ok;
}
BOOL WINAPI Next(HANDLE snapshot, PROCESSENTRY32W* e) {
    const BOOL ok = g_next(snapshot, e);
    if (ok) Rename(e);
    return ok;
}

TEST(ProcessTree, AProcessIdHandedOnIsNeverTakenForAChild) {
    vwtest::ScopedImport first("kernel32.dll", "Process32FirstW", reinterpret_cast<void*>(&First));
    vwtest::ScopedImport next("kernel32.dll", "Process32NextW", reinterpret_cast<void*>(&Next));
    // The stranger keeps using processor time, so it never looks idle.
    vwtest::ScopedImport times("kernel32.dll", "GetProcessTimes",
                               reinterpret_cast<void*>(&vwtest::ProcessTimesAsWindows));
    ASSERT_TRUE(first.Replaced() && next.Replaced() && times.Replaced());
    vwtest::g_wineProcessTimes = times.Previous<decltype(&::GetProcessTimes)>();
    g_first = first.Previous<decltype(&::Process32FirstW)>();
    g_next = next.Previous<decltype(&::Process32NextW)>();
    const struct {
        const char* name;
        bool launcher;  // the setup ends at once; the installation goes on in its child for 3 s
    } cases[] = {
        // A process older than the setup, whose parent had the setup's id before it.
        {"a stranger that is older than the setup", false},
        // A process started after the launcher ended, by a process that got its id.
        {"a stranger that is younger than the ended launcher", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Disc disc(true, false, c.launcher ? 3 : 1);
        if (c.launcher) disc.Set(L"VgaLauncher", 1);
        disc.Set(L"DriverHelper", 2);  // the stranger keeps using processor time: never idle
        const std::wstring helper =
            L"\"" + vwtest::OwnFolder() + L"..\\simpc\\disc\\KestovaSetup.exe\" --helper=Driver";
        vwtest::Child stranger;
        if (!c.launcher) {
            ASSERT_TRUE(stranger.Start(helper));
        }

        install::Installation setup;
        ASSERT_TRUE(setup.Create(install::ProvenSetup::Prove(disc.Root() + L"Drivers\\VGA\\KestovaSetup.exe"), L"-s",
                                 disc.Root()));
        ASSERT_TRUE(setup.Resume());
        g_parent = ::GetProcessId(setup.Process());
        g_stranger = c.launcher ? 0 : stranger.Pid();
        g_from = ::GetTickCount64();
        const DWORD started = ::GetTickCount();
        install::Wait wait(setup, FastTicks);
        while (!wait.Done() && ::GetTickCount() - started < 40000) {
            if (c.launcher && !g_stranger && ::WaitForSingleObject(setup.Process(), 0) == WAIT_OBJECT_0) {
                ASSERT_TRUE(stranger.Start(helper));
                g_stranger = stranger.Pid();
            }
            const HANDLE h = wait.Handle();
            DWORD result = WAIT_TIMEOUT;
            if (h)
                result = ::WaitForSingleObject(h, wait.Timeout());
            else
                ::Sleep(wait.Timeout());
            wait.Advance(result);
        }
        const DWORD waited = ::GetTickCount() - started;
        g_stranger = 0;

        EXPECT_FALSE(stranger.WaitExit(0)) << "the stranger was ended";
        const auto events = disc.Events();
        EXPECT_TRUE(std::find(events.begin(), events.end(), L"end\tVGA") != events.end())
            << "the wait ended before the installation";
        // The installation takes 1 or 3 s; the stranger, taken for a child, would
        // have kept the wait to its bound (60 s on this clock; given up at 40).
        EXPECT_LT(waited, c.launcher ? 8000u : 6000u) << "the stranger was taken for a child";
        stranger.Finish(0);
    }
}

}  // namespace
