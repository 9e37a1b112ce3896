// The unattended run on the profiles of the simulated PC: every exit code, what it
// started, what the firmware holds for the next start, the restarts it asked for,
// the log, and no window of any kind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "access_lists.h"
#include "app/QuietRun.h"
#include "disc_fixture.h"
#include "files.h"
#include "sim_pc.h"
#include "system/PowerMgr.h"

namespace {

using simdisc::Disc;
using simpc::Further;
using simpc::ProfilePc;

struct RestartRequest {
    UINT flags;
    DWORD reason;
};
std::vector<RestartRequest> g_restarts;
bool g_refuseRestarts = false;

// Stands in for ExitWindowsEx: the test program replaces its own import.
BOOL WINAPI RecordRestart(UINT flags, DWORD reason) {
    g_restarts.push_back({flags, reason});
    if (!g_refuseRestarts) return TRUE;
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Windows made on this thread (forms, dialogs, message boxes) while the hook is set.
int g_windowsMade = 0;
LRESULT CALLBACK WatchWindows(int code, WPARAM w, LPARAM l) {
    if (code == HCBT_CREATEWND) ++g_windowsMade;
    return ::CallNextHookEx(nullptr, code, w, l);
}

// Another installation holds the Windows Installer's mutex while the object lives.
class BusyInstaller {
public:
    BusyInstaller() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_thread = std::thread([this] {
            HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"Global\\_MSIExecute");
            std::unique_lock<std::mutex> lock(m_lock);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_done; });
            ::ReleaseMutex(mutex);
            ::CloseHandle(mutex);
        });
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~BusyInstaller() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false, m_done = false;
    std::thread m_thread;
};

enum class DiscKind { None, Full, NoVgaSetup };
enum class Fault { None, VgaNoProgram, VgaReportsFailure, DriverInstallsNothing };

struct Row {
    const char* name;
    const char* profile;
    Further further;
    DiscKind disc;
    Fault fault;
    bool installerBusy;
    quiet::Restart restart;
    bool refuseRestart;
    // Expected:
    int code;
    size_t vgaStarts, driverStarts;
    bool firmwareSet;  // the integrated graphics switched on for the next start
    size_t restarts;   // restart requests made
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const Further kNothing{};
const Further kIgpu{true, false, false};
const Further kIgpuOnBoard{true, true, false};
const Further kAllDone{true, true, true};

const Row kRows[] = {
    {"DefaultPcGetsItsIntegratedGraphicsSwitchedOn", "default", kNothing, DiscKind::Full, Fault::None, false,
     quiet::Restart::No, false, 3010, 0, 0, true, 0},
    {"ForceRestartRestartsWindowsItself", "default", kNothing, DiscKind::Full, Fault::None, false,
     quiet::Restart::Force, false, 1641, 0, 0, true, 1},
    {"ARefusedRestartIsLeftToTheDeploymentTool", "default", kNothing, DiscKind::Full, Fault::None, false,
     quiet::Restart::Force, true, 3010, 0, 0, true, 1},
    {"AfterTheFirstRestartBothSetupsRunInTurn", "default", kIgpu, DiscKind::Full, Fault::None, false,
     quiet::Restart::No, false, 3010, 1, 1, false, 0},
    {"OnlyTheHybridDriverMissing", "default", kIgpuOnBoard, DiscKind::Full, Fault::None, false, quiet::Restart::No,
     false, 3010, 0, 1, false, 0},
    {"AllFourStepsSatisfied", "default", kAllDone, DiscKind::Full, Fault::None, false, quiet::Restart::Force, false, 0,
     0, 0, false, 0},
    {"NoAddInCard", "no-card", kNothing, DiscKind::Full, Fault::None, false, quiet::Restart::No, false, 1603, 0, 0,
     false, 0},
    {"AddInCardWithoutItsDriver", "two-cards", kNothing, DiscKind::Full, Fault::None, false, quiet::Restart::No, false,
     1603, 0, 0, false, 0},
    {"NoSupportDisc", "default", kIgpu, DiscKind::None, Fault::None, false, quiet::Restart::No, false, 1603, 0, 0,
     false, 0},
    {"DiscWithoutItsSetup", "default", kIgpu, DiscKind::NoVgaSetup, Fault::None, false, quiet::Restart::No, false, 1603,
     0, 0, false, 0},
    {"WindowsInstallerBusy", "default", kIgpu, DiscKind::Full, Fault::None, true, quiet::Restart::No, false, 1618, 0, 0,
     false, 0},
    {"SetupThatFailsItsChecks", "default", kIgpu, DiscKind::Full, Fault::VgaNoProgram, false, quiet::Restart::No, false,
     1603, 0, 0, false, 0},
    {"SetupReportsFailure", "default", kIgpu, DiscKind::Full, Fault::VgaReportsFailure, false, quiet::Restart::No,
     false, 1603, 1, 0, false, 0},
    {"SetupEndsWithoutInstalling", "default", kIgpuOnBoard, DiscKind::Full, Fault::DriverInstallsNothing, false,
     quiet::Restart::No, false, 1603, 0, 1, false, 0},
};

class ExitCodes : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        g_restarts.clear();
        g_refuseRestarts = false;
        g_windowsMade = 0;
        m_oldExit = SetExitWindowsProc(RecordRestart);
    }
    void TearDown() override { SetExitWindowsProc(m_oldExit); }

    // Runs the unattended walk on this thread, watching for windows.
    int Run(const quiet::Options& options) {
        HHOOK hook = ::SetWindowsHookExW(WH_CBT, WatchWindows, nullptr, ::GetCurrentThreadId());
        EXPECT_NE(nullptr, hook);
        const int code = quiet::Run(options);
        if (hook) ::UnhookWindowsHookEx(hook);
        return code;
    }

    ExitWindowsProc m_oldExit = nullptr;
};

