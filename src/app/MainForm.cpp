#include "app/MainForm.h"

#include <shellapi.h>

#include <memory>
#include <new>

#include "GpuLib/KGL_GpuDevice.h"
#include "Utility/Files.h"
#include "Utility/Handles.h"
#include "Utility/SystemDlls.h"
#include "app/DriverCheck.h"
#include "app/StepChecks.h"
#include "app/SupportDisc.h"
#include "app/WarningDlg.h"
#include "app/resource.h"
#include "lang/KsMultiLangDll.h"
#include "system/DesktopShell.h"
#include "system/KsAcpi.h"
#include "system/Installation.h"
#include "system/PowerMgr.h"
#include "system/ProtectedCopy.h"

bool g_bWin7OrLater = false;
bool g_bCheckCard = true;
int32_t g_nCardCount = 0;
int32_t g_nCardDriverCount = 0;
int32_t g_nOnBoardCount = 0;
int32_t g_nOnBoardDriverCount = 0;
IGpuDevice* g_pGpuDevice = nullptr;
bool g_bRebootPending = false;
wchar_t g_szDiscRoot[10] = {};
std::wstring g_strStep4Setup;
std::atomic<int32_t> g_bStep4Running{0};
int32_t g_bStep4UiLocked = 0;

const wchar_t kSupportSiteUrl[] = L"https://www.kestova.com/support/download";

Tfrm_Main* frm_Main = nullptr;

namespace {

const wchar_t kTaskName[] = L"VanticWizard";

ui::LabelStyle Text(int height = 11) {
    ui::LabelStyle s;
    s.fontHeight = height;
    s.autoSize = true;
    return s;
}
ui::LabelStyle Paragraph(int height) {
    ui::LabelStyle s;
    s.fontHeight = height;
    s.wordWrap = true;
    return s;
}
// Step 1's status has no button: centred across its box only.
ui::LabelStyle StatusText(COLORREF color) {
    ui::LabelStyle s;
    s.color = color;
    s.align = ui::Align::Center;
    return s;
}
ui::LabelStyle ButtonText(COLORREF color, bool wrap) {
    ui::LabelStyle s;
    s.color = color;
    s.align = ui::Align::Center;
    s.centerVertically = true;
    s.wordWrap = wrap;
    return s;
}

// Starts a program through the shell, hidden, in the given folder. The
// process handle is returned when asked for; nothing is shown on failure.
tarn::unique_handle StartHidden(const std::wstring& file, const std::wstring& params, const std::wstring& folder,
                                bool wantProcess) {
    SHELLEXECUTEINFOW sei{sizeof(sei)};
    sei.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | (wantProcess ? SEE_MASK_NOCLOSEPROCESS : 0);
    sei.hwnd = nullptr;
    sei.lpVerb = L"open";
    sei.lpFile = file.c_str();
    sei.lpParameters = params.c_str();
    sei.lpDirectory = folder.c_str();
    sei.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&sei)) return tarn::unique_handle();
    return tarn::unique_handle(wantProcess ? sei.hProcess : nullptr);
}

void OpenSupportSite() { OpenAsDesktopUser(kSupportSiteUrl); }

// The task tool's run still in progress (the removal started at show, or a
// registration that outlasted its wait), and whether a registration of this run
// needs the protected copy at the next logon.
tarn::unique_handle g_taskTool;
bool g_bTaskCopyNeeded = false;

// Waits up to `ms` for the object with the window still painting; input waits in
// the queue until the wait is over, so no click acts in between. True when the
// object was signalled.
bool WaitPainting(HANDLE object, DWORD ms) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    for (;;) {
        // Paints first, also those already due: the wait below wakes only for new ones.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
            if (msg.message == WM_QUIT) {  // not ours to take: the loop outside ends on it
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            ::DispatchMessageW(&msg);
        }
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
        // Messages sent from other threads are answered too (the peek above delivers them).
        const DWORD r = ::MsgWaitForMultipleObjects(1, &object, FALSE, left, QS_PAINT | QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1) return false;  // time is up, or the wait failed
    }
}

