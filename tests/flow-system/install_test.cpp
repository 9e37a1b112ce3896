// The two installations from a support disc, on the real window: the setups are
// the disc stand-ins, started from a Wine-mapped CD-ROM drive.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "Utility/Handles.h"
#include "app/MainForm.h"
#include "app/WarningDlg.h"
#include "drive_map.h"
#include "child_process.h"
#include "pump.h"
#include "lang/KsMultiLangDll.h"
#include "system/PowerMgr.h"

namespace {

const wchar_t kDiscSettings[] = L"SOFTWARE\\VanticSim\\Disc";
const wchar_t kHybrid[] = L"SOFTWARE\\Vanticore\\VanticDriver";

// A support disc on the first free letter from K, holding the stand-in setups.
class Disc {
public:
    Disc(bool vga, bool driver, DWORD seconds) {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        const DWORD used = ::GetLogicalDrives();
        for (m_letter = L'K'; m_letter < L'Z' && (used & (1u << (m_letter - L'A'))); ++m_letter) {
        }
        m_folder = std::wstring(temp) + L"vw-install-disc";
        m_log = std::wstring(temp) + L"vw-install-runs.log";
        vwtest::RemoveTree(m_folder);
        ::DeleteFileW(m_log.c_str());
        ::CreateDirectoryW(m_folder.c_str(), nullptr);
        vwtest::WriteBytes(m_folder + L"\\.windows-label", "MB Support CD");
        const std::wstring setup = vwtest::OwnFolder() + L"..\\simpc\\disc\\KestovaSetup.exe";
        if (vga) Place(setup, L"Drivers", L"VGA");
        if (driver) Place(setup, L"Software", L"Vantic_Tandro");
        tarn::unique_hkey key;
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDiscSettings, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                          nullptr);
        ::RegSetValueExW(key.get(), L"VgaSeconds", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), 4);
        ::RegSetValueExW(key.get(), L"DriverSeconds", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), 4);
        ::RegSetValueExW(key.get(), L"RunLog", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_log.c_str()),
                         static_cast<DWORD>((m_log.size() + 1) * sizeof(wchar_t)));
        EXPECT_TRUE(simdisc::DefineDrive(m_letter, DRIVE_CDROM, simdisc::UnixPath(m_folder)));
    }
    ~Disc() {
        simdisc::DefineDrive(m_letter, DRIVE_NO_ROOT_DIR, "");
        vwtest::RemoveTree(m_folder);
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDiscSettings);
        ::DeleteFileW(m_log.c_str());
    }
    std::wstring Root() const { return std::wstring(1, m_letter) + L":\\"; }
    const std::wstring& Log() const { return m_log; }
    // The hybrid-driver setup ends without installing anything.
    void DriverInstallsNothing() const {
        tarn::unique_hkey key;
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDiscSettings, 0, KEY_SET_VALUE, key.put());
        const DWORD no = 0;
        ::RegSetValueExW(key.get(), L"DriverInstalls", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&no), 4);
    }
    // The hybrid-driver setup on the disc is no program at all: it cannot start.
    void BreakDriverSetup() const {
        vwtest::WriteBytes(m_folder + L"\\Software\\Vantic_Tandro\\KestovaSetup.exe", "not a program");
    }
    // The starts of one setup ("VGA" or "Driver"): "<parameters>\t<folder>\t<show>".
    std::vector<std::wstring> Starts(const wchar_t* which) const {
        std::vector<std::wstring> starts;
        const std::wstring head = std::wstring(L"start\t") + which + L"\t";
        for (const std::wstring& line : vwtest::ReadLines(m_log))
            if (line.compare(0, head.size(), head) == 0) starts.push_back(line.substr(head.size()));
        return starts;
    }

private:
    void Place(const std::wstring& setup, const wchar_t* dir, const wchar_t* sub) {
        ::CreateDirectoryW((m_folder + L"\\" + dir).c_str(), nullptr);
        ::CreateDirectoryW((m_folder + L"\\" + dir + L"\\" + sub).c_str(), nullptr);
        EXPECT_TRUE(::CopyFileW(setup.c_str(), (m_folder + L"\\" + dir + L"\\" + sub + L"\\KestovaSetup.exe").c_str(),
                                FALSE));
    }
    wchar_t m_letter = L'K';
    std::wstring m_folder, m_log;
};

// What the window looked like while a timer fired during a wait.
struct Sample {
    std::wstring step3;
    bool exitGreyed, step3Pictures, step4Row, visible;
};
std::vector<Sample> g_samples;
bool g_clickDuringWait = false;
bool g_closeDuringWait = false;
int g_answer = ui::mrCancel;
std::vector<std::wstring> g_dialogs;

