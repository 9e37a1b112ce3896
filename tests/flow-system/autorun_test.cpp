// SetAutoRun: the exact texts handed to RegSchdTask.exe (a recording stand-in
// beside this program, in a folder with a blank), the protected copy of the
// program folder that the task starts, the order of the tool's runs, and no
// message when the tool is missing.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Utility/Handles.h"
#include "access_lists.h"
#include "Utility/Files.h"
#include "app/MainForm.h"
#include "child_process.h"
#include "system/AdministratorsFolder.h"
#include "system/ProtectedCopy.h"
#include "system/StartedFiles.h"
#include "system/TaskTool.h"
#include "files.h"
#include "imports.h"
#include "pending_renames.h"

namespace {

// The recording tool's log (main.cpp names it): outside the tool's own folder, as
// the wizard also runs a copy of the tool from the protected program copy.
std::wstring ToolLog() { return vwtest::TaskToolLog(); }

std::wstring SystemFolder() {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    return system;
}

std::wstring ProgramName() {
    const std::wstring program = util::ExeName();
    return program.substr(program.find_last_of(L'\\') + 1);
}

// One recorded run: command line, working folder, start and end tick.
struct ToolRun {
    std::wstring commandLine, folder;
    ULONGLONG start = 0, end = 0;
    bool Registers() const { return commandLine.find(L" -R ") != std::wstring::npos; }
};
std::vector<ToolRun> Runs() {
    std::vector<ToolRun> runs;
    for (const std::wstring& line : vwtest::ReadLines(ToolLog())) {
        if (line.empty()) continue;
        std::vector<std::wstring> f;
        for (size_t start = 0;;) {
            const size_t tab = line.find(L'\t', start);
            f.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
            if (tab == std::wstring::npos) break;
            start = tab + 1;
        }
        f.resize(4);
        runs.push_back(
            {f[0], f[1], std::wcstoull(f[2].c_str(), nullptr, 10), std::wcstoull(f[3].c_str(), nullptr, 10)});
    }
    return runs;
}

// The tool path and the parameter text as the tool received them.
::testing::AssertionResult StartedWith(const ToolRun& run, const std::wstring& tool, const std::wstring& params) {
    const std::wstring quoted = L"\"" + tool + L"\"";
    const std::wstring& cmd = run.commandLine;
    if (cmd.compare(0, quoted.size(), quoted) != 0)
        return ::testing::AssertionFailure() << "tool path: " << std::string(cmd.begin(), cmd.end());
    std::wstring rest = cmd.substr(quoted.size());
    // The shell puts one blank between program and parameters.
    if (rest == params || rest == L" " + params) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "parameters [" << std::string(rest.begin(), rest.end()) << "]";
}

// The SID text of the user this program runs as.
std::wstring OwnUserSid() {
    tarn::unique_handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD got = 0;
    wchar_t* text = nullptr;
    if (!::GetTokenInformation(token.get(), TokenUser, buffer, sizeof(buffer), &got) ||
        !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text))
        return {};
    const std::wstring sid = text;
    ::LocalFree(text);
    return sid;
}

// Deletes the copy folder and "Kestova" above it, whatever is in them.
void RemoveCopyFolders() {
    const std::wstring copy = protcopy::ProtectedFolder();
    vwtest::RemoveTree(copy.substr(0, copy.size() - 1 - std::wstring(L"VanticWizard").size()));
}

class AutoRun : public testing::Test {
protected:
    void SetUp() override {
        ::DeleteFileW(ToolLog().c_str());
        RemoveCopyFolders();
        if (!frm_Main) {  // other tests of this program end with their own forms deleted
            frm_Main = m_form = new Tfrm_Main();
            ui::Application::SetMainForm(frm_Main);
        }
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"VW_TASK_TOOL_DELAY_MS", nullptr);
        ::DeleteFileW(ToolLog().c_str());
        RemoveCopyFolders();
        if (m_form) {
            ui::Application::SetMainForm(nullptr);
            delete m_form;
            frm_Main = nullptr;
        }
    }
    Tfrm_Main* m_form = nullptr;
    // Registers and then waits for the tool runs to be recorded.
    std::vector<ToolRun> RunsAfter(size_t count) {
        vwtest::WaitForLines(ToolLog(), count, 10000);
        ::Sleep(300);
        return Runs();
    }
};