// Proves a setup of the support disc away from the window thread, the window
// painting meanwhile: the first proof of a run loads the signature functions and
// the trusted roots, a few hundred milliseconds.
class TProofThread : public util::Thread {
public:
    explicit TProofThread(std::wstring path) : m_path(std::move(path)) {}
    install::ProvenSetup Take() { return std::move(m_setup); }

protected:
    void Execute() override { m_setup = install::ProvenSetup::Prove(m_path); }

private:
    const std::wstring m_path;
    install::ProvenSetup m_setup;
};

install::ProvenSetup ProveSetup(const std::wstring& path) {
    TProofThread proof(path);
    if (!proof.Start()) return install::ProvenSetup::Prove(path);
    // The thread object lives here: it may not go before its thread has ended.
    if (!WaitPainting(proof.Handle(), INFINITE)) proof.Wait();
    return proof.Take();
}

// Lets the task tool's run in progress end before the next one starts, so that
// a removal cannot delete a registration made after it. A run that outlasts the
// bound is ended: the next one then starts from a known state.
void FinishTaskTool() {
    if (!g_taskTool) return;
    if (!WaitPainting(g_taskTool.get(), 10000)) {
        ::TerminateProcess(g_taskTool.get(), 1);
        ::WaitForSingleObject(g_taskTool.get(), 2000);
    }
    g_taskTool.reset();
}

int ShowWarning(int index1, int index2, bool cancel, bool ok) {
    g_nMsgIndex1 = index1;
    g_nMsgIndex2 = index2;
    frmWarning->ShowBtnCancel(cancel);
    frmWarning->ShowBtnOK(ok);
    return frmWarning->ShowModal();
}

}  // namespace

// ---------------------------------------------------------------- construction

Tfrm_Main::Tfrm_Main() : ui::Form(L"VanticWizard", 636, 457, nullptr) {
    CreateComponents();

    // Operating-system gate: Windows 7 (6.1) or later.
    g_bWin7OrLater = steps::IsWin7OrLater();
    if (g_bDebugMode) g_bWin7OrLater = true;
    if (!g_bWin7OrLater) ui::ShowMessage(TranslateText(L"Only support Windows 7."));

    LayoutButtons();
    labStep1_status->Hide();
    ShowStep2Button(false, false);
    ShowStep3Buttons(false, false);
    ShowStep4Buttons(false, false);
    AcpiOpen();
    Button1->SetVisible(g_bDebugMode);
    Button2->SetVisible(g_bDebugMode);
    Button3->SetVisible(g_bDebugMode);
    ListBox1->SetVisible(g_bDebugMode);
    EnableExitButton(true);
    TranslateCaptions();
}

Tfrm_Main::~Tfrm_Main() = default;

