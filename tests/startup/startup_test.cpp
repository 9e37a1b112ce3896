// Start-up of the real VanticWizard.exe, each test on its own copy of the program
// folder: the single-instance guard, the "-d" wait, the Windows version gate and
// the DLL search lock-down against planted DLLs.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"

using namespace vwtest;
using Clock = std::chrono::steady_clock;

namespace {

std::wstring BinFolder() { return OwnFolder() + L"..\\bin\\"; }
std::wstring AuxFolder() { return OwnFolder() + L"startup-aux\\"; }

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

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
    std::wstring CommandLine(const std::wstring& tail) const { return Quoted(Exe()) + (tail.empty() ? L"" : L" " + tail); }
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

// ---------------------------------------------------------------- version gate

// Wine's per-program Windows version, removed again by the destructor.
class WineVersionFor {
public:
    WineVersionFor(const wchar_t* exeName, const wchar_t* version) : m_key(std::wstring(L"Software\\Wine\\AppDefaults\\") + exeName) {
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
            if (owner == c->pid && !::GetWindow(hwnd, GW_OWNER) && !wcscmp(title, L"VanticWizard") && wcscmp(cls, L"#32770"))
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
        for (int i = 0; i < 250 && !FileThere(log); ++i) ::Sleep(20);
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
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return Narrow(info.param.wineVersion); });

// ---------------------------------------------------------------- planted DLLs

// Machine setting that puts the current folder before the system folder in the
// standard DLL search; restored by the destructor.
class CurrentFolderSearchedFirst {
public:
    CurrentFolderSearchedFirst() {
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, m_key.put(), nullptr);
        DWORD size = sizeof(m_old);
        m_hadValue = ::RegQueryValueExW(m_key.get(), kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&m_old), &size) == ERROR_SUCCESS;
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

std::wstring LoadedModulePath(HANDLE process, const wchar_t* baseName) {
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!::EnumProcessModulesEx(process, modules, sizeof(modules), &needed, LIST_MODULES_ALL)) return L"";
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i) {
        wchar_t name[MAX_PATH] = {}, path[MAX_PATH] = {};
        ::GetModuleBaseNameW(process, modules[i], name, MAX_PATH);
        if (_wcsicmp(name, baseName) != 0) continue;
        ::GetModuleFileNameExW(process, modules[i], path, MAX_PATH);
        return path;
    }
    return L"";
}

std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = towlower(c);
    return s;
}

// The pictures no longer need the system's picture library; the theme library, which
// user32 loads by bare name into every window program, shows the lock-down instead.
TEST(DllPlanting, SystemLibraryPlantedBesideTheProgramOrInTheCurrentFolderIsNotLoaded) {
    TempFolder program(L"plant-prog"), current(L"plant-cwd"), controlHome(L"plant-ctl");
    CopyProgram(program);
    const std::wstring planted = AuxFolder() + L"plant\\uxtheme.dll";
    ASSERT_TRUE(program.CopyIn(planted, L"uxtheme.dll"));
    ASSERT_TRUE(current.CopyIn(planted, L"uxtheme.dll"));
    ASSERT_TRUE(program.CopyIn(AuxFolder() + L"plant_control.exe", L"plant_control.exe"));
    ASSERT_TRUE(controlHome.CopyIn(AuxFolder() + L"plant_control.exe", L"plant_control.exe"));

    // As Windows does for DLLs outside KnownDLLs, Wine is to prefer a file copy
    // over its built-in library. Wine takes this only from the environment it
    // was started in, so ctest sets it for this test (see CMakeLists.txt).
    wchar_t order[64] = {};
    ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", order, 64);
    ASSERT_STREQ(L"uxtheme=n,b", order) << "run this test with WINEDLLOVERRIDES=uxtheme=n,b";
    // And the machine searches the current folder before the system folder.
    CurrentFolderSearchedFirst unsafeMachine;
    LaunchOptions options{current.Path(), {}, false};

    {
        Child wizard;
        ASSERT_TRUE(wizard.Start(Quoted(program / L"VanticWizard.exe"), options));
        ASSERT_NE(nullptr, WaitForMainWindow(wizard, 8000));
        wchar_t system[MAX_PATH] = {};
        ::GetSystemDirectoryW(system, MAX_PATH);
        std::wstring loaded;
        for (int i = 0; i < 50 && loaded.empty(); ++i, ::Sleep(100))
            loaded = LoadedModulePath(wizard.Process(), L"uxtheme.dll");
        EXPECT_EQ(Lower(std::wstring(system) + L"\\uxtheme.dll"), Lower(loaded))
            << "the theme library comes from the system folder";
        ASSERT_TRUE(CloseWizard(wizard));
        EXPECT_EQ(0u, wizard.ExitCode());
    }
    EXPECT_FALSE(FileThere(program / L"uxtheme.dll.loaded")) << "loaded from the program folder";
    EXPECT_FALSE(FileThere(current / L"uxtheme.dll.loaded")) << "loaded from the current folder";

    // The same set-up without the lock-down does load them: the checks above can fail.
    for (const TempFolder* home : {&program, &controlHome}) {
        Child control;
        ASSERT_TRUE(control.Start(Quoted(*home / L"plant_control.exe") + L" uxtheme.dll", options));
        ASSERT_TRUE(control.Finish(15000));
    }
    EXPECT_TRUE(FileThere(program / L"uxtheme.dll.loaded"));
    EXPECT_TRUE(FileThere(current / L"uxtheme.dll.loaded"));
}

}  // namespace