TEST_F(AutoRun, RegisterRunsTheProtectedCopyAndRemoveTheToolBesideTheProgram) {
    const std::wstring program = util::ExeName();
    ASSERT_NE(std::wstring::npos, program.find(L' ')) << "the test program's path should hold a blank";
    const std::wstring copy = protcopy::ProtectedFolder();
    ASSERT_FALSE(copy.empty());

    frm_Main->SetAutoRun(1);
    frm_Main->SetAutoRun(2);
    frm_Main->SetAutoRun(3);  // no such mode: nothing is started
    const auto runs = RunsAfter(2);
    ASSERT_EQ(2u, runs.size());
    const ToolRun& reg = runs[0].Registers() ? runs[0] : runs[1];
    const ToolRun& del = &reg == &runs[0] ? runs[1] : runs[0];
    // The task starts the copy, and the copy's own tool registers it.
    EXPECT_TRUE(StartedWith(reg, copy + L"RegSchdTask.exe",
                            L" -R -T:\"VanticWizard\" -P:\"" + copy + L"VanticWizard.exe\" -A:\" -d \""));
    EXPECT_TRUE(StartedWith(del, vwtest::OwnFolder() + L"RegSchdTask.exe", L" -D -T:\"VanticWizard\""));
    // Both start in the system folder, where users cannot plant anything.
    EXPECT_EQ(SystemFolder(), reg.folder);
    EXPECT_EQ(SystemFolder(), del.folder);

    // The copy: the program folder's files, identical, the program under its
    // fixed name, in a folder only administrators can change.
    for (const std::wstring& name : {ProgramName(), std::wstring(L"KSACPI.DLL"), std::wstring(L"KsMultiLang.dll"),
                                     std::wstring(L"RegSchdTask.exe")}) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const std::wstring copied = copy + (name == ProgramName() ? std::wstring(L"VanticWizard.exe") : name);
        EXPECT_EQ(vwtest::ReadBytes(vwtest::OwnFolder() + name), vwtest::ReadBytes(copied));
        EXPECT_TRUE(admins::IsTrustedPath(copied));
    }
    EXPECT_TRUE(admins::IsTrustedPath(copy));
    if (vwtest::AccessListsKept()) EXPECT_TRUE(vwtest::HasProtectedAccessList(copy));

    // The copy goes when it is not needed any more.
    protcopy::RemoveProtectedCopy(copy);
    EXPECT_FALSE(vwtest::Exists(copy));
}

// After start-up the removal runs the tool that was held, by the path its handle
// gives: the program folder's path may lead elsewhere by now (a junction on the
// way, retargeted since the folder was held). Here the held folder lies elsewhere
// than the program's own path leads, as after such a change (Wine makes no
// junctions).
TEST_F(AutoRun, TheRemovalRunsTheHeldToolNotWhatTheFoldersPathLeadsToSinceTheHold) {
    vwtest::TempFolder held(L"autorun-held");
    ASSERT_TRUE(held.CopyIn(util::ExeName(), ProgramName()));
    ASSERT_TRUE(held.CopyIn(vwtest::OwnFolder() + L"RegSchdTask.exe", L"RegSchdTask.exe"));
    ASSERT_TRUE(started::HoldFolder(held.Path(), ProgramName()));
    frm_Main->SetAutoRun(2);
    const auto runs = RunsAfter(1);
    started::Release();  // the tool's copy can go with its folder
    started::HoldProgramFolder();
    ASSERT_EQ(1u, runs.size());
    EXPECT_TRUE(StartedWith(runs[0], held.Path() + L"RegSchdTask.exe", L" -D -T:\"VanticWizard\""));
    tasktool::FinishLastRun();
}