void Tfrm_Main::CreateComponents() {
    const COLORREF blue = ui::clLightBlue;
    imgBG = Make<ui::Picture>(0, 0, IDP_BG_MAIN);
    Image2 = Make<ui::Picture>(3, 3, IDP_LOGO);
    labTitle = Make<ui::Label>(99, 16, 0, 0, L"Vanticore Tandro Zeta Wizard", Text(15));
    labTitleDescr1 = Make<ui::Label>(
        14, 64, 609, 33,
        L"Please follow the instructions to install Vanticore Tandro Zeta for enhanced graphical experience.",
        Paragraph(13));
    labTitleDescr2 = Make<ui::Label>(
        14, 103, 609, 33, L"The installation buttons are shown only when your system requires these items.",
        Paragraph(13));
    labStep1 = Make<ui::Label>(14, 176, 0, 0, L"Step 1. Check if graphics card driver is installed.", Text());
    labStep2 = Make<ui::Label>(14, 225, 0, 0, L"Step 2. Enable iGPU function.", Text());
    labStep3 = Make<ui::Label>(15, 271, 0, 0, L"Step 3. Install Intel Graphics Accelerator Driver.", Text());
    labStep4 = Make<ui::Label>(14, 321, 0, 0, L"Step 4. Install Vanticore Tandro Zeta driver.", Text());
    labStep1_status = Make<ui::Label>(388, 174, 118, 16, L"OK", StatusText(blue));
    imgBtnExit_n = Make<ui::Picture>(476, 407, IDP_BTN_N);
    imgBtnExit_o = Make<ui::Picture>(476, 407, IDP_BTN_O);
    imgStep2_btn_o = Make<ui::Picture>(387, 218, IDP_BTN_O);
    imgStep2_btn_n = Make<ui::Picture>(387, 218, IDP_BTN_N);
    labStep2_status = Make<ui::Label>(387, 218, 119, 29, L"Enable", ButtonText(blue, false));
    imgStep3_btn_o = Make<ui::Picture>(387, 270, IDP_BTN_O);
    imgStep3_btn_n = Make<ui::Picture>(387, 270, IDP_BTN_N);
    labStep3_status = Make<ui::Label>(391, 269, 111, 28, L"Install from Kestova DVD", ButtonText(blue, true));
    imgStep3_1_btn_o = Make<ui::Picture>(511, 270, IDP_BTN_O);
    imgStep3_1_btn_n = Make<ui::Picture>(511, 270, IDP_BTN_N);
    labStep3_1_status =
        Make<ui::Label>(515, 269, 111, 28, L"Download from Kestova official site", ButtonText(blue, true));
    imgStep4_btn_o = Make<ui::Picture>(387, 320, IDP_BTN_O);
    imgStep4_btn_n = Make<ui::Picture>(387, 320, IDP_BTN_N);
    labStep4_status = Make<ui::Label>(391, 319, 111, 28, L"Install from Kestova DVD", ButtonText(blue, true));
    imgStep4_1_btn_o = Make<ui::Picture>(511, 320, IDP_BTN_O);
    imgStep4_1_btn_n = Make<ui::Picture>(511, 320, IDP_BTN_N);
    labStep4_1_status =
        Make<ui::Label>(515, 319, 111, 28, L"Download from Kestova official site", ButtonText(blue, true));
    Label4 = Make<ui::Label>(15, 290, 0, 0, L"* Reboot your computer.", Text());
    Label5 = Make<ui::Label>(15, 337, 0, 0, L"* Reboot your computer.", Text());
    imgBtnExit_x = Make<ui::Picture>(476, 407, IDP_BTN_X);
    labExit = Make<ui::Label>(476, 407, 114, 26, L"Exit", ButtonText(ui::clLightGrey, false));
    labMemo1 = Make<ui::Label>(15, 369, 608, 26,
                               L"Memo1=* Vanticore Tandro Zeta Supports NVIDIA\u00AE GF4xx/5xx series and AMD\u00AE "
                               L"HD5xxx/6xxx series graphics cards.",
                               Paragraph(11));
    Button1 = MakeWindowed<ui::PushButton>(553, 424, 75, 25, L"VanticWizard");
    ListBox1 = MakeWindowed<ui::ListBox>(8, 392, 539, 57, 13);
    Button2 = MakeWindowed<ui::PushButton>(553, 365, 75, 25, L"Add Reg");
    Button3 = MakeWindowed<ui::PushButton>(553, 393, 75, 25, L"Del Reg");
    Timer1 = MakeTimer(1000);
    Timer2 = MakeTimer(2000);

    btnExit = MakeButton(labExit, imgBtnExit_n, imgBtnExit_o, imgBtnExit_x);
    btnStep2 = MakeButton(labStep2_status, imgStep2_btn_n, imgStep2_btn_o);
    btnStep3 = MakeButton(labStep3_status, imgStep3_btn_n, imgStep3_btn_o);
    btnStep3_1 = MakeButton(labStep3_1_status, imgStep3_1_btn_n, imgStep3_1_btn_o);
    btnStep4 = MakeButton(labStep4_status, imgStep4_btn_n, imgStep4_btn_o);
    btnStep4_1 = MakeButton(labStep4_1_status, imgStep4_1_btn_n, imgStep4_1_btn_o);

    // The designer's hidden controls.
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             labStep1_status, imgBtnExit_o, imgStep2_btn_o, imgStep2_btn_n, labStep2_status, imgStep3_btn_o,
             imgStep3_btn_n, labStep3_status, imgStep3_1_btn_o, imgStep3_1_btn_n, labStep3_1_status, imgStep4_btn_o,
             imgStep4_btn_n, labStep4_status, imgStep4_1_btn_o, imgStep4_1_btn_n, labStep4_1_status, imgBtnExit_x})
        c->Hide();

    OnShow = [this] { FormShow(); };
    OnShown = [this] { FormShown(); };
    OnClose = [this] { FormClose(); };
    OnCloseRequest = [this] { labExitClick(); };  // Alt+F4 is the Exit button
    imgBG->OnMouseDown = [this](ui::MouseButton b, int x, int y) { imgBGMouseDown(b, x, y); };
    btnExit->OnClick = [this] { labExitClick(); };
    btnStep2->OnClick = [this] { labStep2_statusClick(); };
    btnStep3->OnClick = [this] { labStep3_statusClick(); };
    btnStep3_1->OnClick = [this] { labStep3_1_statusClick(); };
    btnStep4->OnClick = [this] { labStep4_statusClick(); };
    btnStep4_1->OnClick = [this] { labStep4_1_statusClick(); };
    Timer1->OnTimer = [this] { Timer1Timer(); };
    Timer2->OnTimer = [this] { Timer2Timer(); };
    Button1->OnClick = [this] { Button1Click(); };
    Button2->OnClick = [this] { Button2Click(); };
    Button3->OnClick = [this] { Button3Click(); };
}

