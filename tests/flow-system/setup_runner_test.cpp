// The one place setups are run: a TEMP of the setup's own that only
// administrators may change and that goes afterwards, the disc's media locked
// from before the proof until the installation is over, and a disc changed
// between proof and start starting nothing. On the real window (steps 3 and 4)
// and through the runner itself; the unattended run's side is in tests/quiet.
#include "install_fixture.h"

#include <winioctl.h>

#include <mutex>

#include "imports.h"
#include "pending_renames.h"
#include "system/SetupRunner.h"

namespace {

using simdisc::LaunchWatch;

std::wstring WindowsTemp() {
    wchar_t windows[MAX_PATH] = {};
    ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\Temp\\";
}

bool StartsWith(const std::wstring& s, const std::wstring& head) {
    return s.size() >= head.size() && _wcsnicmp(s.c_str(), head.c_str(), head.size()) == 0;
}

// ---------------------------------------------------------------- the setup's TEMP

TEST_F(Install, LaunchersUnpackIntoAFolderOnlyAdministratorsMayChangeThatIsGoneAfterwards) {
    Disc disc(true, true, 2);
    disc.Set(L"VgaLauncher", 1);
    disc.Set(L"DriverLauncher", 1);
    LaunchWatch watch(disc);
    frm_Main->ShowStep3Buttons(true, true);
    Click(frm_Main->Handle(), frm_Main->labStep3_status);  // step 3 on the window thread, step 4 on its worker
    ASSERT_TRUE(WaitForDialog(40000)) << "no restart prompt after both setups";

    const auto launches = watch.Launches();
    ASSERT_EQ(2u, launches.size());
    EXPECT_NE(launches[0].temp, launches[1].temp) << "each setup gets a folder of its own";
    for (const LaunchWatch::Seen& seen : launches) {
        SCOPED_TRACE(vwtest::Narrow(seen.which));
        EXPECT_TRUE(StartsWith(seen.temp, WindowsTemp() + L"VW-")) << vwtest::Narrow(seen.temp);
        EXPECT_EQ(seen.temp, seen.tmp);
        EXPECT_TRUE(StartsWith(seen.program, seen.temp + L"\\KestovaSetup-")) << vwtest::Narrow(seen.program);
        EXPECT_TRUE(seen.onlyAdministrators) << "a user could have made or changed what the launcher unpacked into";
        EXPECT_FALSE(vwtest::Exists(seen.temp)) << "the folder was left behind";
    }
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep4_status->Caption());
}

TEST(SetupRunner, WhatIsStillInUseInTheSetupsTempGoesAtTheNextRestart) {
    vwtest::KeepPendingRenames keep;
    Disc disc(true, false, 2);
    disc.Set(L"VgaLauncher", 1);
    std::vector<LaunchWatch::Seen> launches;
    {
        LaunchWatch watch(disc, true);  // holds a file in the setup's TEMP until the end of this block
        const install::Outcome outcome = install::RunSetup(disc.VgaSetup(), L"-s", disc.Root());
        EXPECT_EQ(static_cast<int>(install::Outcome::Kind::Ended), static_cast<int>(outcome.kind));
        launches = watch.Launches();
        ASSERT_EQ(1u, launches.size());
        const std::wstring temp = launches[0].temp, held = temp + L"\\" + LaunchWatch::kHeld;
        EXPECT_TRUE(vwtest::Exists(held)) << "a file in use was deleted";
        EXPECT_FALSE(vwtest::Exists(temp + L"\\KestovaSetup-VGA")) << "what was not in use is not gone";
        // At the next start: the file first, then its folder.
        const std::vector<std::wstring> deletions = vwtest::PendingDeletions();
        int file = -1, folder = -1;
        for (int i = 0; i < static_cast<int>(deletions.size()); ++i) {
            if (vwtest::SamePath(deletions[i], held)) file = i;
            if (vwtest::SamePath(deletions[i], temp)) folder = i;
        }
        EXPECT_GE(file, 0) << "the file in use is not deleted at the next start";
        EXPECT_GT(folder, file) << "the folder is not deleted at the next start, after its file";
    }
    vwtest::RemoveTree(launches[0].temp);
}

