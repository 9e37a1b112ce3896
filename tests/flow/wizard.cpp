#include "wizard.h"

#include <deque>

#include "Utility/Handles.h"
#include "child_process.h"
#include "app/MainForm.h"
#include "app/WarningDlg.h"
#include "lang/KsMultiLangDll.h"
#include "system/PowerMgr.h"
#include "system/ProtectedCopy.h"

namespace flow {
namespace {

std::deque<Answer> g_answers;
std::vector<Shown> g_shown;
std::vector<UINT> g_restarts;
std::vector<size_t> g_toolRunsAtRestarts;

bool g_refuseRestarts = false;

BOOL WINAPI RecordRestart(UINT flags, DWORD) {
    g_restarts.push_back(flags);
    g_toolRunsAtRestarts.push_back(Wizard::ToolRuns().size());
    return g_refuseRestarts ? FALSE : TRUE;
}

// Fires inside the dialog's modal loop: notes what it shows and answers it.
void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR, DWORD) {
    if (!frmWarning || !frmWarning->Visible() || g_answers.empty()) return;
    Shown s;
    s.line1 = frmWarning->labDescription->Visible() ? frmWarning->labDescription->Caption() : L"";
    s.line2 = frmWarning->labDescription1->Visible() ? frmWarning->labDescription1->Caption() : L"";
    s.ok = frmWarning->labOK->Visible();
    s.cancel = frmWarning->labCancel->Visible();
    g_shown.push_back(s);
    const Answer a = g_answers.front();
    g_answers.pop_front();
    HWND h = frmWarning->Handle();
    if (a == Answer::Close) {
        PostMessageW(h, WM_CLOSE, 0, 0);
        return;
    }
    const ui::Label* label = a == Answer::Ok ? frmWarning->labOK : frmWarning->labCancel;
    const LPARAM at = MAKELPARAM(label->Left() + label->Width() / 2, label->Top() + label->Height() / 2);
    PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(h, WM_LBUTTONUP, 0, at);
}

std::wstring ToolLog() { return vwtest::TaskToolLog(); }

std::vector<simpc::Device> Devices(const PcSetup& pc) {
    using simpc::Adapter;
    std::vector<simpc::Device> devices;
    simpc::Device bridge;
    bridge.instanceId = simpc::kBridgeId;
    bridge.compatibleIds = simpc::OtherClassIds(L"8086", L"06");
    devices.push_back(bridge);
    if (pc.onBoard) devices.push_back(Adapter(simpc::kOnboardId, L"8086", L"3E92", 0, 0x20000));
    if (pc.card) devices.push_back(Adapter(simpc::kCardId, L"10DE", L"1C82", 1));
    if (pc.cardWithoutDriver) devices.push_back(Adapter(simpc::kSecondCardId, L"1002", L"6779", 2));
    // -1 as a signed 32-bit number
    if (pc.strayAdapter) devices.push_back(Adapter(simpc::kStrayId, L"1A03", L"2000", 0xFFFFFFFFll));
    return devices;
}

// The adapters' device keys, all of them.
const std::wstring kPciEnum = std::wstring(simpc::kEnumKey) + L"\\PCI";

}  // namespace

std::wstring Translate(const wchar_t* text) { return TranslateText(text); }

Wizard::Wizard(const PcSetup& pc) : m_pc(Devices(pc)) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPciEnum.c_str());
    simpc::SetDriver(simpc::kCardId, simpc::kCardDriver);
    simpc::SetDriver(simpc::kStrayId, simpc::kStandardDriver);
    simpc::SetDriver(simpc::kOnboardId, pc.onBoardDriver ? simpc::kOnboardDriver : simpc::kStandardDriver);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, simpc::kFirmwareKey);
    tarn::unique_hkey fw;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, simpc::kFirmwareKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, fw.put(), nullptr);
    if (pc.igpu != kNoSwitch) simpc::SetIgpu(pc.igpu);
    simpc::RemoveHybrid();
    if (pc.hybrid) simpc::InstallHybrid(pc.installDirectory, pc.hybridView);
    DeleteFileW(ToolLog().c_str());
    // A protected copy left by another test program of this prefix would count as
    // someone else's installation and keep the task from being registered.
    const std::wstring copy = protcopy::ProtectedFolder();
    vwtest::RemoveTree(copy.substr(0, copy.size() - std::wstring(L"\\VanticWizard\\").size()));

    g_answers.clear();
    g_shown.clear();
    g_restarts.clear();
    g_toolRunsAtRestarts.clear();
    g_refuseRestarts = false;
    SetExitWindowsProc(RecordRestart);
    g_bRebootPending = false;
    g_bStep4Running = 0;
    g_bStep4UiLocked = 0;
    g_nMsgIndex1 = 5;
    g_nMsgIndex2 = -1;

    frm_Main = new Tfrm_Main();
    ui::Application::SetMainForm(frm_Main);
    frmWarning = new TfrmWarning(frm_Main);
    SetTimer(nullptr, 0, 50, AnswerDialog);
}

Wizard::~Wizard() {
    delete frmWarning;
    frmWarning = nullptr;
    ui::Application::SetMainForm(nullptr);
    delete frm_Main;
    frm_Main = nullptr;
    MSG msg;  // a close of the main form asks the loop to end: not for the next test
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, simpc::kFirmwareKey);
    simpc::RemoveHybrid();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kPciEnum.c_str());
}

void Wizard::Answer(std::vector<flow::Answer> answers) { g_answers.assign(answers.begin(), answers.end()); }
const std::vector<Shown>& Wizard::Dialogs() const { return g_shown; }
const std::vector<UINT>& Wizard::Restarts() { return g_restarts; }
const std::vector<size_t>& Wizard::ToolRunsAtRestarts() { return g_toolRunsAtRestarts; }
void Wizard::RefuseRestarts(bool refuse) { g_refuseRestarts = refuse; }

void Wizard::Click(HWND hwnd, int x, int y) {
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

std::vector<std::wstring> Wizard::ToolRuns() {
    std::vector<std::wstring> runs;
    for (const std::wstring& line : vwtest::ReadLines(ToolLog())) runs.push_back(line.substr(0, line.find(L'\t')));
    return runs;
}

DWORD Wizard::FirmwarePending() const { return simpc::FirmwarePending(); }

}  // namespace flow