void Tfrm_Main::LayoutButtons() {
    imgBG->SetBounds(0, 0, imgBG->Width(), imgBG->Height());
    const int exitTop = imgBG->Height() - 50;
    const int exitLeft = imgBG->Width() - 180;
    imgBtnExit_n->SetBounds(exitLeft, exitTop, imgBtnExit_n->Width(), imgBtnExit_n->Height());
    for (ui::Control* c : std::initializer_list<ui::Control*>{imgBtnExit_o, imgBtnExit_x, labExit})
        c->SetBounds(exitLeft, exitTop, c->Width(), c->Height());

    imgStep2_btn_n->SetBounds(387, 218, imgStep2_btn_n->Width(), imgStep2_btn_n->Height());
    imgStep2_btn_o->SetBounds(imgStep2_btn_n->Left(), imgStep2_btn_n->Top(), imgStep2_btn_o->Width(),
                              imgStep2_btn_o->Height());
    labStep2_status->SetBounds(imgStep2_btn_n->Left(), imgStep2_btn_n->Top(), labStep2_status->Width(),
                               imgStep2_btn_n->Height() - 1);

    imgStep3_btn_n->SetBounds(387, 270, imgStep3_btn_n->Width(), imgStep3_btn_n->Height());
    imgStep3_1_btn_n->SetBounds(511, imgStep3_btn_n->Top(), imgStep3_1_btn_n->Width(), imgStep3_1_btn_n->Height());
    imgStep4_btn_n->SetBounds(387, 320, imgStep4_btn_n->Width(), imgStep4_btn_n->Height());
    imgStep4_1_btn_n->SetBounds(511, imgStep4_btn_n->Top(), imgStep4_1_btn_n->Width(), imgStep4_1_btn_n->Height());
    const struct {
        ui::Picture* normal;
        ui::Picture* hover;
        ui::Label* label;
    } buttons[] = {{imgStep3_btn_n, imgStep3_btn_o, labStep3_status},
                   {imgStep3_1_btn_n, imgStep3_1_btn_o, labStep3_1_status},
                   {imgStep4_btn_n, imgStep4_btn_o, labStep4_status},
                   {imgStep4_1_btn_n, imgStep4_1_btn_o, labStep4_1_status}};
    for (const auto& b : buttons) {
        b.hover->SetBounds(b.normal->Left(), b.normal->Top(), b.hover->Width(), b.hover->Height());
        b.label->SetBounds(b.normal->Left() + 4, b.normal->Top() - 1, b.normal->Width() - 8, b.normal->Height() - 2);
    }
}