// The access list that folders and files are made with, and the judgement of
// what lies there already: only what administrators alone can change is used.
TEST(ProtectedCopy, OnlyWhatAdministratorsAloneCanChangeIsTrusted) {
    struct {
        const wchar_t* sddl;
        bool trusted;
    } const cases[] = {
        {admins::kProtectedSddl, true},
        {L"O:SYD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x1200a9;;;WD)", true},
        {L"O:BAD:P(A;;FA;;;BA)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AU)", true},  // creator owner: new children only
        {L"O:BAD:P(A;;FA;;;BA)(D;;FA;;;BU)", true},                          // a denial takes nothing away
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x1301bf;;;BU)", false},                   // users may modify
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)", false},                        // users may add files
        {L"O:BAD:P(A;;FA;;;BA)(A;;0x40;;;AU)", false},                       // ... or delete children
        {L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;WD)", false},                         // everyone may change the list
        {L"O:BAD:P(A;;FA;;;BA)(A;;GA;;;S-1-5-21-1-2-3-1001)", false},        // another user
        {L"O:BUD:P(A;;FA;;;BA)(A;;FA;;;SY)", false},                         // users own it
        {L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;BA)", false},                    // another user owns it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sddl, c.sddl + wcslen(c.sddl)));
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &sd, nullptr));
        EXPECT_EQ(c.trusted, admins::IsTrustedDescriptor(sd));
        ::LocalFree(sd);
    }
    {  // no access list at all: everyone may do everything
        SECURITY_DESCRIPTOR open{};
        BYTE admins[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(admins);
        ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size));
        ASSERT_TRUE(::InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(::SetSecurityDescriptorOwner(&open, admins, FALSE));
        ASSERT_TRUE(::SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE));
        EXPECT_FALSE(admins::IsTrustedDescriptor(&open));
    }
    // What the copy is made with: protected, and Users may only read and run.
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(admins::kProtectedSddl, SDDL_REVISION_1, &sd, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    ::LocalFree(sd);
}

// What lies in the copy's place already and is not the administrators' alone is
// never used: a folder is refused (no task at all), a file is replaced.
TEST_F(AutoRun, FoldersNotOnlyAdministratorsCanChangeAreRefused) {
    if (!vwtest::AccessListsKept()) GTEST_SKIP() << "this file system keeps no access lists (Wine)";
    const std::wstring copy = protcopy::ProtectedFolder();
    const std::wstring kestova = copy.substr(0, copy.size() - 1 - std::wstring(L"VanticWizard").size());
    const wchar_t kGood[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
    // The administrator running the program, as a user: whatever runs as that user
    // unelevated (a download, a script) could change it.
    const std::wstring me = OwnUserSid();
    const std::wstring mine = L"O:" + me + L"D:P(A;OICI;FA;;;" + me + L")(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
    struct {
        const char* what;
        const wchar_t* kestova;
        const wchar_t* folder;
    } const cases[] = {
        {"users may write the folder", kGood, L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)"},
        {"users may add files", kGood, L"O:BAD:P(A;OICI;FA;;;BA)(A;;0x1200a9;;;BU)(A;;0x2;;;BU)"},
        {"a user owns the folder", kGood, L"O:BUD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"},
        {"no access list at all", kGood, L"O:BAD:NO_ACCESS_CONTROL"},
        {"users may change the folder above", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)", nullptr},
        {"owned by the running administrator only", kGood, mine.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveCopyFolders();
        ::DeleteFileW(ToolLog().c_str());
        ASSERT_TRUE(vwtest::MakeFolderWithSddl(kestova, c.kestova));
        if (c.folder) ASSERT_TRUE(vwtest::MakeFolderWithSddl(copy, c.folder));
        frm_Main->SetAutoRun(1);
        ::Sleep(300);
        EXPECT_TRUE(Runs().empty()) << "registered although the copy cannot be trusted";
        EXPECT_FALSE(vwtest::Exists(copy + L"VanticWizard.exe"));
    }

    // A trusted folder with a file that users may change: replaced by a true copy.
    RemoveCopyFolders();
    ::DeleteFileW(ToolLog().c_str());
    ASSERT_TRUE(vwtest::MakeFolderWithSddl(kestova, kGood));
    ASSERT_TRUE(vwtest::MakeFolderWithSddl(copy, kGood));
    ASSERT_TRUE(vwtest::WriteBytes(copy + L"RunAfterRestart.copy", ""));  // a copy made here before
    {
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;FA;;;WD)", SDDL_REVISION_1, &sd,
                                                                           nullptr));
        SECURITY_ATTRIBUTES sa{sizeof(sa), sd, FALSE};
        tarn::unique_hfile planted(
            ::CreateFileW((copy + L"KSACPI.DLL").c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, 0, nullptr));
        ::LocalFree(sd);
        ASSERT_TRUE(planted);
        DWORD written = 0;
        ::WriteFile(planted.get(), "planted", 7, &written, nullptr);
    }
    ASSERT_FALSE(admins::IsTrustedPath(copy + L"KSACPI.DLL"));
    frm_Main->SetAutoRun(1);
    EXPECT_EQ(1u, RunsAfter(1).size());
    EXPECT_EQ(vwtest::ReadBytes(vwtest::OwnFolder() + L"KSACPI.DLL"), vwtest::ReadBytes(copy + L"KSACPI.DLL"));
    EXPECT_TRUE(admins::IsTrustedPath(copy + L"KSACPI.DLL"));
}

