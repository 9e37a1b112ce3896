// SetAutoRun: the exact texts handed to RegSchdTask.exe (a recording stand-in
// beside this program, in a folder with a blank), its working folder, and no
// message when the tool is missing.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "Utility/Files.h"
#include "app/MainForm.h"
#include "flow_system.h"

namespace {

std::wstring ToolLog() { return flowsys::OwnFolder() + L"regschdtask-runs.log"; }

// One recorded start: the command line split at the tab from the working folder.
struct ToolStart {
    std::wstring commandLine, folder;
};
ToolStart Split(const std::wstring& line) {
    const size_t tab = line.find(L'\t');
    return {line.substr(0, tab), tab == std::wstring::npos ? L"" : line.substr(tab + 1)};
}

// The parameter text as the tool received it: the command line after the quoted tool path.
::testing::AssertionResult StartedWith(const ToolStart& start, const std::wstring& params) {
    const std::wstring quoted = L"\"" + flowsys::OwnFolder() + L"RegSchdTask.exe\"";
    const std::wstring& cmd = start.commandLine;
    if (cmd.compare(0, quoted.size(), quoted) != 0) return ::testing::AssertionFailure() << "tool path: " << cmd.c_str();
    std::wstring rest = cmd.substr(quoted.size());
    // The shell puts one blank between program and parameters.
    if (rest == params || rest == L" " + params) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "parameters [" << std::string(rest.begin(), rest.end()) << "]";
}

class AutoRun : public testing::Test {
protected:
    void SetUp() override { ::DeleteFileW(ToolLog().c_str()); }
    void TearDown() override { ::DeleteFileW(ToolLog().c_str()); }
};

TEST_F(AutoRun, RegisterAndRemoveHandTheToolTheirExactTextsInTheProgramFolder) {
    const std::wstring program = util::ExeName();
    ASSERT_NE(std::wstring::npos, program.find(L' ')) << "the test program's path should hold a blank";

    frm_Main->SetAutoRun(1);
    frm_Main->SetAutoRun(2);
    frm_Main->SetAutoRun(3);  // no such mode: nothing is started
    auto lines = flowsys::WaitForLines(ToolLog(), 2, 10000);
    ::Sleep(300);
    lines = flowsys::ReadLines(ToolLog());
    ASSERT_EQ(2u, lines.size());
    // Both starts may finish in either order: the register one is waited for, the other not.
    const ToolStart a = Split(lines[0]), b = Split(lines[1]);
    const ToolStart& reg = a.commandLine.find(L" -R ") != std::wstring::npos ? a : b;
    const ToolStart& del = &reg == &a ? b : a;
    EXPECT_TRUE(StartedWith(reg, L" -R -T:\"VanticWizard\" -P:\"" + program + L"\" -A:\" -d \""));
    EXPECT_TRUE(StartedWith(del, L" -D -T:\"VanticWizard\""));
    std::wstring folder = flowsys::OwnFolder();
    folder.pop_back();  // a process's working folder has no trailing backslash
    EXPECT_EQ(folder, reg.folder);
    EXPECT_EQ(folder, del.folder);
}

TEST_F(AutoRun, MissingToolShowsNothing) {
    const std::wstring tool = flowsys::OwnFolder() + L"RegSchdTask.exe";
    const std::wstring away = tool + L".away";
    ASSERT_TRUE(::MoveFileW(tool.c_str(), away.c_str()));
    // Watches for any dialog of this process while the calls run, and closes it.
    std::atomic<bool> done{false}, dialogSeen{false};
    std::thread watcher([&] {
        while (!done) {
            HWND dialog = nullptr;
            ::EnumWindows(
                [](HWND hwnd, LPARAM lp) -> BOOL {
                    DWORD pid = 0;
                    ::GetWindowThreadProcessId(hwnd, &pid);
                    wchar_t cls[32] = {};
                    ::GetClassNameW(hwnd, cls, 32);
                    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
                        *reinterpret_cast<HWND*>(lp) = hwnd;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&dialog));
            if (dialog) {
                dialogSeen = true;
                ::PostMessageW(dialog, WM_CLOSE, 0, 0);
            }
            ::Sleep(20);
        }
    });
    frm_Main->SetAutoRun(1);
    frm_Main->SetAutoRun(2);
    ::Sleep(500);
    done = true;
    watcher.join();
    ::MoveFileW(away.c_str(), tool.c_str());
    EXPECT_FALSE(dialogSeen);
    EXPECT_TRUE(flowsys::ReadLines(ToolLog()).empty());
}

}  // namespace