void Tfrm_Main::TranslateCaptions() {
    labTitle->SetCaption(TranslateText(L"Vanticore Tandro Zeta Wizard"));
    labTitleDescr1->SetCaption(TranslateText(
        L"Please follow the instructions to install Vanticore Tandro Zeta for enhanced graphical experience."));
    labTitleDescr2->SetCaption(
        TranslateText(L"The installation buttons are shown only when your system requires these items."));
    labStep1->SetCaption(TranslateText(L"Step 1. Check if graphics card driver is installed."));
    labStep2->SetCaption(TranslateText(L"Step 2. Enable iGPU function."));
    labStep2_status->SetCaption(TranslateText(L"Enable"));
    labStep3->SetCaption(TranslateText(L"Step 3. Install Intel Graphics Accelerator Driver."));
    Label4->SetCaption(TranslateText(L"* Reboot your computer."));
    labStep4->SetCaption(TranslateText(L"Step 4. Install Vanticore Tandro Zeta driver."));
    Label5->SetCaption(TranslateText(L"* Reboot your computer."));
    labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
    labStep3_1_status->SetCaption(TranslateText(L"Download from Kestova official site"));
    labStep4_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
    labStep4_1_status->SetCaption(TranslateText(L"Download from Kestova official site"));
    labExit->SetCaption(TranslateText(L"Exit"));
    labMemo1->SetCaption(TranslateText(L"Memo1"));
}

// ---------------------------------------------------------------- window look

void Tfrm_Main::ShowStep2Button(bool showButton, bool showStatus) { btnStep2->Present(showButton, showStatus); }

// The main label of a step follows showStatus, the download button showButtons.
void Tfrm_Main::ShowStepButtons(ui::PictureButton* install, ui::PictureButton* download, bool showButtons,
                                bool showStatus) {
    install->Present(showButtons, showStatus);
    download->Present(showButtons, showButtons);
}

void Tfrm_Main::ShowStep3Buttons(bool showButtons, bool showStatus) {
    ShowStepButtons(btnStep3, btnStep3_1, showButtons, showStatus);
}

void Tfrm_Main::ShowStep4Buttons(bool showButtons, bool showStatus) {
    ShowStepButtons(btnStep4, btnStep4_1, showButtons, showStatus);
}

void Tfrm_Main::EnableExitButton(bool enable) {
    btnExit->ResetLook();
    imgBtnExit_n->SetVisible(enable);
    imgBtnExit_o->Hide();
    imgBtnExit_x->SetVisible(!enable);
    labExit->SetFontColor(enable ? ui::clLightGrey : ui::clMediumGray);
}

void Tfrm_Main::imgBGMouseDown(ui::MouseButton button, int, int) { DragByBackground(button); }

void Tfrm_Main::FormClose() {
    // A protected copy that this program runs from goes at the next restart,
    // unless a task registered in this run is to start it then.
    if (g_bTaskCopyNeeded) return;
    const std::wstring copy = protcopy::ProtectedFolder();
    if (!copy.empty() && protcopy::IsInFolder(util::ExeName(), copy))
        protcopy::RemoveProtectedCopyAtRestart(copy);
}

// ---------------------------------------------------------------- step evaluation

void Tfrm_Main::FormShow() {
    if (!g_bWin7OrLater) {
        Close();
        return;
    }
    CheckStep1();
}

// Once the window has been painted: removing the run after restart is not seen,
// and starting the task tool is the slowest step of the show, so the first paint
// does not wait for it. It still comes before any click, key or timer of the window.
void Tfrm_Main::FormShown() {
    if (!g_bWin7OrLater) return;
    SetAutoRun(2);
    // The window is seen: the copy the task was to start is not needed any more.
    // A copy this program runs from goes when the window closes (FormClose).
    const std::wstring copy = protcopy::ProtectedFolder();
    if (!copy.empty() && !protcopy::IsInFolder(util::ExeName(), copy)) protcopy::RemoveProtectedCopy(copy);
}