// Someone made the folder of the first name the runner tries before it did.
std::wstring g_madeFirst;
decltype(&::CreateDirectoryW) g_realCreateDirectory = nullptr;
BOOL WINAPI SomeoneMadeItFirst(LPCWSTR path, LPSECURITY_ATTRIBUTES sa) {
    if (g_madeFirst.empty() && path && StartsWith(path, WindowsTemp() + L"VW-")) {
        g_madeFirst = path;
        g_realCreateDirectory(path, nullptr);  // a folder of his own, with what it inherits
    }
    return g_realCreateDirectory(path, sa);
}

TEST(SetupRunner, AFolderSomeoneMadeFirstIsNeverTheSetupsTemp) {
    vwtest::ScopedImport made("kernel32.dll", "CreateDirectoryW", reinterpret_cast<void*>(&SomeoneMadeItFirst));
    ASSERT_TRUE(made.Replaced());
    g_realCreateDirectory = made.Previous<decltype(&::CreateDirectoryW)>();
    g_madeFirst.clear();
    Disc disc(true, false, 1);
    disc.Set(L"VgaLauncher", 1);
    LaunchWatch watch(disc);
    const install::Outcome outcome = install::RunSetup(disc.VgaSetup(), L"-s", disc.Root());
    EXPECT_EQ(static_cast<int>(install::Outcome::Kind::Ended), static_cast<int>(outcome.kind));
    const auto launches = watch.Launches();
    ASSERT_FALSE(g_madeFirst.empty()) << "no folder was made in the Windows folder's Temp";
    ASSERT_EQ(1u, launches.size());
    EXPECT_FALSE(vwtest::SamePath(g_madeFirst, launches[0].temp)) << "the setup got the folder someone made first";
    EXPECT_TRUE(launches[0].onlyAdministrators);
    EXPECT_TRUE(vwtest::Exists(g_madeFirst)) << "someone else's folder was removed";
    ::RemoveDirectoryW(g_madeFirst.c_str());
}

// ---------------------------------------------------------------- the disc's media locked

// What happens to the drive, the setup's file and its process, in order.
std::mutex g_eventLock;
std::vector<std::string> g_events;
std::wstring g_setupPath;
const Disc* g_lockedDisc = nullptr;
bool g_grantLock = true;
void Note(const std::string& event) {
    std::lock_guard<std::mutex> lock(g_eventLock);
    if (g_events.empty() || g_events.back() != event) g_events.push_back(event);
}

decltype(&::DeviceIoControl) g_realIoControl = nullptr;
BOOL WINAPI RecordMediaLock(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD got,
                            LPOVERLAPPED overlapped) {
    if (code != IOCTL_STORAGE_MEDIA_REMOVAL || inSize < sizeof(PREVENT_MEDIA_REMOVAL))
        return g_realIoControl(device, code, in, inSize, out, outSize, got, overlapped);
    const bool prevent = static_cast<PREVENT_MEDIA_REMOVAL*>(in)->PreventMediaRemoval != FALSE;
    if (prevent) {
        Note(g_grantLock ? "lock" : "lock refused");
    } else {
        Note(Has(g_lockedDisc->Events(), L"end\tVGA") ? "unlock after the installation" : "unlock before its end");
    }
    if (prevent && !g_grantLock) {
        ::SetLastError(ERROR_INVALID_FUNCTION);  // a drive without a lock
        return FALSE;
    }
    return TRUE;
}
decltype(&::CreateFileW) g_realCreateFile = nullptr;
HANDLE WINAPI RecordOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                         DWORD flags, HANDLE templ) {
    if (path && vwtest::SamePath(path, g_setupPath)) Note("setup opened");
    return g_realCreateFile(path, access, share, sa, disposition, flags, templ);
}
decltype(&::CreateProcessW) g_realCreateProcess = nullptr;
BOOL WINAPI RecordStart(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta, BOOL inherit,
                        DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
    Note("process made");
    return g_realCreateProcess(app, cmd, pa, ta, inherit, flags, env, dir, si, pi);
}