void Click(HWND hwnd, const ui::Label* label) {
    const LPARAM at = MAKELPARAM(label->Left() + label->Width() / 2, label->Top() + label->Height() / 2);
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

void CALLBACK Watch(HWND, UINT, UINT_PTR timer, DWORD) {
    Tfrm_Main& f = *frm_Main;
    if (frmWarning->Visible()) {
        g_dialogs.push_back(frmWarning->labDescription->Caption() +
                            (frmWarning->labCancel->Visible() ? L" [OK, Cancel]" : L" [OK]"));
        frmWarning->SetModalResult(g_answer);
        return;
    }
    g_samples.push_back({f.labStep3_status->Caption(), f.imgBtnExit_x->Visible(),
                         f.imgStep3_btn_n->Visible() || f.imgStep3_1_btn_n->Visible(),
                         f.labStep4_status->Visible() || f.labStep4_1_status->Visible(), f.Visible()});
    if (g_clickDuringWait && f.labStep3_status->Caption() == TranslateText(L"Installing")) {
        g_clickDuringWait = false;
        Click(f.Handle(), f.labStep3_status);  // refused while the setup runs
        Click(f.Handle(), f.labExit);          // greyed: refused
    }
    if (g_closeDuringWait && f.labStep3_status->Caption() == TranslateText(L"Installing")) {
        g_closeDuringWait = false;
        ::KillTimer(nullptr, timer);  // nothing else comes to wake the wait
        ::SendMessageW(f.Handle(), WM_CLOSE, 0, 0);  // e.g. Alt+F4 or the end of the session
    }
}

std::vector<UINT> g_restarts;
BOOL WINAPI RecordRestart(UINT flags, DWORD) {
    g_restarts.push_back(flags);
    return TRUE;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kHybrid);
        g_samples.clear();
        g_dialogs.clear();
        g_restarts.clear();
        g_clickDuringWait = false;
        g_closeDuringWait = false;
        g_answer = ui::mrCancel;
        g_bRebootPending = false;
        g_bStep4Running = 0;
        g_bStep4UiLocked = 0;
        SetExitWindowsProc(RecordRestart);
        frm_Main = new Tfrm_Main();
        ui::Application::SetMainForm(frm_Main);
        frmWarning = new TfrmWarning(frm_Main);
        ::ShowWindow(frm_Main->Handle(), SW_SHOWNA);
        m_timer = ::SetTimer(nullptr, 0, 250, Watch);
    }
    void TearDown() override {
        ::KillTimer(nullptr, m_timer);
        vwtest::PumpUntil([] { return g_bStep4Running == 0; }, 10000);  // no worker outlives the test
        delete frmWarning;
        frmWarning = nullptr;
        ui::Application::SetMainForm(nullptr);
        delete frm_Main;
        frm_Main = nullptr;
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kHybrid);
        SetExitWindowsProc(nullptr);
    }
    // Pumps until the dialog has been answered or the time is up.
    static bool WaitForDialog(DWORD ms) {
        return vwtest::PumpUntil([] { return !g_dialogs.empty(); }, ms);
    }
    UINT_PTR m_timer = 0;
};

TEST_F(Install, Step3RunsItsSetupWithTheWindowAliveThenGoesStraightOnToStep4) {
    Disc disc(true, true, 2);
    frm_Main->ShowStep3Buttons(true, true);
    g_clickDuringWait = true;
    Click(frm_Main->Handle(), frm_Main->labStep3_status);  // returns when the setup has ended

    // While it ran: "Installing" as a plain status, Exit greyed, the window alive.
    bool installing = false;
    for (const Sample& s : g_samples)
        if (s.step3 == TranslateText(L"Installing")) {
            installing = true;
            EXPECT_TRUE(s.exitGreyed);
            EXPECT_FALSE(s.step3Pictures);
            EXPECT_TRUE(s.visible);
        }
    EXPECT_TRUE(installing) << "the window was not serviced during the setup";
    EXPECT_FALSE(g_clickDuringWait);  // the refused clicks were made
    const auto vga = disc.Starts(L"VGA");
    ASSERT_EQ(1u, vga.size());
    EXPECT_EQ(L"-s\t" + disc.Root() + L"\tshow=0", vga[0]);

    // Then "OK", Exit back, and step 4 under way without a click.
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep3_status->Caption());
    EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_TRUE(frm_Main->Timer2->Enabled());
    ASSERT_TRUE(WaitForDialog(15000));
    EXPECT_EQ(TranslateText(MessageTable[5]) + L" [OK, Cancel]", g_dialogs[0]);
    const auto hybrid = disc.Starts(L"Driver");
    ASSERT_EQ(1u, hybrid.size());
    EXPECT_EQ(L"\t" + disc.Root() + L"\tshow=0", hybrid[0]);
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep4_status->Caption());
    EXPECT_TRUE(g_bRebootPending);  // declined
    EXPECT_TRUE(g_restarts.empty());
}