void Tfrm_Main::CheckStep1() {
    g_bCheckCard = true;
    if (CheckGpuDrivers()) {
        labStep1_status->SetCaption(TranslateText(L"OK"));
        labStep1_status->Show();
        labStep1_status->SetFontColor(ui::clLightBlue);
        CheckStep2();
        return;
    }
    labStep1_status->SetCaption(TranslateText(L"Fail"));
    labStep1_status->SetFontColor(ui::clRed);
    Timer1->SetEnabled(true);
    labStep1_status->Show();
    ShowStep2Button(false, false);
    ShowStep3Buttons(false, false);
    ShowStep4Buttons(false, false);
}

void Tfrm_Main::CheckStep2() {
    if (IsIGpuEnabled()) {
        labStep2_status->SetCaption(TranslateText(L"OK"));
        ShowStep2Button(false, true);
        CheckStep3();
        return;
    }
    labStep2_status->SetCaption(TranslateText(L"Enable"));
    ShowStep2Button(true, true);
}

void Tfrm_Main::CheckStep3() {
    g_bCheckCard = false;
    if (!CheckGpuDrivers()) {
        ShowStep3Buttons(true, true);
        return;
    }
    labStep3_status->SetCaption(TranslateText(L"OK"));
    ShowStep3Buttons(false, true);
    CheckStep4();
}

void Tfrm_Main::CheckStep4() {
    if (steps::IsHybridDriverInstalled()) {
        labStep4_status->SetCaption(TranslateText(L"OK"));
        ShowStep4Buttons(false, true);
    } else {
        ShowStep4Buttons(true, true);
    }
}

bool Tfrm_Main::CheckGpuDrivers() {
    g_nOnBoardCount = 0;
    g_nCardCount = 0;
    g_nOnBoardDriverCount = 0;
    g_nCardDriverCount = 0;
    steps::AdapterCount found;
    const bool satisfied = steps::CheckGpuDrivers(g_bCheckCard, &found);
    (g_bCheckCard ? g_nCardCount : g_nOnBoardCount) = found.count;
    (g_bCheckCard ? g_nCardDriverCount : g_nOnBoardDriverCount) = found.withDriver;
    return satisfied;
}

bool Tfrm_Main::IsIGpuEnabled() { return steps::IsIGpuEnabled(); }

void Tfrm_Main::Timer1Timer() {
    Timer1->SetEnabled(false);
    int result;
    if (g_nCardCount < 1)
        result = ShowWarning(1, -1, false, true);
    else
        result = ShowWarning(2, 3, true, true);
    if (result == ui::mrOk && g_nCardCount > 0) SetAutoRun(1);
}

void Tfrm_Main::Button1Click() {
    ListBox1->Clear();
    auto inventory = std::make_unique<IGpuDevice>();
    g_pGpuDevice = inventory.get();
    if (g_pGpuDevice->Enumerate()) {
        const unsigned count = g_pGpuDevice->GetCount();
        for (unsigned i = 0; i < count; ++i) {
            const std::wstring id = g_pGpuDevice->GetInstanceID(i);
            ListBox1->Add(id);
            const int bus = g_pGpuDevice->GetBusNumber(i);
            if (g_bCheckCard && bus > 0) {
                const bool driver = IsDriverInstalled(id);
                ListBox1->Add(driver ? L"Card true" : L"Card false");
                ++g_nCardCount;
                if (driver) ++g_nCardDriverCount;
            } else if (!g_bCheckCard && bus == 0) {
                ListBox1->Add(IsDriverInstalled(id) ? L"OnBoard true" : L"OnBoard false");
            }
        }
    }
    g_pGpuDevice = nullptr;
}

// ---------------------------------------------------------------- step 2