TEST_P(ExitCodes, TheWalkEndsWithTheCodeDeploymentToolsRead) {
    const Row& row = GetParam();
    ProfilePc pc(row.profile, row.further);
    ASSERT_TRUE(pc.Imported()) << "the profile could not be imported";
    std::unique_ptr<Disc> disc;
    if (row.disc != DiscKind::None) {
        disc = std::make_unique<Disc>(row.disc != DiscKind::NoVgaSetup, true, 0);
        if (row.fault == Fault::VgaNoProgram)
            vwtest::WriteBytes(disc->Folder() + L"\\Drivers\\VGA\\KestovaSetup.exe", "not a program");
        if (row.fault == Fault::VgaReportsFailure) disc->Set(L"VgaExitCode", ERROR_INSTALL_FAILURE);
        if (row.fault == Fault::DriverInstallsNothing) disc->DriverInstallsNothing();
    }
    std::unique_ptr<BusyInstaller> busy;
    if (row.installerBusy) busy = std::make_unique<BusyInstaller>();
    g_refuseRestarts = row.refuseRestart;
    vwtest::AdministratorsFolder folder(L"quiet-log");  // a log is written there
    ASSERT_TRUE(folder.Made());
    quiet::Options options;
    options.restart = row.restart;
    options.logPath = folder / L"run.log";

    EXPECT_EQ(row.code, Run(options));

    EXPECT_EQ(0, g_windowsMade) << "no form, dialog or message box";
    EXPECT_EQ(row.vgaStarts, disc ? disc->Starts(L"VGA").size() : 0u);
    EXPECT_EQ(row.driverStarts, disc ? disc->Starts(L"Driver").size() : 0u);
    if (row.vgaStarts) {
        EXPECT_EQ(L"-s\t" + disc->Root() + L"\tshow=0", disc->Starts(L"VGA")[0]);
    }
    if (row.driverStarts) {
        EXPECT_EQ(L"\t" + disc->Root() + L"\tshow=0", disc->Starts(L"Driver")[0]);
    }
    EXPECT_EQ(row.firmwareSet ? 1u : ~0u, simpc::FirmwarePending());
    ASSERT_EQ(row.restarts, g_restarts.size()) << "a restart only with /forcerestart, and only after work done";
    for (const RestartRequest& r : g_restarts) {
        EXPECT_EQ(static_cast<UINT>(EWX_REBOOT | EWX_FORCEIFHUNG), r.flags);
        EXPECT_EQ(static_cast<DWORD>(SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION |
                                     SHTDN_REASON_FLAG_PLANNED),
                  r.reason);
    }
    const std::vector<std::wstring> log = vwtest::ReadLines(options.logPath);
    ASSERT_GE(log.size(), 3u) << [&] {
        std::string lines;
        for (const std::wstring& line : log) lines += vwtest::Narrow(line) + "\n";
        return lines;
    }();
    EXPECT_NE(std::wstring::npos, log.front().find(L"VanticWizard unattended run")) << vwtest::Narrow(log.front());
    EXPECT_NE(std::wstring::npos, log.back().find(L"Exit code " + std::to_wstring(row.code) + L":"))
        << vwtest::Narrow(log.back());
}

