// The shipped program started as deployment tools start it, from a copy of the
// program folder: exit codes as the process's own, a bad command line, two runs
// at once, the default log, and neither a window nor a scheduled task.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "access_lists.h"
#include "app/QuietRun.h"
#include "child_process.h"
#include "disc_fixture.h"
#include "sim_pc.h"
#include "wizard_name.h"

using namespace vwtest;

namespace {

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring bin = OwnFolder() + L"..\\bin\\";
        for (const wchar_t* name : {L"VanticWizard.exe", L"KSACPI.DLL", L"KsMultiLang.dll"})
            ASSERT_TRUE(m_folder.CopyIn(bin + name, name)) << Narrow(name);
        // The simulated PC's device-setup interface, and a task tool that only records its runs.
        ASSERT_TRUE(m_folder.CopyIn(OwnFolder() + L"setupapi.dll", L"setupapi.dll"));
        ASSERT_TRUE(m_folder.CopyIn(OwnFolder() + L"task-recorder\\RegSchdTask.exe", L"RegSchdTask.exe"));
        ::DeleteFileW(TaskToolLog().c_str());
    }

    bool Start(Child& child, const std::wstring& tail, const LaunchOptions& options = {}) {
        return child.Start(Quoted(m_folder / L"VanticWizard.exe") + L" " + tail, options);
    }
    // Waits for the end of the program, looking for windows of it meanwhile.
    DWORD Finish(Child& child, DWORD ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!child.WaitExit(20)) {
            if (!VisibleWindowsOf(child.Pid()).empty()) m_sawWindow = true;
            if (std::chrono::steady_clock::now() > end) return 0xFFFFFFFF;
        }
        return child.ExitCode();
    }
    DWORD RunProgram(const std::wstring& tail, DWORD ms = 60000, const LaunchOptions& options = {}) {
        Child child;
        if (!Start(child, tail, options)) return 0xFFFFFFFE;
        return Finish(child, ms);
    }
    // Beside the adapter log.
    static std::wstring DefaultLog() { return simpc::LogFolder::Folder() + L"\\" + simpc::kRunLogName; }

    TempFolder m_folder{L"quiet-program"};
    // Where only administrators may change anything: a log is written there.
    AdministratorsFolder m_logs{L"quiet-logs"};
    bool m_sawWindow = false;
};

TEST_F(Program, BadCommandLinesEndWith87AndDoNothing) {
    simpc::ProfilePc pc("default");  // a PC on which a run would switch the firmware
    ASSERT_TRUE(pc.Imported());
    ::DeleteFileW(DefaultLog().c_str());
    const std::wstring named = m_logs / L"named.log";
    for (const std::wstring& tail : {L"/quiet /bogus /log " + Quoted(named), std::wstring(L"/quiet /log"),
                                     std::wstring(L"/norestart"), std::wstring(L"-quiet -norestart -forcerestart")}) {
        SCOPED_TRACE(Narrow(tail));
        EXPECT_EQ(87u, RunProgram(tail, 20000));
    }
    EXPECT_FALSE(m_sawWindow);
    EXPECT_EQ(~0u, simpc::FirmwarePending()) << "nothing done";
    EXPECT_FALSE(Exists(DefaultLog()));
    EXPECT_FALSE(Exists(named));
    EXPECT_TRUE(ReadLines(TaskToolLog()).empty());
}

TEST_F(Program, RunsWithoutWindowOrTaskAndLogsBesideTheAdapterLog) {
    simpc::ProfilePc pc("default");
    ASSERT_TRUE(pc.Imported());
    ::DeleteFileW(DefaultLog().c_str());
    EXPECT_EQ(3010u, RunProgram(L"-QUIET"));
    EXPECT_FALSE(m_sawWindow);
    EXPECT_EQ(1u, simpc::FirmwarePending());
    EXPECT_TRUE(ReadLines(TaskToolLog()).empty()) << "no scheduled task: the deployment tool runs the wizard again";
    const std::vector<std::wstring> log = ReadLines(DefaultLog());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(std::wstring::npos, log.back().find(L"Exit code 3010: restart Windows, then run again"))
        << Narrow(log.back());
    ::DeleteFileW(DefaultLog().c_str());
}

