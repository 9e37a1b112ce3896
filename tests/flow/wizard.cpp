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

const wchar_t kCard[] = L"PCI\\VEN_10DE&DEV_1C82&SUBSYS_85CF1043&REV_A1\\4&2A5F1D3&0&0008";
const wchar_t kCard2[] = L"PCI\\VEN_1002&DEV_6779&SUBSYS_30001462&REV_00\\4&1B0C3D8&0&0010";
const wchar_t kStray[] = L"PCI\\VEN_1A03&DEV_2000&SUBSYS_20001A03&REV_41\\4&3C1D2E0&0&00E0";
const wchar_t kOnBoard[] = L"PCI\\VEN_8086&DEV_3E92&SUBSYS_86941043&REV_00\\3&11583659&0&10";
const wchar_t kStandardDriver[] = L"@display.inf,%std%;(Standard display types)";
const wchar_t kEnum[] = L"System\\ControlSet001\\Enum\\";
const wchar_t kFirmware[] = L"SOFTWARE\\Kestova\\FirmwareSim";
const wchar_t kHybrid[] = L"SOFTWARE\\Vanticore\\VanticDriver";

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

void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text, REGSAM view = 0) {
    tarn::unique_hkey key;
    RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(), nullptr);
    RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::wstring ToolLog() { return vwtest::TaskToolLog(); }

// A display adapter of the simulated PC.
simpc::Device Adapter(const wchar_t* instanceId, const wchar_t* ven, const wchar_t* dev, long long bus,
                      long long address = 0) {
    simpc::Device d;
    d.instanceId = instanceId;
    d.compatibleIds = simpc::DisplayIds(ven, dev);
    d.busNumber = bus;
    d.address = address;
    return d;
}

std::vector<simpc::Device> Devices(const PcSetup& pc) {
    std::vector<simpc::Device> devices;
    simpc::Device bridge;
    bridge.instanceId = L"PCI\\VEN_8086&DEV_3EC2&SUBSYS_86941043&REV_07\\3&11583659&0&00";
    bridge.compatibleIds = simpc::OtherClassIds(L"8086", L"06");
    devices.push_back(bridge);
    if (pc.onBoard) devices.push_back(Adapter(kOnBoard, L"8086", L"3E92", 0, 0x20000));
    if (pc.card) devices.push_back(Adapter(kCard, L"10DE", L"1C82", 1));
    if (pc.cardWithoutDriver) devices.push_back(Adapter(kCard2, L"1002", L"6779", 2));
    // -1 as a signed 32-bit number
    if (pc.strayAdapter) devices.push_back(Adapter(kStray, L"1A03", L"2000", 0xFFFFFFFFll));
    return devices;
}

// The hybrid driver's key, gone from both registry views.
void RemoveHybridKey() {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        tarn::unique_hkey parent;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vanticore", 0, KEY_ALL_ACCESS | view, parent.put()) ==
            ERROR_SUCCESS)
            RegDeleteTreeW(parent.get(), L"VanticDriver");
    }
}

}  // namespace

std::wstring Translate(const wchar_t* text) { return TranslateText(text); }

Wizard::Wizard(const PcSetup& pc) : m_pc(Devices(pc)) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kEnum) + L"PCI").c_str());
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kEnum) + kCard, L"Mfg", L"Vendor Graphics Corporation");
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kEnum) + kStray, L"Mfg", kStandardDriver);
    SetText(HKEY_LOCAL_MACHINE, std::wstring(kEnum) + kOnBoard, L"Mfg",
            pc.onBoardDriver ? L"Kestova Graphics" : kStandardDriver);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kFirmware);
    tarn::unique_hkey fw;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, kFirmware, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, fw.put(), nullptr);
    if (pc.igpu != kNoSwitch)
        RegSetValueExW(fw.get(), L"11070015", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pc.igpu), sizeof(DWORD));
    RemoveHybridKey();
    if (pc.hybrid) SetText(HKEY_LOCAL_MACHINE, kHybrid, L"InstallDirectory", pc.installDirectory, pc.hybridView);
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
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kFirmware);
    RemoveHybridKey();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kEnum) + L"PCI").c_str());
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

DWORD Wizard::FirmwarePending() const {
    DWORD value = ~0u, size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kFirmware, L"11070015.Pending", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return ~0u;
    return value;
}

}  // namespace flow