void Tfrm_Main::labStep2_statusClick() {
    if (labStep2_status->Caption() == TranslateText(L"OK")) return;
    g_nMsgIndex1 = 6;
    g_nMsgIndex2 = -1;
    frmWarning->ShowBtnCancel(false);
    frmWarning->ShowBtnOK(true);
    EnableIGpu();
    if (frmWarning->ShowModal() == ui::mrOk) {
        SetAutoRun(1);
        if (g_bDebugMode || RebootSystem(0, 0)) {
            labStep2_status->SetCaption(TranslateText(L"OK"));
            ShowStep2Button(false, true);
        } else {  // Windows refused the restart: it stays owed, and Exit offers it
            g_bRebootPending = true;
            ShowStep2Button(false, false);
        }
    } else {
        g_bRebootPending = true;
        ShowStep2Button(false, false);
    }
}

bool Tfrm_Main::EnableIGpu() { return steps::EnableIGpu(); }

// ---------------------------------------------------------------- support disc

bool Tfrm_Main::FindSupportDisc(wchar_t* root, int capacity, std::wstring& path) {
    return disc::FindSupportDisc(root, capacity, path);
}

// ---------------------------------------------------------------- step 3

void Tfrm_Main::labStep3_statusClick() {
    // While the setup runs the caption reads "Installing": the click does nothing.
    if (m_bStep3Installing) return;
    if (labStep3_status->Caption() == TranslateText(L"OK")) return;
    InstallStep3();
}

void Tfrm_Main::labStep3_1_statusClick() { OpenSupportSite(); }

void Tfrm_Main::InstallStep3() {
    std::wstring path = disc::kStep3Setup;
    const std::wstring params = disc::kStep3Params;
    // A setup that is not proven is treated as missing: nothing of it runs.
    install::ProvenSetup setup;
    if (!FindSupportDisc(g_szDiscRoot, 10, path) || !(setup = ProveSetup(path))) {
        ShowWarning(4, -1, false, true);
        return;
    }
    ShowStep3Buttons(false, true);
    EnableExitButton(false);
    labStep3_status->SetCaption(TranslateText(L"Installing"));
    if (!g_bDebugMode) {
        install::Installation installation;
        if (!installation.Start(std::move(setup), params, g_szDiscRoot)) {
            // Nothing was started (the setup is gone with its disc, or it is no
            // program): the step is not done, so its buttons come back and
            // step 4 does not begin.
            labStep3_status->SetCaption(TranslateText(L"Install from Kestova DVD"));
            ShowStep3Buttons(true, true);
            EnableExitButton(true);
            return;
        }
        // Wait for the whole installation with the window alive: it repaints,
        // and the installing look refuses clicks on the step-3 label and on Exit.
        m_bStep3Installing = true;
        const bool over = install::WaitDispatching(installation);
        m_bStep3Installing = false;
        if (!over) return;  // the wizard was closed meanwhile; the setup goes on by itself
    }
    labStep3_status->SetCaption(TranslateText(L"OK"));
    EnableExitButton(true);
    InstallStep4();
}

// ---------------------------------------------------------------- step 4

TStep4Thread::TStep4Thread(install::ProvenSetup setup, std::wstring discRoot)
    : m_setup(std::move(setup)), m_discRoot(std::move(discRoot)) {}

void TStep4Thread::Execute() {
    // The flag is cleared on every way out of the body, an exception included.
    const auto clearRunning = tarn::scope_exit([] { g_bStep4Running = 0; });
    // The setup is started with CreateProcessW: the worker uses no shell, so needs no COM.
    install::Installation installation;
    if (!installation.Start(std::move(m_setup), disc::kStep4Params, m_discRoot)) return;
    g_bStep4Running = 1;
    install::WaitFor(installation);
}

void Tfrm_Main::labStep4_statusClick() {
    if (labStep4_status->Caption() == TranslateText(L"OK")) return;
    InstallStep4();
}

void Tfrm_Main::labStep4_1_statusClick() { OpenSupportSite(); }