TEST(SetupRunner, TheMediaIsLockedFromBeforeTheProofUntilTheInstallationIsOverWhereTheDriveCan) {
    vwtest::ScopedImport ioControl("kernel32.dll", "DeviceIoControl", reinterpret_cast<void*>(&RecordMediaLock));
    vwtest::ScopedImport open("kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&RecordOpen));
    vwtest::ScopedImport start("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&RecordStart));
    ASSERT_TRUE(ioControl.Replaced() && open.Replaced() && start.Replaced());
    g_realIoControl = ioControl.Previous<decltype(&::DeviceIoControl)>();
    g_realCreateFile = open.Previous<decltype(&::CreateFileW)>();
    g_realCreateProcess = start.Previous<decltype(&::CreateProcessW)>();
    for (bool grant : {true, false}) {
        SCOPED_TRACE(grant ? "a drive that locks" : "a drive that refuses the lock");
        Disc disc(true, false, 1);
        g_lockedDisc = &disc;
        g_setupPath = disc.VgaSetup();
        g_grantLock = grant;
        g_events.clear();
        const install::Outcome outcome = install::RunSetup(disc.VgaSetup(), L"-s", disc.Root());
        EXPECT_EQ(static_cast<int>(install::Outcome::Kind::Ended), static_cast<int>(outcome.kind));
        EXPECT_EQ(1u, disc.Starts(L"VGA").size());
        const std::vector<std::string> expected =
            grant ? std::vector<std::string>{"lock", "setup opened", "process made", "unlock after the installation"}
                  : std::vector<std::string>{"lock refused", "setup opened", "process made"};
        EXPECT_EQ(expected, g_events);
    }
    g_lockedDisc = nullptr;
}

// ---------------------------------------------------------------- a disc changed under the proof

// At the moment the proven setup is started, the disc in the drive is another.
const Disc* g_changeDisc = nullptr;
std::wstring g_changeTo;
std::vector<DWORD> g_madeProcesses;
BOOL WINAPI ChangeDiscThenStart(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                                BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si,
                                LPPROCESS_INFORMATION pi) {
    if (g_changeDisc) {
        EXPECT_TRUE(g_changeDisc->Change(g_changeTo));
        g_changeDisc = nullptr;
    }
    const BOOL made = g_realCreateProcess(app, cmd, pa, ta, inherit, flags, env, dir, si, pi);
    if (made) g_madeProcesses.push_back(pi->dwProcessId);
    return made;
}

TEST_F(Install, ADiscChangedBetweenProofAndStartStartsNothing) {
    vwtest::ScopedImport start("kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&ChangeDiscThenStart));
    ASSERT_TRUE(start.Replaced());
    g_realCreateProcess = start.Previous<decltype(&::CreateProcessW)>();
    const struct {
        const char* name;
        const wchar_t* variant;
        bool window;
    } cases[] = {
        {"a setup signed by a known publisher, run by the runner", L"vanticore", false},
        {"an unsigned program, step 3 in the window", L"unsigned", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_dialogs.clear();
        g_madeProcesses.clear();
        const size_t logged = DefaultLogLines();
        Disc disc(true, true, 1);
        g_changeDisc = &disc;
        g_changeTo = simdisc::SetupVariant(c.variant);
        if (c.window) {
            frm_Main->ShowStep3Buttons(true, true);
            frm_Main->labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
            Click(frm_Main->Handle(), frm_Main->labStep3_status);
            vwtest::PumpFor(300);
            // As with no disc: message 4 with OK alone, the buttons kept, step 4 not begun.
            ASSERT_EQ(1u, g_dialogs.size());
            EXPECT_EQ(TranslateText(MessageTable[4]) + L" [OK]", g_dialogs[0]);
            EXPECT_TRUE(frm_Main->btnStep3->Offered() && frm_Main->btnStep3_1->Offered());
            EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
            EXPECT_FALSE(frm_Main->Timer2->Enabled());
            EXPECT_TRUE(
                WindowLogged(L"Step 3: \"" + disc.VgaSetup() + L"\" is refused: what Windows started from it", logged))
                << "the reason went unrecorded";
        } else {
            const install::Outcome outcome = install::RunSetup(disc.VgaSetup(), L"-s", disc.Root());
            EXPECT_EQ(static_cast<int>(install::Outcome::Kind::Refused), static_cast<int>(outcome.kind));
            EXPECT_EQ(static_cast<int>(install::ProvenSetup::Verdict::Replaced), static_cast<int>(outcome.verdict));
        }
        EXPECT_EQ(nullptr, g_changeDisc) << "the start was not tried";
        ASSERT_EQ(1u, g_madeProcesses.size());
        tarn::unique_handle made(::OpenProcess(SYNCHRONIZE, FALSE, g_madeProcesses[0]));
        EXPECT_TRUE(!made || ::WaitForSingleObject(made.get(), 0) == WAIT_OBJECT_0) << "the process was left";
        ::Sleep(300);
        EXPECT_TRUE(disc.Events().empty())
            << "the program from the other disc ran: " << vwtest::Narrow(disc.Events().front());
    }
}

}  // namespace