// The program installed in that very place by someone else (no mark of a copy
// made by the wizard) is neither replaced nor removed.
TEST_F(AutoRun, ProgramInstalledThereIsLeftAlone) {
    const std::wstring copy = protcopy::ProtectedFolder();
    ASSERT_TRUE(admins::CreateProtectedDirectory(copy.substr(0, copy.size() - 13)));
    ASSERT_TRUE(admins::CreateProtectedDirectory(copy));
    {
        tarn::unique_hfile installed(
            ::CreateFileW((copy + L"VanticWizard.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(installed);
        DWORD written = 0;
        ::WriteFile(installed.get(), "installed", 9, &written, nullptr);
    }
    frm_Main->SetAutoRun(1);
    ::Sleep(300);
    EXPECT_TRUE(Runs().empty());
    protcopy::RemoveProtectedCopy(copy);
    protcopy::RemoveProtectedCopyAtRestart(copy);
    EXPECT_EQ("installed", vwtest::ReadBytes(copy + L"VanticWizard.exe"));
}

// Another installer asks for a rename at the next start whenever the list is read:
// between a read and a write of it by someone else.
std::vector<std::wstring> g_addedMeanwhile;
decltype(&::RegQueryValueExW) g_queryValue = nullptr;
LSTATUS WINAPI AddWhileRead(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    const LSTATUS result = g_queryValue(key, name, reserved, type, data, size);
    if (data && name && _wcsicmp(name, vwtest::kPendingRenames) == 0) {
        std::vector<std::wstring> list = vwtest::PendingRenames();
        const std::wstring added = L"\\??\\C:\\Other\\meanwhile" + std::to_wstring(g_addedMeanwhile.size()) + L".tmp";
        list.push_back(added);
        list.push_back(L"");
        vwtest::SetPendingRenames(list);
        g_addedMeanwhile.push_back(added);
    }
    return result;
}

bool HasPair(const std::vector<std::wstring>& list, const std::wstring& from, const std::wstring& to) {
    for (size_t i = 0; i + 1 < list.size(); i += 2)
        if (list[i] == from && list[i + 1] == to) return true;
    return false;
}

// A registration, the removal of that copy at the next restart (its window
// closes), and a registration again before that restart: another installer's
// renames, made before or while the list is read, are all still asked for, and
// the restart deletes nothing of the copy registered last.
TEST_F(AutoRun, AnotherInstallersPendingRenamesSurviveARegistrationAndARemoval) {
    vwtest::KeepPendingRenames keep;
    const std::vector<std::wstring> others = {L"\\??\\C:\\Other\\setup.tmp", L"", L"\\??\\C:\\Other\\new.dll",
                                              L"!\\??\\C:\\Other\\old.dll"};
    vwtest::SetPendingRenames(others);
    g_addedMeanwhile.clear();
    vwtest::ScopedImport query("advapi32.dll", "RegQueryValueExW", reinterpret_cast<void*>(&AddWhileRead));
    ASSERT_TRUE(query.Replaced());
    g_queryValue = query.Previous<decltype(&::RegQueryValueExW)>();
    const std::wstring copy = protcopy::ProtectedFolder();
    ASSERT_TRUE(started::Held());

    ASSERT_TRUE(protcopy::MakeProtectedCopy(*started::Held(), copy));
    protcopy::RemoveProtectedCopyAtRestart(copy);
    EXPECT_FALSE(vwtest::Exists(copy + L"VanticWizard.exe")) << "the copy is still there";
    ASSERT_TRUE(protcopy::MakeProtectedCopy(*started::Held(), copy));

    const std::vector<std::wstring> list = vwtest::PendingRenames();
    for (size_t i = 0; i + 1 < others.size(); i += 2)
        EXPECT_TRUE(HasPair(list, others[i], others[i + 1])) << "lost: " << vwtest::Narrow(others[i]);
    for (const std::wstring& added : g_addedMeanwhile)
        EXPECT_TRUE(HasPair(list, added, L"")) << "lost while the list was rewritten: " << vwtest::Narrow(added);
    bool removedCopy = false;
    for (const std::wstring& path : vwtest::PendingDeletions()) {
        EXPECT_FALSE(protcopy::IsInFolder(path, copy))
            << "the restart deletes the copy registered last: " << vwtest::Narrow(path);
        removedCopy = removedCopy || path.find(L"\\VanticWizard.removed-") != std::wstring::npos;
    }
    EXPECT_TRUE(removedCopy) << "the removed copy is not deleted at the restart";
    EXPECT_TRUE(vwtest::Exists(copy + L"VanticWizard.exe"));
}

// A copy path that the tool's task definition could not hold unchanged (a name
// on NTFS may hold U+FFFF) is not handed to the tool: no copy, no run, no task.
TEST_F(AutoRun, NoRegistrationForACopyPathTheToolCannotKeep) {
    // The Program Files folder that the registry names, for this test one whose
    // name holds U+FFFF.
    const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
    const wchar_t kValue[] = L"ProgramFilesDir";
    wchar_t before[MAX_PATH] = {};
    DWORD size = sizeof(before);
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegGetValueW(HKEY_LOCAL_MACHINE, kKey, kValue, RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, before, &size));
    const std::wstring odd = vwtest::OwnFolder() + L"Program" + wchar_t(0xFFFF) + L"Files";
    ASSERT_TRUE(::CreateDirectoryW(odd.c_str(), nullptr));
    auto set = [&](const std::wstring& path) {
        return ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, kValue, REG_SZ, path.c_str(),
                                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    };
    struct Restore {
        std::function<void()> undo;
        ~Restore() { undo(); }
    } restore{[&] {
        set(before);
        vwtest::RemoveTree(odd);
    }};
    ASSERT_EQ(ERROR_SUCCESS, set(odd));
    const std::wstring copy = protcopy::ProtectedFolder();
    ASSERT_EQ(odd + L"\\Kestova\\VanticWizard\\", copy);

    frm_Main->SetAutoRun(1);
    ::Sleep(300);
    EXPECT_TRUE(Runs().empty());
    EXPECT_FALSE(vwtest::Exists(odd + L"\\Kestova"));
}

// Paints of the window retrieved by the main thread, with their times.
std::vector<ULONGLONG> g_paints;
HWND g_probed = nullptr;
LRESULT CALLBACK NotePaint(int code, WPARAM removed, LPARAM lp) {
    const MSG* msg = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && removed == PM_REMOVE && msg->message == WM_PAINT && msg->hwnd == g_probed)
        g_paints.push_back(::GetTickCount64());
    return ::CallNextHookEx(nullptr, code, removed, lp);
}

// Runs `action` on this (the window's) thread while another thread makes the
// window need painting every 100 ms; gives the longest time in which the window
// did not paint.
ULONGLONG LongestTimeWithoutPaint(HWND window, const std::function<void()>& action) {
    g_paints.clear();
    g_probed = window;
    HHOOK hook = ::SetWindowsHookExW(WH_GETMESSAGE, NotePaint, nullptr, ::GetCurrentThreadId());
    std::atomic<bool> done{false};
    std::thread invalidator([&] {
        while (!done) {
            ::InvalidateRect(window, nullptr, FALSE);
            ::Sleep(100);
        }
    });
    const ULONGLONG start = ::GetTickCount64();
    action();
    const ULONGLONG end = ::GetTickCount64();
    done = true;
    invalidator.join();
    ::UnhookWindowsHookEx(hook);
    ULONGLONG longest = 0, last = start;
    for (ULONGLONG t : g_paints) {
        longest = std::max(longest, t - last);
        last = t;
    }
    return std::max(longest, end - last);
}

// A removal still running must not delete the registration made after it, and
// the window goes on painting meanwhile; so it does during the registration.
TEST_F(AutoRun, RegistrationWaitsForTheRemovalAndTheWindowKeepsPainting) {
    ::SetEnvironmentVariableW(L"VW_TASK_TOOL_DELAY_MS", L"2500");  // a slow scheduler
    const HWND window = frm_Main->Handle();
    ::ShowWindow(window, SW_SHOWNA);
    ::UpdateWindow(window);
    frm_Main->SetAutoRun(2);
    const ULONGLONG unpainted = LongestTimeWithoutPaint(window, [] { frm_Main->SetAutoRun(1); });
    ::ShowWindow(window, SW_HIDE);
    const auto runs = RunsAfter(2);
    ASSERT_EQ(2u, runs.size());
    ASSERT_FALSE(runs[0].Registers());
    ASSERT_TRUE(runs[1].Registers());
    EXPECT_GE(runs[1].start, runs[0].end) << "the registration started while the removal still ran";
    // Each wait takes 2.5 s; the copy and the start of the tool in between take a moment.
    EXPECT_LT(unpainted, 1200u) << "the window did not paint while waiting for the tool";
}

// A removal that outlasts its bound is ended before the registration starts, so
// it cannot delete the registration later.
TEST_F(AutoRun, RemovalThatOutlastsItsBoundIsEndedBeforeTheRegistration) {
    ::SetEnvironmentVariableW(L"VW_TASK_TOOL_DELAY_MS", L"12000");
    const ULONGLONG t0 = ::GetTickCount64();
    frm_Main->SetAutoRun(2);
    ::SetEnvironmentVariableW(L"VW_TASK_TOOL_DELAY_MS", nullptr);
    frm_Main->SetAutoRun(1);
    const ULONGLONG waited = ::GetTickCount64() - t0;
    EXPECT_GE(waited, 9500u);
    EXPECT_LT(waited, 11900u);
    const ULONGLONG elapsed = ::GetTickCount64() - t0;
    if (elapsed < 13000) ::Sleep(static_cast<DWORD>(13000 - elapsed));  // past the removal's own end
    const auto runs = Runs();
    ASSERT_EQ(1u, runs.size()) << "the removal ran to its end";
    EXPECT_TRUE(runs[0].Registers());
}

TEST_F(AutoRun, MissingToolShowsNothingAndRegistersNothing) {
    const std::wstring tool = vwtest::OwnFolder() + L"RegSchdTask.exe";
    const std::wstring away = tool + L".away";
    started::Release();  // held files cannot be moved away
    ASSERT_TRUE(::MoveFileW(tool.c_str(), away.c_str()));
    started::HoldProgramFolder();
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
    started::Release();
    ::MoveFileW(away.c_str(), tool.c_str());
    started::HoldProgramFolder();
    EXPECT_FALSE(dialogSeen);
    EXPECT_TRUE(Runs().empty());
}

// The registration copies what was held since start-up, all of it: a maker file
// renamed aside and replaced meanwhile, or one added later, does not reach the
// copy; companions and data files beside the maker's libraries do; the program is
// "VanticWizard.exe" there whatever it was called, so no name chosen by someone
// else (a "%VAR%" the scheduler would expand) reaches the task.
TEST_F(AutoRun, CopyIsTheWholeFolderAsHeldSinceStartUp) {
    vwtest::TempFolder program(L"held program");
    const std::wstring exe = L"Wizard %windir% setup.exe";
    ASSERT_TRUE(program.CopyIn(util::ExeName(), exe));
    for (const wchar_t* name : {L"KSACPI.DLL", L"KsMultiLang.dll", L"RegSchdTask.exe"})
        ASSERT_TRUE(program.CopyIn(vwtest::OwnFolder() + name, name));
    ASSERT_TRUE(vwtest::WriteBytes(program / L"KsAcpiHw.dll", "companion the firmware library imports"));
    ASSERT_TRUE(vwtest::WriteBytes(program / L"KsMultiLang.dat", "table the language library reads"));
    ASSERT_TRUE(started::HoldFolder(program.Path(), exe));

    // Between start and registration: renamed aside and replaced, and a newcomer.
    EXPECT_FALSE(::MoveFileW((program / L"KSACPI.DLL").c_str(), (program / L"KSACPI.old").c_str()))
        << "a held file could be renamed";
    vwtest::WriteBytes(program / L"KSACPI.DLL", "replaced");
    ASSERT_TRUE(vwtest::WriteBytes(program / L"late.dll", "added after the start"));

    frm_Main->SetAutoRun(1);
    const auto runs = RunsAfter(1);
    started::Release();
    started::HoldProgramFolder();
    ASSERT_EQ(1u, runs.size());
    const std::wstring copy = protcopy::ProtectedFolder();
    EXPECT_TRUE(StartedWith(runs[0], copy + L"RegSchdTask.exe",
                            L" -R -T:\"VanticWizard\" -P:\"" + copy + L"VanticWizard.exe\" -A:\" -d \""));
    EXPECT_EQ(std::wstring::npos, runs[0].commandLine.find(L'%'));
    EXPECT_EQ(vwtest::ReadBytes(util::ExeName()), vwtest::ReadBytes(copy + L"VanticWizard.exe"));
    EXPECT_EQ(vwtest::ReadBytes(vwtest::OwnFolder() + L"KSACPI.DLL"), vwtest::ReadBytes(copy + L"KSACPI.DLL"));
    EXPECT_EQ("companion the firmware library imports", vwtest::ReadBytes(copy + L"KsAcpiHw.dll"));
    EXPECT_EQ("table the language library reads", vwtest::ReadBytes(copy + L"KsMultiLang.dat"));
    EXPECT_FALSE(vwtest::Exists(copy + L"late.dll"));
    EXPECT_FALSE(vwtest::Exists(copy + exe));
}

// A folder that cannot be held whole is not copied, and nothing is registered: a
// file with a second name elsewhere (a hard link), more than a program folder's
// bytes or files.
TEST_F(AutoRun, FolderThatCannotBeHeldWholeIsNotCopied) {
    enum class Fault { HardLink, TooLarge, TooManyFiles };
    for (Fault fault : {Fault::HardLink, Fault::TooLarge, Fault::TooManyFiles}) {
        SCOPED_TRACE(static_cast<int>(fault));
        ::DeleteFileW(ToolLog().c_str());
        RemoveCopyFolders();
        vwtest::TempFolder program(L"unheld program"), elsewhere(L"unheld elsewhere");
        ASSERT_TRUE(program.CopyIn(util::ExeName(), L"VanticWizard.exe"));
        ASSERT_TRUE(program.CopyIn(vwtest::OwnFolder() + L"RegSchdTask.exe", L"RegSchdTask.exe"));
        if (fault == Fault::HardLink) {
            ASSERT_TRUE(vwtest::WriteBytes(elsewhere / L"mine.dll", "the user's"));
            ASSERT_TRUE(
                ::CreateHardLinkW((program / L"KSACPI.DLL").c_str(), (elsewhere / L"mine.dll").c_str(), nullptr));
        } else if (fault == Fault::TooLarge) {
            tarn::unique_hfile big(
                ::CreateFileW((program / L"big.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
            LARGE_INTEGER size;
            size.QuadPart = static_cast<LONGLONG>(started::kMaxBytes);
            ASSERT_TRUE(::SetFilePointerEx(big.get(), size, nullptr, FILE_BEGIN) && ::SetEndOfFile(big.get()));
        } else {
            for (size_t i = 0; i < started::kMaxFiles; ++i)
                ASSERT_TRUE(vwtest::WriteBytes(program / (L"part" + std::to_wstring(i) + L".dat"), "x"));
        }
        EXPECT_FALSE(started::HoldFolder(program.Path(), L"VanticWizard.exe"));
        frm_Main->SetAutoRun(1);
        ::Sleep(300);
        started::Release();
        EXPECT_TRUE(Runs().empty());
        EXPECT_FALSE(vwtest::Exists(protcopy::ProtectedFolder() + L"VanticWizard.exe"));
    }
    started::HoldProgramFolder();
}

// The program's file that start-up holds is the one that runs: the same bytes
// as the image in memory; a file that differs in one byte of its code, or only in
// a writable section (an import's name, its resources), is not; nor is a library.
TEST(StartedFiles, HeldProgramIsTheRunningImage) {
    tarn::unique_hfile self(
        ::CreateFileW(util::ExeName().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(self);
    EXPECT_TRUE(started::IsRunningImage(self.get()));

    const std::string bytes = vwtest::ReadBytes(util::ExeName());
    const vwtest::SectionChange changes[] = {
        {"a byte of the code", ".text", nullptr},
        {"an import's name", ".idata", "GetModuleHandleW"},
        {"a byte of the resources", ".rsrc", nullptr},
    };
    for (const vwtest::SectionChange& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string changedBytes = vwtest::ChangedInSection(bytes, c, 0x5A);
        ASSERT_FALSE(changedBytes.empty());
        vwtest::TempFolder other(L"other image");
        ASSERT_TRUE(vwtest::WriteBytes(other / L"VanticWizard.exe", changedBytes));
        tarn::unique_hfile changed(::CreateFileW((other / L"VanticWizard.exe").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(changed);
        EXPECT_FALSE(started::IsRunningImage(changed.get()));
    }
    tarn::unique_hfile library(::CreateFileW((vwtest::OwnFolder() + L"KSACPI.DLL").c_str(), GENERIC_READ,
                                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(started::IsRunningImage(library.get()));
}

}  // namespace
