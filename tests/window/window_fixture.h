// Fresh wizard window and dialog per test, as start-up makes them, and the
// window-message helpers the window tests drive them with.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/WarningDlg.h"

// What the maker's language library gives for a text, asked directly.
std::wstring LibraryText(const wchar_t* source);

POINT CentreOf(const ui::Control* c);
void MoveTo(const ui::Form& form, POINT pt);
void PointerLeaves(const ui::Form& form);
void Press(const ui::Form& form, UINT downMessage, POINT pt);  // WM_?BUTTONDOWN
void Release(const ui::Form& form, UINT upMessage, POINT pt);  // WM_?BUTTONUP
void Click(const ui::Form& form, const ui::Control* c);        // move, left press and release
void Key(const ui::Form& form, WPARAM key);                    // key down and up

// Records the caption-drag message a window is sent, and swallows it so that
// no move loop starts.
class DragRecorder {
public:
    explicit DragRecorder(HWND hwnd);
    ~DragRecorder();
    struct Hit {
        WPARAM hitTest;
        LPARAM coords;
        bool captured;  // the window still held the mouse capture
    };
    static std::vector<Hit> hits;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    static WNDPROC s_original;
    HWND m_hwnd;
};

// Shows frmWarning modally; `during` runs inside the modal loop and must end it.
int ShowDialog(std::function<void()> during);
// `during` runs inside the next modal loop of this thread and must end it.
void DuringNextModal(std::function<void()> during);

class WindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Tfrm_Main* form = nullptr;
    TfrmWarning* dialog = nullptr;
};
