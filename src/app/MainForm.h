// The wizard window and its flow through the four steps.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/Forms.h"
#include "Utility/Thread.h"

class IGpuDevice;

// Window state shared by the wizard's event handlers (user-interface thread
// only, except g_bStep4Running, which the step-4 worker also writes).
constexpr bool g_bDebugMode = false;  // build-time diagnostic switch
extern bool g_bWin7OrLater;
extern bool g_bCheckCard;
extern int32_t g_nCardCount;
extern int32_t g_nCardDriverCount;
extern int32_t g_nOnBoardCount;
extern int32_t g_nOnBoardDriverCount;
extern IGpuDevice* g_pGpuDevice;
extern bool g_bRebootPending;
extern wchar_t g_szDiscRoot[10];
extern std::wstring g_strStep4Setup;
extern std::atomic<int32_t> g_bStep4Running;
extern int32_t g_bStep4UiLocked;

// Address of the maker's support site, opened by both download buttons.
extern const wchar_t kSupportSiteUrl[];

class Tfrm_Main : public ui::Form {
public:
    Tfrm_Main();
    ~Tfrm_Main() override;

    void ShowStep2Button(bool showButton, bool showStatus);
    void ShowStep3Buttons(bool showButtons, bool showStatus);
    void ShowStep4Buttons(bool showButtons, bool showStatus);
    void EnableExitButton(bool enable);

    // Step evaluation.
    void FormShow();
    void FormShown();
    void CheckStep1();
    void CheckStep2();
    void CheckStep3();
    void CheckStep4();
    bool CheckGpuDrivers();
    bool IsIGpuEnabled();
    void Timer1Timer();
    void Button1Click();

    // Step actions.
    void labStep2_statusClick();
    bool EnableIGpu();
    bool FindSupportDisc(wchar_t* root, int capacity, std::wstring& path);
    void labStep3_statusClick();
    void labStep3_1_statusClick();
    void InstallStep3();
    void labStep4_statusClick();
    void labStep4_1_statusClick();
    void InstallStep4();
    void Timer2Timer();
    void AskRebootAfterStep4();
    void SetAutoRun(int mode);
    void labExitClick();
    void Button2Click();
    void Button3Click();

    // Window look. The picture buttons own their hover, pressed, disabled and
    // focus looks; the pictures and labels below are their parts.
    void imgBGMouseDown(ui::MouseButton button, int x, int y);
    void FormClose();

    // Components, in stacking order (later ones lie above).
    ui::Picture* imgBG;
    ui::Picture* Image2;
    ui::Label* labTitle;
    ui::Label* labTitleDescr1;
    ui::Label* labTitleDescr2;
    ui::Label* labStep1;
    ui::Label* labStep2;
    ui::Label* labStep3;
    ui::Label* labStep4;
    ui::Label* labStep1_status;
    ui::Picture* imgBtnExit_n;
    ui::Picture* imgBtnExit_o;
    ui::Picture* imgStep2_btn_o;
    ui::Picture* imgStep2_btn_n;
    ui::Label* labStep2_status;
    ui::Picture* imgStep3_btn_o;
    ui::Picture* imgStep3_btn_n;
    ui::Label* labStep3_status;
    ui::Picture* imgStep3_1_btn_o;
    ui::Picture* imgStep3_1_btn_n;
    ui::Label* labStep3_1_status;
    ui::Picture* imgStep4_btn_o;
    ui::Picture* imgStep4_btn_n;
    ui::Label* labStep4_status;
    ui::Picture* imgStep4_1_btn_o;
    ui::Picture* imgStep4_1_btn_n;
    ui::Label* labStep4_1_status;
    ui::Label* Label4;
    ui::Label* Label5;
    ui::Picture* imgBtnExit_x;
    ui::Label* labExit;
    ui::Label* labMemo1;
    ui::PushButton* Button1;
    ui::ListBox* ListBox1;
    ui::PushButton* Button2;
    ui::PushButton* Button3;
    ui::Timer* Timer1;
    ui::Timer* Timer2;

    // The picture buttons, each made of a label and its pictures.
    ui::PictureButton* btnExit;     // labExit, imgBtnExit_n, imgBtnExit_o, imgBtnExit_x
    ui::PictureButton* btnStep2;    // labStep2_status, imgStep2_btn_n, imgStep2_btn_o
    ui::PictureButton* btnStep3;    // labStep3_status, imgStep3_btn_n, imgStep3_btn_o
    ui::PictureButton* btnStep3_1;  // labStep3_1_status, imgStep3_1_btn_n, imgStep3_1_btn_o
    ui::PictureButton* btnStep4;    // labStep4_status, imgStep4_btn_n, imgStep4_btn_o
    ui::PictureButton* btnStep4_1;  // labStep4_1_status, imgStep4_1_btn_n, imgStep4_1_btn_o

private:
    void CreateComponents();
    void ShowStepButtons(ui::PictureButton* install, ui::PictureButton* download, bool showButtons, bool showStatus);
    void LayoutButtons();
    void TranslateCaptions();

    bool m_bStep3Installing = false;  // the step-3 setup is being waited for
};

// Proves, starts and waits for the step-4 setup away from the window.
struct TStep4Start;
class TStep4Thread : public util::Thread {
public:
    // Own copies of the setup's path and the disc's root: the window may search
    // the disc again meanwhile. `start` learns whether the setup runs.
    TStep4Thread(std::wstring setup, std::wstring discRoot, std::shared_ptr<TStep4Start> start);
    ~TStep4Thread() override;

protected:
    void Execute() override;

private:
    const std::wstring m_setup;
    const std::wstring m_discRoot;
    const std::shared_ptr<TStep4Start> m_start;
};

extern Tfrm_Main* frm_Main;