// Where the window would show its "Only support Windows 7." box, the unattended run
// shows nothing and ends as failed, with nothing done.
TEST_F(Program, OnWindowsOlderThan7ItEndsWith1603WithoutABox) {
    simpc::ProfilePc pc("default");
    ASSERT_TRUE(pc.Imported());
    const std::wstring key = L"Software\\Wine\\AppDefaults\\VanticWizard.exe";
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", REG_SZ, L"vista", 12));
    const DWORD code = RunProgram(L"/quiet /log " + Quoted(m_logs / L"vista.log"), 20000);
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version");
    EXPECT_EQ(1603u, code);
    EXPECT_FALSE(m_sawWindow);
    EXPECT_EQ(~0u, simpc::FirmwarePending());
    const std::vector<std::wstring> log = ReadLines(m_logs / L"vista.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(std::wstring::npos, log[1].find(L"older than Windows 7")) << Narrow(log[1]);
}

TEST_F(Program, TheSecondOfTwoRunsAtOnceEndsWith1618) {
    simpc::ProfilePc pc("default", {true, false, false});
    ASSERT_TRUE(pc.Imported());
    simdisc::Disc disc(true, true, 4);
    disc.Set(L"DriverSeconds", 0);
    Child first;
    ASSERT_TRUE(Start(first, L"/quiet /log " + Quoted(m_logs / L"first.log")));
    for (int i = 0; i < 400 && disc.Starts(L"VGA").empty(); ++i) ::Sleep(50);
    ASSERT_EQ(1u, disc.Starts(L"VGA").size()) << "the first run is in its step-3 setup";

    const std::wstring second = m_logs / L"second.log";
    EXPECT_EQ(1618u, RunProgram(L"/quiet /log " + Quoted(second), 10000));
    EXPECT_TRUE(first.WaitExit(0) == false) << "the first run goes on";
    EXPECT_EQ(3010u, Finish(first, 60000));
    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
    EXPECT_EQ(1u, disc.Starts(L"Driver").size());
    const std::vector<std::wstring> log = ReadLines(second);
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::wstring::npos, log[0].find(L"Another copy of VanticWizard is running")) << Narrow(log[0]);
}

// The log runs as SYSTEM: a file given with /log in a folder that users may change
// (they could put a link there, or hold the file open to stall the run) is not
// written; the run goes on to its exit code without a log. A bare name is judged
// by the folder it lands in.
TEST_F(Program, ALogInAFolderUsersMayChangeIsNotWrittenAndTheRunGoesOn) {
    ASSERT_TRUE(m_logs.Made());
    TempFolder users(L"quiet-users");  // the user's own, as Windows reports it
    const struct {
        const char* what;
        std::wstring given, lands;
        std::wstring currentFolder;
    } rows[] = {
        {"a full path", users / L"run.log", users / L"run.log", L""},
        {"a bare name", L"bare.log", users / L"bare.log", users.Path()},
        {"the control: a folder of the administrators", m_logs / L"run.log", m_logs / L"run.log", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        simpc::ProfilePc pc("default");
        ASSERT_TRUE(pc.Imported());
        LaunchOptions options;
        options.workingDir = row.currentFolder;
        EXPECT_EQ(3010u, RunProgram(L"/quiet /log " + Quoted(row.given), 60000, options));
        EXPECT_EQ(1u, simpc::FirmwarePending()) << "the run did its work";
        const bool control = row.lands.compare(0, m_logs.Path().size(), m_logs.Path()) == 0;
        EXPECT_EQ(control, Exists(row.lands));
    }
    EXPECT_FALSE(m_sawWindow);
}

// A wizard of another session (a window in the user's session while the deployment
// tool runs this one in session 0) holds only the global name in view of this one.
TEST_F(Program, AWizardOfAnotherSessionMakesTheRunEndWith1618) {
    simpc::ProfilePc pc("default");
    ASSERT_TRUE(pc.Imported());
    ASSERT_TRUE(m_logs.Made());
    GlobalWizardName otherSession(GlobalNameTakenBy::WizardOfAnotherSession);
    ASSERT_TRUE(otherSession.Taken());
    const std::wstring log = m_logs / L"busy.log";
    EXPECT_EQ(1618u, RunProgram(L"/quiet /log " + Quoted(log), 20000));
    EXPECT_FALSE(m_sawWindow);
    EXPECT_EQ(~0u, simpc::FirmwarePending()) << "nothing done";
    const std::vector<std::wstring> lines = ReadLines(log);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"Another copy of VanticWizard is running")) << Narrow(lines[0]);
}

}  // namespace
