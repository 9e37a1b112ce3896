// The wizard's message dialog: one or two lines from MessageTable, OK and Cancel.
#pragma once
#include "ui/Forms.h"

// The seven dialog messages, as source texts for TranslateText.
extern const wchar_t* const MessageTable[7];

// Which lines the next show of the dialog displays (-1: none).
extern int g_nMsgIndex1;
extern int g_nMsgIndex2;

class TfrmWarning : public ui::Form {
public:
    explicit TfrmWarning(ui::Form* owner);

    void ShowBtnOK(bool show);
    void ShowBtnCancel(bool show);

    // Components, back to front.
    ui::Picture* imgBG;
    ui::Picture* imgBtnCancel_o;
    ui::Picture* imgBtnCancel_n;
    ui::Label* labCancel;
    ui::Picture* imgBtnOK_o;
    ui::Picture* imgBtnOK_n;
    ui::Label* labOK;
    ui::Label* labDescription;
    ui::Label* labDescription1;
    ui::Picture* Image1;
    ui::Label* labTitle;

    // The two picture buttons, each made of a label and its pictures.
    ui::PictureButton* btnOK;      // labOK, imgBtnOK_n, imgBtnOK_o
    ui::PictureButton* btnCancel;  // labCancel, imgBtnCancel_n, imgBtnCancel_o

private:
    void FormShow();
    void imgBGMouseDown(ui::MouseButton button, int x, int y);
    void labOKClick();
    void labCancelClick();
};

extern TfrmWarning* frmWarning;
