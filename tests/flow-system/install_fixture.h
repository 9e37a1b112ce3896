// The installation tests' window, dialog answers and run-log helpers: the wizard
// window made fresh per test, a watch that samples it and answers the dialog.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Utility/Handles.h"
#include "app/MainForm.h"
#include "app/QuietRun.h"
#include "app/WarningDlg.h"
#include "disc_fixture.h"
#include "imports.h"
#include "process_times.h"
#include "child_process.h"
#include "pump.h"
#include "lang/KsMultiLangDll.h"
#include "pending_renames.h"
#include "sim_pc.h"
#include "system/Installation.h"
#include "system/PowerMgr.h"

// Shared by the installation tests' files: one fixture class, one set of globals.
namespace installfx {

using simdisc::Disc;

// What the window looked like while a timer fired during a wait.
struct Sample {
    std::wstring step3;
    bool exitGreyed, step3Pictures, step4Row, visible;
};
inline std::vector<Sample> g_samples;
inline bool g_clickDuringWait = false;
inline bool g_closeDuringWait = false;
inline int g_answer = ui::mrCancel;
inline std::vector<std::wstring> g_dialogs;

inline void Click(HWND hwnd, const ui::Label* label) {
    const LPARAM at = MAKELPARAM(label->Left() + label->Width() / 2, label->Top() + label->Height() / 2);
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, at);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

inline void CALLBACK Watch(HWND, UINT, UINT_PTR timer, DWORD) {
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
        ::KillTimer(nullptr, timer);                 // nothing else comes to wake the wait
        ::SendMessageW(f.Handle(), WM_CLOSE, 0, 0);  // e.g. Alt+F4 or the end of the session
    }
}

inline std::vector<UINT> g_restarts;
inline BOOL WINAPI RecordRestart(UINT flags, DWORD) {
    g_restarts.push_back(flags);
    return TRUE;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        simpc::RemoveHybrid();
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
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        simpc::RemoveHybrid();
        SetExitWindowsProc(nullptr);
        // What a setup still running at its end left for the next start of the
        // prefix is not done there: the list goes back as it was, the folders now.
        for (const std::wstring& temp : SetupTemps())
            if (std::find(m_temps.begin(), m_temps.end(), temp) == m_temps.end()) vwtest::RemoveTree(temp);
    }
    // The setups' TEMP folders in the Windows folder's Temp now.
    static std::vector<std::wstring> SetupTemps() {
        wchar_t windows[MAX_PATH] = {};
        ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
        const std::wstring temp = std::wstring(windows) + L"\\Temp\\";
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW fd;
        const tarn::unique_hfind find(::FindFirstFileW((temp + L"VW-*").c_str(), &fd));
        if (find) do
                found.push_back(temp + fd.cFileName);
            while (::FindNextFileW(find.get(), &fd));
        return found;
    }
    vwtest::KeepPendingRenames m_pending;
    const std::vector<std::wstring> m_temps = SetupTemps();
    // Pumps until the dialog has been answered or the time is up.
    static bool WaitForDialog(DWORD ms) {
        return vwtest::PumpUntil([] { return !g_dialogs.empty(); }, ms);
    }
    UINT_PTR m_timer = 0;
};

inline bool Has(const std::vector<std::wstring>& events, const std::wstring& event) {
    for (const std::wstring& e : events)
        if (e == event) return true;
    return false;
}

// Lines of the log at its default place so far, and whether the window wrote
// `text` into it after the first `since` of them, as this process.
inline size_t DefaultLogLines() { return vwtest::ReadLines(quiet::DefaultLogPath()).size(); }
inline bool WindowLogged(const std::wstring& text, size_t since) {
    const std::wstring who = L"Window, process " + std::to_wstring(::GetCurrentProcessId()) + L": " + text;
    const std::vector<std::wstring> lines = vwtest::ReadLines(quiet::DefaultLogPath());
    for (size_t i = since; i < lines.size(); ++i)
        if (lines[i].find(who) != std::wstring::npos) return true;
    return false;
}

// The disc is taken out at the moment the next program is started: after the
// wizard found its setup, before the setup runs.
using CreateProcessWFn = decltype(&::CreateProcessW);
inline CreateProcessWFn g_createProcess = nullptr;
inline const Disc* g_ejectAtStart = nullptr;
inline BOOL WINAPI EjectThenCreateProcess(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                                          BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir, LPSTARTUPINFOW si,
                                          LPPROCESS_INFORMATION pi) {
    if (g_ejectAtStart) {
        g_ejectAtStart->Eject();
        g_ejectAtStart = nullptr;
    }
    return g_createProcess(app, cmd, pa, ta, inherit, flags, env, dir, si, pi);
}

}  // namespace installfx

using namespace installfx;
