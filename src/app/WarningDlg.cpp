#include "app/WarningDlg.h"

#include "app/resource.h"
#include "lang/KsMultiLangDll.h"

const wchar_t* const MessageTable[7] = {
    L"The system will now reboot for the BIOS changes to take effect.",
    L"Please install a graphics card on the motherboard.",
    L"Make sure to install graphics card driver and reboot after installing.",
    L"This Wizard will automatically execute after reboot.",
    L"Place the Kestova support DVD into the optical drive.",
    L"The system will now reboot for the drivers to take effect.",
    L"The setting is applied. Reboot now for the BIOS changes to take effect.",
};

int g_nMsgIndex1 = 5;
int g_nMsgIndex2 = -1;

TfrmWarning* frmWarning = nullptr;

namespace {
ui::LabelStyle ButtonCaption() {
    ui::LabelStyle s;
    s.align = ui::Align::Center;
    s.centerVertically = true;
    return s;
}
ui::LabelStyle MessageLine() {
    ui::LabelStyle s;
    s.wordWrap = true;
    return s;
}
ui::LabelStyle Title() {
    ui::LabelStyle s;
    s.fontHeight = 15;
    s.autoSize = true;
    return s;
}
}  // namespace

TfrmWarning::TfrmWarning(ui::Form* owner) : ui::Form(L"VanticWizard", 496, 201, owner) {
    // The layout as designed.
    imgBG = Make<ui::Picture>(0, 0, IDP_BG_DIALOG);
    imgBtnCancel_o = Make<ui::Picture>(358, 161, IDP_BTN_O);
    imgBtnCancel_o->Hide();
    imgBtnCancel_n = Make<ui::Picture>(358, 161, IDP_BTN_N);
    labCancel = Make<ui::Label>(358, 161, 114, 26, L"Cancel", ButtonCaption());
    imgBtnOK_o = Make<ui::Picture>(230, 161, IDP_BTN_O);
    imgBtnOK_o->Hide();
    imgBtnOK_n = Make<ui::Picture>(230, 161, IDP_BTN_N);
    labOK = Make<ui::Label>(230, 161, 114, 26, L"OK", ButtonCaption());
    labDescription = Make<ui::Label>(17, 51, 460, 34, L"", MessageLine());
    labDescription1 = Make<ui::Label>(17, 91, 460, 34, L"", MessageLine());
    Image1 = Make<ui::Picture>(2, -2, IDP_LOGO);
    labTitle = Make<ui::Label>(98, 10, 237, 18, L"Vanticore Tandro Zeta Wizard", Title());

    btnCancel = MakeButton(labCancel, imgBtnCancel_n, imgBtnCancel_o);
    btnOK = MakeButton(labOK, imgBtnOK_n, imgBtnOK_o);

    imgBG->OnMouseDown = [this](ui::MouseButton b, int x, int y) { imgBGMouseDown(b, x, y); };
    btnOK->OnClick = [this] { labOKClick(); };
    btnCancel->OnClick = [this] { labCancelClick(); };
    CancelButton = btnCancel;  // Escape, where Cancel is shown
    OnShow = [this] { FormShow(); };

    // Creation.
    imgBG->SetBounds(0, 0, imgBG->Width(), imgBG->Height());
    SetClientSize(imgBG->Width(), imgBG->Height());
    const int buttonTop = imgBG->Height() - 40;
    imgBtnCancel_n->SetBounds(358, buttonTop, imgBtnCancel_n->Width(), imgBtnCancel_n->Height());
    imgBtnCancel_o->SetBounds(358, buttonTop, imgBtnCancel_o->Width(), imgBtnCancel_o->Height());
    labCancel->SetBounds(358, buttonTop, labCancel->Width(), labCancel->Height());
    imgBtnOK_n->SetBounds(230, buttonTop, imgBtnOK_n->Width(), imgBtnOK_n->Height());
    imgBtnOK_o->SetBounds(230, buttonTop, imgBtnOK_o->Width(), imgBtnOK_o->Height());
    labOK->SetBounds(230, buttonTop, labOK->Width(), labOK->Height());
    labTitle->SetCaption(TranslateText(L"Vanticore Tandro Zeta Wizard"));
    labOK->SetCaption(TranslateText(L"OK-btn"));
    labCancel->SetCaption(TranslateText(L"Cancel"));
}

void TfrmWarning::ShowBtnOK(bool show) {
    btnOK->ResetLook();
    imgBtnOK_n->SetVisible(show);
    imgBtnOK_o->SetVisible(show);
    labOK->SetVisible(show);
}

void TfrmWarning::ShowBtnCancel(bool show) {
    btnCancel->ResetLook();
    imgBtnCancel_n->SetVisible(show);
    imgBtnCancel_o->SetVisible(show);
    labCancel->SetVisible(show);
}

void TfrmWarning::FormShow() {
    if (g_nMsgIndex1 >= 0) {
        labDescription->SetCaption(TranslateText(MessageTable[g_nMsgIndex1]));
        labDescription->Show();
    }
    if (g_nMsgIndex2 >= 0) {
        labDescription1->SetCaption(TranslateText(MessageTable[g_nMsgIndex2]));
        labDescription1->Show();
    } else {
        labDescription1->Hide();
    }
}

void TfrmWarning::imgBGMouseDown(ui::MouseButton button, int, int) { DragByBackground(button); }

void TfrmWarning::labOKClick() { SetModalResult(ui::mrOk); }
void TfrmWarning::labCancelClick() { SetModalResult(ui::mrCancel); }
