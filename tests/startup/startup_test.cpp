// Start-up of the real VanticWizard.exe, each test on its own copy of the program
// folder: the single-instance guard, the "-d" wait, the Windows version gate and
// the DLL search lock-down against planted DLLs.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acl_model.h"
#include "child_process.h"
#include "system/OpenFilePath.h"
#include "system/ProtectedCopy.h"
#include "wizard_name.h"

using namespace vwtest;
using Clock = std::chrono::steady_clock;

namespace {

// Wine keeps no access lists: this program sees the ones Windows keeps.
const bool kAccessListsModelled = (vwtest::ModelAccessLists(), true);

std::wstring BinFolder() { return OwnFolder() + L"..\\bin\\"; }
std::wstring AuxFolder() { return OwnFolder() + L"startup-aux\\"; }

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = towlower(c);
    return s;
}

// The shipped program folder, plus a task tool that only logs its calls.
void CopyProgram(const TempFolder& dir) {
    for (const wchar_t* name : {L"VanticWizard.exe", L"KSACPI.DLL", L"KsMultiLang.dll"})
        ASSERT_TRUE(dir.CopyIn(BinFolder() + name, name)) << Narrow(name);
    ASSERT_TRUE(dir.CopyIn(AuxFolder() + L"RegSchdTask.exe", L"RegSchdTask.exe"));
}

HWND WaitForMainWindow(const Child& wizard, DWORD ms) {
    return WaitForWindow([&] { return MainWindowOf(wizard.Pid()); }, ms);
}

// A copy started now ends at once with exit code 0 and shows no window.
void ExpectSecondCopyEndsAtOnce(const std::wstring& exe) {
    Child second;
    ASSERT_TRUE(second.Start(Quoted(exe)));
    const auto t0 = Clock::now();
    bool sawWindow = false;
    while (!second.WaitExit(20) && SecondsSince(t0) < 8)
        if (!VisibleWindowsOf(second.Pid()).empty()) sawWindow = true;
    ASSERT_TRUE(second.WaitExit(0)) << "the second copy is still running";
    EXPECT_LT(SecondsSince(t0), 5.0);
    EXPECT_FALSE(sawWindow);
    EXPECT_EQ(0u, second.ExitCode());
}

class WizardStart : public ::testing::Test {
protected:
    void SetUp() override { CopyProgram(program_); }
    std::wstring Exe() const { return program_ / L"VanticWizard.exe"; }
    std::wstring CommandLine(const std::wstring& tail) const {
        return Quoted(Exe()) + (tail.empty() ? L"" : L" " + tail);
    }
    void CloseAndExpectExitCode0(const Child& wizard) {
        ASSERT_TRUE(CloseWizard(wizard));
        EXPECT_EQ(0u, wizard.ExitCode());
    }

    TempFolder program_{L"start"};
};

TEST_F(WizardStart, OtherTailsThanExactlyDashDDoNotWait) {
    // A 10-second wait would miss the 8 seconds given here.
    for (const wchar_t* tail : {L"", L"-D", L"/d", L"-d ", L"-d x"}) {
        SCOPED_TRACE("tail \"" + Narrow(tail) + "\"");
        Child wizard;
        ASSERT_TRUE(wizard.Start(CommandLine(tail)));
        EXPECT_NE(nullptr, WaitForMainWindow(wizard, 8000));
        CloseAndExpectExitCode0(wizard);
    }
}

