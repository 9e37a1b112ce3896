// The unattended run's setups and faults: each setup's TEMP, a setup that never
// ends, nothing opened or written between the proof and the start, and the
// run's own faults reported to its log instead of a box.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "Utility/Assert.h"
#include "app/QuietRun.h"
#include "access_lists.h"
#include "disc_fixture.h"
#include "fast_clock.h"
#include "files.h"
#include "imports.h"
#include "pending_renames.h"
#include "sim_pc.h"

namespace {

using simdisc::Disc;
using simdisc::LaunchWatch;
using simpc::ProfilePc;

const simpc::Further kIgpu{true, false, false};
const simpc::Further kIgpuOnBoard{true, true, false};

std::wstring WindowsTemp() {
    wchar_t windows[MAX_PATH] = {};
    ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Temp\\";
}

// The setups' folders in the Windows folder's Temp now.
std::vector<std::wstring> SetupTemps() {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW fd;
    HANDLE find = ::FindFirstFileW((WindowsTemp() + L"VW-*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return found;
    do found.push_back(WindowsTemp() + fd.cFileName);
    while (::FindNextFileW(find, &fd));
    ::FindClose(find);
    return found;
}

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& text) {
    for (const std::wstring& line : lines)
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

TEST(QuietSetups, LaunchersUnpackIntoAFolderOnlyAdministratorsMayChangeThatIsGoneAfterwards) {
    ProfilePc pc("default", kIgpu);
    ASSERT_TRUE(pc.Imported());
    Disc disc(true, true, 1);
    disc.Set(L"VgaLauncher", 1);
    disc.Set(L"DriverLauncher", 1);
    vwtest::AdministratorsFolder folder(L"quiet-log");  // a folder the log may be written in
    ASSERT_TRUE(folder.Made());
    quiet::Options options;
    options.logPath = folder / L"run.log";
    LaunchWatch watch(disc);
    EXPECT_EQ(quiet::kRestartNeeded, quiet::Run(options));

    const auto launches = watch.Launches();
    ASSERT_EQ(2u, launches.size());
    for (const LaunchWatch::Seen& seen : launches) {
        SCOPED_TRACE(vwtest::Narrow(seen.which));
        EXPECT_EQ(0, _wcsnicmp(seen.temp.c_str(), (WindowsTemp() + L"VW-").c_str(), WindowsTemp().size() + 3))
            << vwtest::Narrow(seen.temp);
        EXPECT_EQ(seen.temp, seen.tmp);
        EXPECT_TRUE(seen.onlyAdministrators) << "a user could have made or changed what the launcher unpacked into";
        EXPECT_FALSE(vwtest::Exists(seen.temp)) << "the folder was left behind";
    }
}

bool Running(DWORD pid) {
    tarn::unique_handle p(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    return p && ::WaitForSingleObject(p.get(), 0) == WAIT_TIMEOUT;
}

TEST(QuietSetups, ASetupThatNeverEndsEndsTheRunWith1603AtItsBound) {
    vwtest::KeepPendingRenames keep;  // its TEMP is left for the next start
    const std::vector<std::wstring> tempsBefore = SetupTemps();
    ProfilePc pc("default", kIgpu);
    ASSERT_TRUE(pc.Imported());
    Disc disc(true, true, 0);
    disc.Set(L"VgaHangs", 1);                           // waits for an answer that no one in session 0 can give
    vwtest::AdministratorsFolder folder(L"quiet-log");  // a folder the log may be written in
    ASSERT_TRUE(folder.Made());
    quiet::Options options;
    options.logPath = folder / L"run.log";
    // Should the wait have no bound, the setup is ended after 40 s, so that the test ends.
    std::atomic<bool> over{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 400 && !over; ++i) ::Sleep(100);
        if (!over) disc.EndHelpers();
    });
    int code = 0;
    DWORD waited = 0;
    {
        vwtest::FastClock fast(1000);  // a quarter of an hour in 0.9 s
        const DWORD started = ::GetTickCount();
        code = quiet::Run(options);
        waited = ::GetTickCount() - started;
    }
    over = true;
    watchdog.join();

    EXPECT_EQ(quiet::kFailed, code);
    EXPECT_LT(waited, 30000u) << "the run waited for the setup until it was ended";
    const auto log = vwtest::ReadLines(options.logPath);
    EXPECT_TRUE(Contains(log, L"Step 3: the setup has not ended after 15 minutes"))
        << "no log line for the bound:\n"
        << [&] {
               std::string lines;
               for (const std::wstring& line : log) lines += vwtest::Narrow(line) + "\n";
               return lines;
           }();
    EXPECT_TRUE(disc.Starts(L"Driver").empty()) << "step 4 began";
    const auto hung = disc.Helpers(L"hang");
    ASSERT_EQ(1u, hung.size());
    EXPECT_TRUE(Running(hung[0])) << "the setup was not left running";
    disc.EndHelpers();
    for (const std::wstring& temp : SetupTemps()) {
        bool old = false;
        for (const std::wstring& before : tempsBefore) old = old || before == temp;
        if (!old) vwtest::RemoveTree(temp);
    }
}

// ---------------------------------------------------------------- between the proof and the start

// What the run opened and wrote, in order, with the proof's open of the setup and the start.
std::vector<std::wstring> g_calls;
std::wstring g_proven;
decltype(&::CreateFileW) g_createFile = nullptr;
decltype(&::WriteFile) g_writeFile = nullptr;
decltype(&::CreateProcessW) g_createProcess = nullptr;
HANDLE WINAPI NoteOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                       DWORD flags, HANDLE templ) {
    g_calls.push_back(path && vwtest::SamePath(path, g_proven) ? L"proof" : L"open " + std::wstring(path));
    return g_createFile(path, access, share, sa, disposition, flags, templ);
}
BOOL WINAPI NoteWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    g_calls.push_back(L"write");
    return g_writeFile(file, data, size, written, overlapped);
}
BOOL WINAPI NoteStart(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta, BOOL inherit,
                      DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
    g_calls.push_back(L"start");
    return g_createProcess(app, cmd, pa, ta, inherit, flags, env, dir, si, pi);
}