INSTANTIATE_TEST_SUITE_P(Profiles, ExitCodes, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The walk's lines in their order, one per decision, on the paths that do the most:
// the firmware switched, both setups in turn, the hybrid driver's setup alone, nothing to do.
TEST(QuietLog, EveryDecisionHasItsLineInTheOrderOfTheSteps) {
    const std::wstring step1 = L"Step 1, add-in graphics card drivers: 1 card(s), 1 with the maker's driver: satisfied";
    const std::wstring step2On = L"Step 2, integrated graphics in the firmware: on: satisfied";
    const std::wstring step3No =
        L"Step 3, on-board graphics driver: 1 adapter(s), 0 with the maker's driver: not satisfied";
    const std::wstring step3Yes =
        L"Step 3, on-board graphics driver: 1 adapter(s), 1 with the maker's driver: satisfied";
    const std::wstring step4No = L"Step 4, hybrid-graphics driver: not installed";
    const std::wstring step4Yes = L"Step 4, hybrid-graphics driver: installed: satisfied";
    const struct {
        const char* name;
        Further further;
        int code;
        std::vector<std::wstring> lines;  // each line begins so, after its time stamp
    } cases[] = {
        {"firmware",
         kNothing,
         quiet::kRestartNeeded,
         {L"VanticWizard unattended run", step1, L"Step 2, integrated graphics in the firmware: off",
          L"Step 2: integrated graphics switched on; the firmware applies it at the next start", L"Exit code 3010:"}},
        {"both setups",
         kIgpu,
         quiet::kRestartNeeded,
         {L"VanticWizard unattended run", step1, step2On, step3No, L"Step 3: starting \"",
          L"Step 3: the setup ended with exit code 0", step3Yes, L"Step 4: starting \"",
          L"Step 4: the setup ended with exit code 0", step4Yes, L"Exit code 3010:"}},
        {"hybrid driver's setup",
         kIgpuOnBoard,
         quiet::kRestartNeeded,
         {L"VanticWizard unattended run", step1, step2On, step3Yes, step4No, L"Step 4: starting \"",
          L"Step 4: the setup ended with exit code 0", step4Yes, L"Exit code 3010:"}},
        {"nothing",
         kAllDone,
         quiet::kDone,
         {L"VanticWizard unattended run", step1, step2On, step3Yes, step4Yes, L"Exit code 0:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProfilePc pc("default", c.further);
        ASSERT_TRUE(pc.Imported());
        Disc disc(true, true, 0);
        vwtest::AdministratorsFolder folder(L"quiet-log");
        ASSERT_TRUE(folder.Made());
        quiet::Options options;
        options.logPath = folder / L"run.log";
        EXPECT_EQ(c.code, quiet::Run(options));
        const std::vector<std::wstring> log = vwtest::ReadLines(options.logPath);
        std::string seen;
        for (const std::wstring& line : log) seen += vwtest::Narrow(line) + "\n";
        ASSERT_EQ(c.lines.size(), log.size()) << seen;
        for (size_t i = 0; i < log.size(); ++i) {
            const std::wstring text = log[i].substr(std::min<size_t>(log[i].size(), 20));  // "YYYY-MM-DD hh:mm:ss "
            EXPECT_EQ(0, text.compare(0, c.lines[i].size(), c.lines[i])) << seen;
        }
    }
}

// A log path that is a folder or a link is not written through; the run goes on
// as it would with a log.
TEST(QuietLog, AFolderOrALinkAtTheLogPathIsRefusedAndTheRunGoesOn) {
    ProfilePc pc("default", kAllDone);
    ASSERT_TRUE(pc.Imported());
    vwtest::AdministratorsFolder dir(L"quiet-log");
    ASSERT_TRUE(dir.Made());
    quiet::Options options;

    options.logPath = dir / L"plain.log";
    EXPECT_EQ(quiet::kDone, quiet::Run(options));
    EXPECT_GE(vwtest::ReadLines(options.logPath).size(), 3u) << "the control: a plain path gets the log";

    const std::wstring folder = dir / L"folder.log";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    options.logPath = folder;
    EXPECT_EQ(quiet::kDone, quiet::Run(options));
    EXPECT_TRUE(::GetFileAttributesW(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(vwtest::ReadLines(folder).empty());

    // A file elsewhere that an ordinary user wants written: a hard link to it.
    const std::wstring target = dir / L"someone-elses.txt", link = dir / L"hardlink.log";
    ASSERT_TRUE(vwtest::WriteBytes(target, "keep\r\n"));
    ASSERT_TRUE(::CreateHardLinkW(link.c_str(), target.c_str(), nullptr));
    options.logPath = link;
    EXPECT_EQ(quiet::kDone, quiet::Run(options));
    EXPECT_EQ("keep\r\n", vwtest::ReadBytes(target));

    // A symbolic link, where the prefix can make one (Wine 8 cannot: it then says so).
    const std::wstring symlink = dir / L"symlink.log";
    ::CreateSymbolicLinkW(symlink.c_str(), target.c_str(), 0);
    const DWORD attributes = ::GetFileAttributesW(symlink.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::printf("[ NOTE     ] no symbolic link in this prefix: that case is left to the log class's own test\n");
        return;
    }
    options.logPath = symlink;
    EXPECT_EQ(quiet::kDone, quiet::Run(options));
    EXPECT_EQ("keep\r\n", vwtest::ReadBytes(target));
}

}  // namespace