TEST_F(WizardStart, DashDWaitsTenSecondsWithoutWindowWhileHoldingTheMutex) {
    Child wizard;
    ASSERT_TRUE(wizard.Start(CommandLine(L"-d")));
    const auto t0 = Clock::now();
    bool sawWindow = false;
    while (SecondsSince(t0) < 4) {
        if (!VisibleWindowsOf(wizard.Pid()).empty()) sawWindow = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(sawWindow) << "a window appeared during the wait";
    ExpectSecondCopyEndsAtOnce(Exe());

    EXPECT_NE(nullptr, WaitForMainWindow(wizard, 25000));
    EXPECT_GE(SecondsSince(t0), 9.9);
    CloseAndExpectExitCode0(wizard);
}

TEST_F(WizardStart, SecondCopyEndsAtOnceWhileTheFirstShowsItsWindow) {
    Child first;
    ASSERT_TRUE(first.Start(CommandLine(L"")));
    ASSERT_NE(nullptr, WaitForMainWindow(first, 8000));
    ExpectSecondCopyEndsAtOnce(Exe());
    EXPECT_NE(nullptr, MainWindowOf(first.Pid())) << "the first copy must be left alone";
    CloseAndExpectExitCode0(first);
}

// A wizard of another session (a deployment tool's run as SYSTEM in session 0)
// holds only the global name in view of this one; a name that anything else took
// first is not shared either.
TEST_F(WizardStart, GlobalNameTakenMakesTheWindowASecondCopy) {
    const struct {
        const char* what;
        GlobalNameTakenBy by;
    } rows[] = {
        {"a wizard of another session", GlobalNameTakenBy::WizardOfAnotherSession},
        {"a user's mutex that anyone may open", GlobalNameTakenBy::LaxMutex},
        {"an event of that name", GlobalNameTakenBy::Event},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        GlobalWizardName taken(row.by);
        ASSERT_TRUE(taken.Taken());
        ExpectSecondCopyEndsAtOnce(Exe());
    }
}

// Only Administrators and SYSTEM may open the wizard's mutexes: nobody else can
// hold or wait on them.
TEST_F(WizardStart, TheMutexesLetOnlyAdministratorsAndSystemIn) {
    Child wizard;
    ASSERT_TRUE(wizard.Start(CommandLine(L"")));
    ASSERT_NE(nullptr, WaitForMainWindow(wizard, 8000));
    for (const wchar_t* name : {L"Global\\VanticWizard", L"VanticWizard"}) {
        SCOPED_TRACE(Narrow(name));
        tarn::unique_handle mutex(::OpenMutexW(READ_CONTROL, FALSE, name));
        ASSERT_TRUE(mutex);
        tarn::unique_hlocal_ptr<PSECURITY_DESCRIPTOR> sd;
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  ::GetSecurityInfo(mutex.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                    nullptr, sd.put()));
        tarn::unique_hlocal_ptr<wchar_t*> text;
        ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd.get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, text.put(), nullptr));
        EXPECT_STREQ(L"D:P(A;;GA;;;BA)(A;;GA;;;SY)", text.get());
    }
    CloseAndExpectExitCode0(wizard);
}

// ---------------------------------------------------------------- paths of held files

// What Windows gives for an open file, as the path that the program loads or
// starts it by: only a plain path to a file, never one that could lead elsewhere.
TEST(HeldFilePaths, NamesWindowsGivesForAnOpenFileBecomePlainPaths) {
    const struct {
        const wchar_t* name;
        const wchar_t* path;
    } finalNames[] = {
        {L"\\\\?\\C:\\Program Files\\Wizard\\KsMultiLang.dll", L"C:\\Program Files\\Wizard\\KsMultiLang.dll"},
        {L"\\\\?\\UNC\\server\\share\\Wizard\\RegSchdTask.exe", L"\\\\server\\share\\Wizard\\RegSchdTask.exe"},
        {L"\\\\?\\Volume{0b6e1fa3-7a60-4d5c-9a6b-3d6b3f9d1a11}\\Wizard\\KsMultiLang.dll", L""},
        {L"\\\\?\\C:\\", L""},
        {L"\\\\?\\C:\\Wizard\\..\\KsMultiLang.dll", L""},
        {L"\\\\?\\UNC\\server\\", L""},
        {L"C:\\Wizard\\KsMultiLang.dll", L""},
    };
    for (const auto& c : finalNames) EXPECT_EQ(c.path, started::PathFromFinalName(c.name)) << Narrow(c.name);

    // B: a drive letter that someone defined for a folder of C:'s device.
    const std::vector<started::DriveDevice> drives = {{L"B:", L"\\Device\\HarddiskVolume1\\Users\\me"},
                                                      {L"C:", L"\\Device\\HarddiskVolume1"},
                                                      {L"D:", L"\\Device\\HarddiskVolume10"},
                                                      {L"S:", L"\\??\\C:\\Users\\me"}};
    const struct {
        const wchar_t* name;
        const wchar_t* path;
    } deviceNames[] = {
        {L"\\Device\\HarddiskVolume1\\Wizard\\KsMultiLang.dll", L"C:\\Wizard\\KsMultiLang.dll"},
        {L"\\Device\\HarddiskVolume10\\Wizard\\KsMultiLang.dll", L"D:\\Wizard\\KsMultiLang.dll"},
        {L"\\device\\harddiskvolume1\\Wizard\\KsMultiLang.dll", L"C:\\Wizard\\KsMultiLang.dll"},
        {L"\\??\\E:\\Wizard\\KsMultiLang.dll", L"E:\\Wizard\\KsMultiLang.dll"},  // as Wine gives it
        {L"\\Device\\HarddiskVolume2\\Wizard\\KsMultiLang.dll", L""},
        {L"\\Device\\LanmanRedirector\\server\\share\\KsMultiLang.dll", L""},
        {L"\\Device\\HarddiskVolume1", L""},
        {L"\\Device\\HarddiskVolume1\\Users\\me\\KsMultiLang.dll", L"C:\\Users\\me\\KsMultiLang.dll"},
        {L"\\??\\C:\\Users\\me\\KsMultiLang.dll", L"C:\\Users\\me\\KsMultiLang.dll"},
    };
    for (const auto& c : deviceNames) EXPECT_EQ(c.path, started::PathFromDeviceName(c.name, drives)) << Narrow(c.name);
}