TEST_F(Install, Step3WithoutTheStep4SetupOnTheDiscStillReadsOkThenAsksForTheDisc) {
    Disc disc(true, false, 1);
    frm_Main->ShowStep3Buttons(true, true);
    Click(frm_Main->Handle(), frm_Main->labStep3_status);

    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
    EXPECT_EQ(TranslateText(L"OK"), frm_Main->labStep3_status->Caption());
    EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());
    ASSERT_EQ(1u, g_dialogs.size());  // shown during the click, answered by the watch
    EXPECT_EQ(TranslateText(MessageTable[4]) + L" [OK, Cancel]", g_dialogs[0]);
    EXPECT_FALSE(frm_Main->Timer2->Enabled());
    EXPECT_TRUE(disc.Starts(L"Driver").empty());
}

TEST_F(Install, Step4SetupThatCannotStartOrInstallsNothingGivesTheButtonsBackWithoutAPrompt) {
    for (bool starts : {false, true}) {
        SCOPED_TRACE(starts ? "ends without installing" : "cannot start");
        g_dialogs.clear();
        g_bStep4UiLocked = 0;
        Disc disc(false, true, 1);
        if (starts) disc.DriverInstallsNothing();
        else disc.BreakDriverSetup();
        frm_Main->ShowStep4Buttons(true, true);
        Click(frm_Main->Handle(), frm_Main->labStep4_status);
        vwtest::PumpUntil([] { return !frm_Main->Timer2->Enabled(); }, 10000);

        EXPECT_FALSE(frm_Main->Timer2->Enabled());
        EXPECT_EQ(0, g_bStep4Running);
        EXPECT_FALSE(frm_Main->imgBtnExit_x->Visible());  // Exit usable again
        EXPECT_TRUE(frm_Main->labStep4_status->Visible());
        EXPECT_TRUE(frm_Main->imgStep4_btn_n->Visible());  // offered again
        EXPECT_EQ(TranslateText(L"Install from Kestova DVD"), frm_Main->labStep4_status->Caption());
        EXPECT_TRUE(g_dialogs.empty()) << "no restart prompt without the driver";
        EXPECT_EQ(starts ? 1u : 0u, disc.Starts(L"Driver").size());
        EXPECT_TRUE(g_restarts.empty());
    }
}

TEST_F(Install, ClosingTheWindowDuringTheStep3SetupEndsTheWaitAtOnceWithoutStep4) {
    Disc disc(true, true, 6);
    frm_Main->ShowStep3Buttons(true, true);
    // Hidden and without a mouse over it: neither the display nor mouse tracking
    // sends anything that could wake the wait once the close has been seen.
    ::ShowWindow(frm_Main->Handle(), SW_HIDE);
    vwtest::PumpFor(200);
    g_closeDuringWait = true;
    const DWORD started = ::GetTickCount();
    frm_Main->labStep3_statusClick();
    const DWORD waited = ::GetTickCount() - started;

    EXPECT_FALSE(g_closeDuringWait);  // the close was posted while "Installing"
    EXPECT_LT(waited, 4000u) << "the wait outlasted the close until the setup ended";
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // handed on to the loop
    EXPECT_FALSE(frm_Main->Timer2->Enabled());
    EXPECT_TRUE(disc.Starts(L"Driver").empty());

    // The setup goes on by itself and ends on its own.
    vwtest::WaitForLines(disc.Log(), 2, 10000);
    EXPECT_EQ(1u, disc.Starts(L"VGA").size());
    EXPECT_TRUE(disc.Starts(L"Driver").empty());
}

TEST_F(Install, SecondStep4ClickWithinTwoSecondsStartsNoSecondSetup) {
    Disc disc(false, true, 4);
    frm_Main->ShowStep4Buttons(true, true);
    Click(frm_Main->Handle(), frm_Main->labStep4_status);
    vwtest::PumpFor(600);
    EXPECT_TRUE(frm_Main->labStep4_status->Visible());  // nothing changes before the first tick
    Click(frm_Main->Handle(), frm_Main->labStep4_status);
    EXPECT_TRUE(frm_Main->Timer2->Enabled());
    vwtest::PumpFor(2200);
    // The installing look: the row hidden and Exit greyed, once.
    EXPECT_EQ(1, g_bStep4UiLocked);
    EXPECT_TRUE(frm_Main->imgBtnExit_x->Visible());
    EXPECT_FALSE(frm_Main->labStep4_status->Visible());
    EXPECT_EQ(1u, disc.Starts(L"Driver").size());

    g_answer = ui::mrOk;
    ASSERT_TRUE(WaitForDialog(15000));
    EXPECT_EQ(1u, disc.Starts(L"Driver").size());
    ASSERT_EQ(1u, g_restarts.size());  // OK: restart, then the wizard closes
    EXPECT_EQ(static_cast<UINT>(EWX_REBOOT), g_restarts[0]);
    EXPECT_FALSE(frm_Main->Visible());
}

}  // namespace