TEST(QuietSetups, NothingIsOpenedOrWrittenBetweenTheProofAndTheStart) {
    ProfilePc pc("default", kIgpuOnBoard);
    ASSERT_TRUE(pc.Imported());
    Disc disc(false, true, 0);
    vwtest::AdministratorsFolder folder(L"quiet-log");  // a folder the log may be written in
    ASSERT_TRUE(folder.Made());
    quiet::Options options;
    options.logPath = folder / L"run.log";
    g_proven = disc.DriverSetup();
    g_calls.clear();
    int code = 0;
    {
        vwtest::ScopedImport open("kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&NoteOpen));
        vwtest::ScopedImport write("kernel32.dll", "WriteFile", reinterpret_cast<void*>(&NoteWrite));
        vwtest::ScopedImport start("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&NoteStart));
        ASSERT_TRUE(open.Replaced() && write.Replaced() && start.Replaced());
        g_createFile = open.Previous<decltype(&::CreateFileW)>();
        g_writeFile = write.Previous<decltype(&::WriteFile)>();
        g_createProcess = start.Previous<decltype(&::CreateProcessW)>();
        code = quiet::Run(options);
    }
    EXPECT_EQ(quiet::kRestartNeeded, code);
    EXPECT_EQ(1u, disc.Starts(L"Driver").size());
    size_t proof = g_calls.size(), start = g_calls.size();
    for (size_t i = 0; i < g_calls.size(); ++i) {
        if (g_calls[i] == L"proof" && proof == g_calls.size()) proof = i;
        if (g_calls[i] == L"start" && start == g_calls.size()) start = i;
    }
    ASSERT_LT(proof, start) << "the setup was not proven before it started";
    for (size_t i = proof + 1; i < start; ++i)
        ADD_FAILURE() << "between the proof and the start: " << vwtest::Narrow(g_calls[i]);
    EXPECT_TRUE(Contains(vwtest::ReadLines(options.logPath), L"Step 4: starting \"" + disc.DriverSetup()));
}

// ---------------------------------------------------------------- the run's own faults

std::wstring FaultLog() {
    // One path for this program and its death-test children alike, in a folder of
    // the administrators' (in %ProgramFiles%), where the run may write its log.
    wchar_t programFiles[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH);
    const std::wstring folder = std::wstring(programFiles) + L"\\VanticWizard tests";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\vw-quiet-fault.log";
}

// Each in a test of its own: a death test's child runs the test's code up to its statement.
TEST(QuietFaults, AnAssertionGoesToTheLogAndEndsTheRunWith1603) {
    const std::wstring log = FaultLog();
    ::DeleteFileW(log.c_str());
    EXPECT_EXIT(
        {
            quiet::ReportFaultsToLog(log);
            TARN_ASSERT(1 + 1 == 3, "QuietTest", 7);
        },
        ::testing::ExitedWithCode(quiet::kFailed), "");
    const auto lines = vwtest::ReadLines(log);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos,
              lines[0].find(L"Assertion failed: 1 + 1 == 3, file QuietTest, line 7: exit code 1603"))
        << vwtest::Narrow(lines[0]);
    ::DeleteFileW(log.c_str());
}

TEST(QuietFaults, AnUnexpectedEndGoesToTheLogAndEndsTheRunWith1603) {
    const std::wstring log = FaultLog();
    ::DeleteFileW(log.c_str());
    EXPECT_EXIT(
        {
            quiet::ReportFaultsToLog(log);
            std::terminate();
        },
        ::testing::ExitedWithCode(quiet::kFailed), "");
    const auto lines = vwtest::ReadLines(log);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"The run ended on an unexpected error: exit code 1603"))
        << vwtest::Narrow(lines[0]);
    ::DeleteFileW(log.c_str());
}

}  // namespace