// ---------------------------------------------------------------- run from the protected copy

// The files Windows is to delete at its next start ("\??\" paths), from the
// pending operations of the session manager.
std::vector<std::wstring> RemovalsAtRestart() {
    std::vector<std::wstring> files;
    wchar_t data[32768] = {};
    DWORD size = sizeof(data) - 4;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                       L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return files;
    std::vector<std::wstring> entries;  // pairs of (file, new name); no new name: deleted
    for (size_t i = 0; i < size / sizeof(wchar_t);) {
        entries.emplace_back(data + i);
        i += entries.back().size() + 1;
    }
    for (size_t i = 0; i + 1 < entries.size(); i += 2)
        if (entries[i + 1].empty()) files.push_back(Lower(entries[i]));
    return files;
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item) {
    return std::find(list.begin(), list.end(), Lower(item)) != list.end();
}

// Wine's per-program DLL override setupapi=native,builtin, removed again by the
// destructor: the program takes a setupapi.dll beside it, else Wine's own.
class NativeSetupApiFor {
public:
    explicit NativeSetupApiFor(const wchar_t* exeName)
        : m_key(std::wstring(L"Software\\Wine\\AppDefaults\\") + exeName + L"\\DllOverrides") {
        const wchar_t order[] = L"native,builtin";
        ::RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), L"setupapi", REG_SZ, order, sizeof(order));
    }
    ~NativeSetupApiFor() {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), L"setupapi");
        ::RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str());  // only when nothing else is left in it
    }
    NativeSetupApiFor(const NativeSetupApiFor&) = delete;
    NativeSetupApiFor& operator=(const NativeSetupApiFor&) = delete;

private:
    std::wstring m_key;
};