void Tfrm_Main::InstallStep4() {
    g_strStep4Setup = disc::kStep4Setup;
    if (!FindSupportDisc(g_szDiscRoot, 10, g_strStep4Setup)) {
        ShowWarning(4, -1, true, true);
        return;
    }
    if (g_bStep4Running == 0) {
        // A setup that is not proven is treated as missing: nothing of it runs.
        install::ProvenSetup setup = ProveSetup(g_strStep4Setup);
        if (!setup) {
            ShowWarning(4, -1, true, true);
            return;
        }
        g_bStep4Running = 1;
        auto* worker = new (std::nothrow) TStep4Thread(std::move(setup), g_szDiscRoot);
        if (worker) {
            worker->SetFreeOnTerminate(true);
            worker->SetPriority(util::ThreadPriority::Lower);
        }
        if (!worker || !worker->Start()) {  // no thread: nothing runs, so nothing is waited for
            delete worker;
            g_bStep4Running = 0;
        }
    }
    Timer2->SetEnabled(true);
}

void Tfrm_Main::Timer2Timer() {
    if (g_bStep4Running != 0) {
        if (g_bStep4UiLocked != 0) return;
        EnableExitButton(false);
        g_bStep4UiLocked = 1;
        ShowStep4Buttons(false, false);
        return;
    }
    EnableExitButton(true);
    Timer2->SetEnabled(false);
    CheckStep4();
    if (labStep4_status->Caption() == TranslateText(L"OK")) AskRebootAfterStep4();
}

void Tfrm_Main::AskRebootAfterStep4() {
    if (ShowWarning(5, -1, true, true) == ui::mrOk) {
        if (g_bDebugMode || RebootSystem(0, 0))
            Close();
        else  // Windows refused the restart: it stays owed, and Exit offers it
            g_bRebootPending = true;
    } else {
        g_bRebootPending = true;
    }
}

// ---------------------------------------------------------------- run after restart

void Tfrm_Main::SetAutoRun(int mode) {
    if (mode != 1 && mode != 2) return;
    const std::wstring program = util::ExeName();
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\') + 1);
    // The tool's runs follow one another in the order asked for.
    FinishTaskTool();

    std::wstring toolFolder = folder, taskProgram = program;
    if (mode == 1) {
        // The task starts the program with administrator rights at the next
        // logon: it starts a copy, only administrators can change, of the files
        // held since start-up, never what lies where the program was started now
        // (a download folder, a memory stick). The scheduler expands %VAR% in a
        // task's command, so a path with a % in it is not registered.
        const std::wstring copy = protcopy::ProtectedFolder();
        taskProgram = copy + protcopy::kCopyProgram;
        if (copy.empty() || taskProgram.find(L'%') != std::wstring::npos || !started::Held() ||
            !protcopy::MakeProtectedCopy(*started::Held(), copy))
            return;  // no safe copy: no task
        toolFolder = copy;
        g_bTaskCopyNeeded = true;
    }
    const std::wstring quote = L"\"";
    const std::wstring params =
        mode == 1 ? L" -R -T:" + quote + kTaskName + quote + L" -P:" + quote + taskProgram + quote + L" -A:" + quote +
                        L" -d " + quote
                  : L" -D -T:" + quote + kTaskName + quote;
    // The tool starts in the system folder, where no user can plant a DLL.
    std::wstring system = util::SystemFolder();
    if (!system.empty()) system.pop_back();  // a working folder, without its trailing backslash
    g_taskTool = StartHidden(toolFolder + L"RegSchdTask.exe", params, system, true);
    // A registration is usually followed by a restart: give the tool a moment
    // to finish first, so that the restart does not overtake it.
    if (mode == 1 && g_taskTool && WaitPainting(g_taskTool.get(), 5000)) g_taskTool.reset();
}

void Tfrm_Main::Button2Click() { SetAutoRun(1); }
void Tfrm_Main::Button3Click() { SetAutoRun(2); }

// ---------------------------------------------------------------- exit

void Tfrm_Main::labExitClick() {
    if (imgBtnExit_x->Visible()) return;  // Exit looks disabled while an installation runs
    if (g_bRebootPending) {
        // A restart that Windows refuses stays owed: the window stays, and the
        // next Exit offers it again.
        if (ShowWarning(0, -1, true, true) == ui::mrOk && !g_bDebugMode && !RebootSystem(0, 0)) return;
    }
    Close();
}
