// The wizard window's make-up: its components as designed, the layout of its
// picture buttons, its captions, and the operations that show, hide, enable and
// disable its buttons. The flow of the steps is in MainForm.cpp.
#include "app/MainForm.h"

#include "Utility/PhaseTimes.h"
#include "app/StepChecks.h"
#include "app/resource.h"
#include "lang/KsMultiLangDll.h"
#include "system/KsAcpi.h"

namespace {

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
    {
        VW_PHASE("maker library: firmware");
        AcpiOpen();
    }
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
    labTitleDescr2 = Make<ui::Label>(14, 103, 609, 33,
                                     L"The installation buttons are shown only when your system requires these items.",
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