// Started by the task, the wizard runs from the protected copy: the copy stays
// while it runs, goes at the next restart once the window closes (its files moved
// out into a folder of their own beside it, deleted from there), and a new copy
// made before that restart is not among what the restart deletes.
TEST_F(WizardStart, CopyTheWizardRunsFromGoesAtTheNextRestart) {
    const std::wstring copy = protcopy::ProtectedFolder();
    ASSERT_FALSE(copy.empty());
    // Wine keeps no access lists: the wizard sees the ones Windows keeps through
    // the simulated PC's SetupAPI beside it (acl_model.h).
    ASSERT_TRUE(program_.CopyIn(OwnFolder() + L"..\\simpc\\setupapi.dll", L"setupapi.dll"));
    NativeSetupApiFor wizardSeesAccessLists(L"VanticWizard.exe");
    const std::vector<std::wstring> names = {L"VanticWizard.exe", L"KSACPI.DLL", L"KsMultiLang.dll",
                                             L"RegSchdTask.exe"};
    auto makeCopy = [&] {
        started::HeldFolder held(program_.Path(), L"VanticWizard.exe");
        return protcopy::MakeProtectedCopy(held, copy);
    };
    ASSERT_TRUE(makeCopy());
    {
        Child wizard;
        ASSERT_TRUE(wizard.Start(Quoted(copy + L"VanticWizard.exe")));
        ASSERT_NE(nullptr, WaitForMainWindow(wizard, 8000));
        ::Sleep(500);
        EXPECT_TRUE(FileThere(copy + L"VanticWizard.exe")) << "the copy in use went at show";
        CloseAndExpectExitCode0(wizard);
    }
    const auto pending = RemovalsAtRestart();
    const std::wstring removed = Lower(L"\\??\\" + copy.substr(0, copy.size() - 13) + L"VanticWizard.removed-");
    for (const std::wstring& name : names) {
        EXPECT_FALSE(FileThere(copy + name)) << "still in the copy: " << Narrow(name);
        const bool atRestart = std::any_of(pending.begin(), pending.end(), [&](const std::wstring& p) {
            return p.compare(0, removed.size(), removed) == 0 && p.size() > name.size() &&
                   p.compare(p.size() - name.size() - 1, std::wstring::npos, Lower(L"\\" + name)) == 0;
        });
        EXPECT_TRUE(atRestart) << "not deleted at the next restart: " << Narrow(name);
    }
    EXPECT_TRUE(!FileThere(copy) || Contains(pending, L"\\??\\" + copy.substr(0, copy.size() - 1)));

    ASSERT_TRUE(makeCopy());
    for (const std::wstring& name : names) EXPECT_FALSE(Contains(RemovalsAtRestart(), L"\\??\\" + copy + name));
    protcopy::RemoveProtectedCopy(copy);
    EXPECT_FALSE(FileThere(copy));

    // The wizard installed there by someone else stays.
    ::CreateDirectoryW(copy.substr(0, copy.size() - 13).c_str(), nullptr);
    ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
    for (const wchar_t* name : {L"VanticWizard.exe", L"KSACPI.DLL", L"KsMultiLang.dll", L"RegSchdTask.exe"})
        ASSERT_TRUE(::CopyFileW((program_ / name).c_str(), (copy + name).c_str(), FALSE));
    {
        Child wizard;
        ASSERT_TRUE(wizard.Start(Quoted(copy + L"VanticWizard.exe")));
        ASSERT_NE(nullptr, WaitForMainWindow(wizard, 8000));
        CloseAndExpectExitCode0(wizard);
    }
    EXPECT_FALSE(Contains(RemovalsAtRestart(), L"\\??\\" + copy + L"VanticWizard.exe"));
    // The task tool that the window started runs from there too: only once it has
    // ended can the folder go, or a later test finds a stranger's folder in its way.
    const std::wstring tool = copy + L"RegSchdTask.exe";
    for (int i = 0; i < 150 && FileThere(tool) && !::DeleteFileW(tool.c_str()); ++i) ::Sleep(100);
    EXPECT_FALSE(FileThere(tool)) << "the task tool did not end";
    RemoveTree(copy.substr(0, copy.size() - 14));  // "Kestova" and everything in it
}

// ---------------------------------------------------------------- version gate

// Wine's per-program Windows version, removed again by the destructor.
class WineVersionFor {
public:
    WineVersionFor(const wchar_t* exeName, const wchar_t* version)
        : m_key(std::wstring(L"Software\\Wine\\AppDefaults\\") + exeName) {
        HKEY key = nullptr;
        ::RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        tarn::unique_hkey owner(key);
        ::RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    }
    ~WineVersionFor() {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), L"Version");
        ::RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str());  // only when nothing else is left in it
    }

private:
    std::wstring m_key;
};

// The wizard's main window, visible or not.
HWND UnownedWindowOf(DWORD pid) {
    struct Ctx {
        DWORD pid;
        HWND found;
    } ctx{pid, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(lp);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            wchar_t title[64] = {}, cls[64] = {};
            ::GetWindowTextW(hwnd, title, 64);
            ::GetClassNameW(hwnd, cls, 64);
            if (owner == c->pid && !::GetWindow(hwnd, GW_OWNER) && !wcscmp(title, L"VanticWizard") &&
                wcscmp(cls, L"#32770"))
                c->found = hwnd;
            return c->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

struct VersionCase {
    const wchar_t* wineVersion;
    bool expectBox;
};

class VersionGate : public WizardStart, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionGate, OlderThanWindows7GetsTheTranslatedBoxBeforeTheWindow) {
    WineVersionFor version(L"VanticWizard.exe", GetParam().wineVersion);
    Child wizard;
    ASSERT_TRUE(wizard.Start(CommandLine(L"")));
    HWND box = nullptr, main = nullptr;
    const auto t0 = Clock::now();
    while (!box && !main && SecondsSince(t0) < 10 && !wizard.WaitExit(20)) {
        box = MessageBoxOf(wizard.Pid());
        main = MainWindowOf(wizard.Pid());
    }
    const std::wstring log = program_ / L"RegSchdTask.log";
    if (!GetParam().expectBox) {
        ASSERT_NE(nullptr, main);
        EXPECT_EQ(nullptr, MessageBoxOf(wizard.Pid()));
        CloseAndExpectExitCode0(wizard);
        // The tool is started, not waited for: give it time to leave its trace.
        WaitForLines(log, 1, 5000);
        EXPECT_TRUE(FileThere(log)) << "the show event calls the task tool on a supported system";
        return;
    }
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(nullptr, main) << "the box comes before the main window";
    const HWND hiddenMain = UnownedWindowOf(wizard.Pid());  // created, not yet shown
    ASSERT_NE(nullptr, hiddenMain);
    wchar_t text[256] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 256);  // the message box's text control
    // The test runs in German (LC_ALL=de_DE.UTF-8).
    EXPECT_STREQ(L"Es wird nur Windows 7 oder neuer unterstützt.", text);

    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    const auto afterOk = Clock::now();
    bool mainShown = false;
    while (!wizard.WaitExit(0) && SecondsSince(afterOk) < 10) mainShown |= ::IsWindowVisible(hiddenMain) != FALSE;
    ASSERT_TRUE(wizard.WaitExit(0)) << "the window must close as soon as it is shown";
    EXPECT_EQ(0u, wizard.ExitCode());
    ::Sleep(300);  // a tool started by mistake would have left its trace by now
    EXPECT_FALSE(FileThere(log)) << "no task tool call on an unsupported system";
    EXPECT_TRUE(mainShown);
}

INSTANTIATE_TEST_SUITE_P(WineVersions, VersionGate,
                         ::testing::Values(VersionCase{L"winxp", true}, VersionCase{L"vista", true},
                                           VersionCase{L"win7", false}, VersionCase{L"win10", false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             return Narrow(info.param.wineVersion);
                         });

// ---------------------------------------------------------------- planted DLLs

// Machine setting that puts the current folder before the system folder in the
// standard DLL search; restored by the destructor.
class CurrentFolderSearchedFirst {
public:
    CurrentFolderSearchedFirst() {
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                          m_key.put(), nullptr);
        DWORD size = sizeof(m_old);
        m_hadValue = ::RegQueryValueExW(m_key.get(), kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&m_old),
                                        &size) == ERROR_SUCCESS;
        const DWORD off = 0;
        ::RegSetValueExW(m_key.get(), kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof(off));
    }
    ~CurrentFolderSearchedFirst() {
        if (m_hadValue)
            ::RegSetValueExW(m_key.get(), kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m_old), sizeof(m_old));
        else
            ::RegDeleteValueW(m_key.get(), kValue);
    }

private:
    static constexpr const wchar_t* kKey = L"System\\CurrentControlSet\\Control\\Session Manager";
    static constexpr const wchar_t* kValue = L"SafeDllSearchMode";
    tarn::unique_hkey m_key;
    DWORD m_old = 0;
    bool m_hadValue = false;
};

// Wine prefers file copies of uxtheme.dll over its own, as Windows
// does for DLLs outside KnownDLLs. Wine takes this only from the environment it
// was started in, so ctest sets it for these tests (see CMakeLists.txt).
::testing::AssertionResult PlantedCopiesPreferred() {
    wchar_t order[64] = {};
    ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", order, 64);
    if (std::wstring(order) == L"uxtheme=n,b") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "run this test with WINEDLLOVERRIDES=uxtheme=n,b";
}

// Plants uxtheme.dll beside the program and in the current folder, runs the
// program there (`run` starts it and ends it) and tells where it was loaded.
// Wine's user32 loads uxtheme.dll by its bare name once the program runs: only
// the process-wide DLL search lock-down keeps the planted copies out.
void ExpectPlantedThemeLibraryNotLoaded(const std::wstring& programName,
                                        const std::function<void(const std::wstring&, const LaunchOptions&)>& run) {
    TempFolder program(L"plantux-prog"), current(L"plantux-cwd"), controlHome(L"plantux-ctl");
    CopyProgram(program);
    ASSERT_TRUE(program.CopyIn(BinFolder() + L"RegSchdTask.exe", L"RegSchdTask.exe"));
    const std::wstring planted = AuxFolder() + L"plant\\uxtheme.dll";
    ASSERT_TRUE(program.CopyIn(planted, L"uxtheme.dll"));
    ASSERT_TRUE(current.CopyIn(planted, L"uxtheme.dll"));
    ASSERT_TRUE(PlantedCopiesPreferred());
    CurrentFolderSearchedFirst unsafeMachine;
    LaunchOptions options{current.Path(), {}, false};

    run(program / programName, options);
    EXPECT_FALSE(FileThere(program / L"uxtheme.dll.loaded")) << "loaded from the program folder";
    EXPECT_FALSE(FileThere(current / L"uxtheme.dll.loaded")) << "loaded from the current folder";

    // The same set-up without the lock-down does load them: the checks above can fail.
    ASSERT_TRUE(program.CopyIn(AuxFolder() + L"plant_control.exe", L"plant_control.exe"));
    ASSERT_TRUE(controlHome.CopyIn(AuxFolder() + L"plant_control.exe", L"plant_control.exe"));
    for (const TempFolder* home : {&program, &controlHome}) {
        Child control;
        ASSERT_TRUE(control.Start(Quoted(*home / L"plant_control.exe") + L" uxtheme.dll", options));
        ASSERT_TRUE(control.Finish(15000));
    }
    EXPECT_TRUE(FileThere(program / L"uxtheme.dll.loaded"));
    EXPECT_TRUE(FileThere(current / L"uxtheme.dll.loaded"));
}

TEST(DllPlanting, ThemeLibraryPlantedBesideTheWizardOrInItsCurrentFolderIsNotLoaded) {
    ExpectPlantedThemeLibraryNotLoaded(L"VanticWizard.exe", [](const std::wstring& exe, const LaunchOptions& options) {
        Child wizard;
        ASSERT_TRUE(wizard.Start(Quoted(exe), options));
        ASSERT_NE(nullptr, WaitForMainWindow(wizard, 8000));
        ::Sleep(1000);  // the first paint and its theme look-ups
        ASSERT_TRUE(CloseWizard(wizard));
        EXPECT_EQ(0u, wizard.ExitCode());
    });
}

// The task tool runs with the wizard's administrator rights.
TEST(DllPlanting, ThemeLibraryPlantedBesideTheTaskToolOrInItsCurrentFolderIsNotLoaded) {
    ExpectPlantedThemeLibraryNotLoaded(L"RegSchdTask.exe", [](const std::wstring& exe, const LaunchOptions& options) {
        Child tool;
        // Deleting a task that does not exist: the tool starts COM and the scheduler.
        ASSERT_TRUE(tool.Start(Quoted(exe) + L" -D -T:\"VwPlantingProbe\"", options));
        ASSERT_TRUE(tool.Finish(30000));
        EXPECT_EQ(0u, tool.ExitCode());
    });
}

// Windows 7 without update KB2533623 lacks SetDefaultDllDirectories, so the
// program's folder is still searched first for every DLL loaded by name. The probe
// takes the function away from itself and locks down its search as the wizard does:
// the theme library, loaded from the system folder before the first window, is
// what user32 and a bare-name load then find, not the copy planted beside it. Only
// taking the current folder out of the search (--old) does not keep the copy out.
TEST(DllPlanting, WithoutSetDefaultDllDirectoriesTheThemeLibraryPlantedBesideTheProgramIsNotLoaded) {
    ASSERT_TRUE(PlantedCopiesPreferred());
    const struct {
        const wchar_t* args;
        bool plantedLoaded;
    } cases[] = {{L"", false}, {L" --old", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("search_probe" + Narrow(c.args));
        TempFolder program(L"plantsearch"), current(L"plantsearch-cwd");
        ASSERT_TRUE(program.CopyIn(AuxFolder() + L"search_probe.exe", L"search_probe.exe"));
        ASSERT_TRUE(program.CopyIn(AuxFolder() + L"plant\\uxtheme.dll", L"uxtheme.dll"));
        Child probe;
        ASSERT_TRUE(
            probe.Start(Quoted(program / L"search_probe.exe") + c.args, LaunchOptions{current.Path(), {}, true}));
        ASSERT_TRUE(probe.Finish(15000));
        EXPECT_EQ(0u, probe.ExitCode());
        EXPECT_EQ(c.plantedLoaded, FileThere(program / L"uxtheme.dll.loaded"));
        const std::string got = Narrow(Lower(std::wstring(probe.Out().begin(), probe.Out().end())));
        EXPECT_EQ(c.plantedLoaded, got.find(Narrow(Lower(program.Path()))) == 0) << got;
        if (!c.plantedLoaded) {
            EXPECT_NE(std::string::npos, got.find("\\system32\\uxtheme.dll")) << got;
        }
    }
}

}  // namespace
