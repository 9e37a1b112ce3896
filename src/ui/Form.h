// A borderless, fixed-size top-level window that owns and paints its controls:
// windowless pictures and labels in stacking order over a double buffer, the
// picture buttons made of them, timers and child windows. It routes the mouse
// to the topmost control under the cursor and drives the picture buttons, moves
// the keyboard focus among them (Focus.cpp), runs modal shows, and serves
// screen readers.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Utility/Handles.h"
#include "ui/Controls.h"
#include "ui/Dpi.h"
#include "ui/PictureButton.h"
#include "ui/Timer.h"
#include "ui/WindowedControls.h"

struct IAccessible;

namespace ui {

enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

// A window failed to be made (see the failure policy in Forms.h).
class WindowError : public std::exception {
public:
    const char* what() const noexcept override { return "The window could not be created."; }
};

class Form {
public:
    // owner: null for the main form (which owns the taskbar button); else the form it stays above.
    // The client size is in 96-DPI units. Throws WindowError when the window cannot be made.
    Form(const wchar_t* title, int clientWidth, int clientHeight, Form* owner);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND Handle() const { return m_hwnd; }
    int ClientWidth() const { return m_width; }  // 96-DPI units
    int ClientHeight() const { return m_height; }
    void SetClientSize(int width, int height);
    int Dpi() const { return m_dpi; }
    int Px(int value) const { return Scale(value, m_dpi); }
    bool Visible() const;

    void Show();   // raises OnShow, then shows the window
    void Close();  // a modal show ends with Cancel; otherwise hides, and the main form ends the loop
    // Shows above the owner until ModalResult is set; returns it. A show while
    // one is open asks on top of it and gives the open one back unanswered.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }
    // A left press on bare background moves the window as its title bar would;
    // other buttons do nothing.
    void DragByBackground(MouseButton button);

    std::function<void()> OnShow;
    // Once per show, just after the window's first paint has reached the screen, and
    // in any case before any click, key, timer or close of the form is handled: for
    // work the user does not see, which need not hold up the first paint.
    std::function<void()> OnShown;
    std::function<void()> OnClose;
    // A close asked for by the user (Alt+F4, the taskbar's close command); when
    // unset it closes the form.
    std::function<void()> OnCloseRequest;
    // Escape presses this button while it is offered.
    PictureButton* CancelButton = nullptr;

    // Controls are painted in the order they were made; later ones lie above.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        return Own<T>(m_controls, std::forward<Args>(args)...);
    }
    PictureButton* MakeButton(Label* caption, Picture* normal, Picture* hover, Picture* disabled = nullptr);
    Timer* MakeTimer(UINT interval);
    template <typename T, typename... Args>
    T* MakeWindowed(Args&&... args) {
        return Own<T>(m_windowed, std::forward<Args>(args)...);
    }
    // A timer's id, and its end (the timer's constructor and destructor call these).
    UINT_PTR AddTimer(Timer* timer);
    void RemoveTimer(UINT_PTR id);

    Control* ControlAt(int x, int y) const;  // 96-DPI units
    Control* HoverControl() const { return m_hover; }
    const std::vector<std::unique_ptr<Control>>& Controls() const { return m_controls; }
    const std::vector<std::unique_ptr<PictureButton>>& Buttons() const { return m_pictureButtons; }

    // Keyboard focus among the picture buttons: offered, enabled ones in reading order.
    PictureButton* FocusedButton() const { return m_focus; }
    bool CanFocus(const PictureButton* b) const;
    void FocusButton(PictureButton* b);
    void FocusFirst();
    void MoveFocus(bool forward);
    bool FocusMarkShown() const { return m_focusMarkShown; }
    // Clicks the button from the message loop, once the caller has returned.
    void ClickLater(PictureButton* b);

    void InvalidateRect(const RECT& r);  // 96-DPI units
    // A font of the form's cache; null (the DC's own font) when one cannot be made.
    HFONT Font(int pixelHeight, bool bold, const wchar_t* face);
    // A memory DC of the screen's kind, made once, for measuring text; null when it
    // cannot be had.
    HDC MeasureDc();
    void CenterOnScreen();
    void CenterOver(const Form& other);

    // Entry for window messages; public for the window class procedure.
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    // Makes a T of this form and keeps it in `list`.
    template <typename T, typename Base, typename... Args>
    T* Own(std::vector<std::unique_ptr<Base>>& list, Args&&... args) {
        auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = c.get();
        list.push_back(std::move(c));
        return raw;
    }
    void Paint();
    void PaintFocusMark(uint32_t* pixels);
    void MouseMove(int x, int y);
    void MouseLeave();
    void MouseDown(MouseButton b, int x, int y);
    void MouseUp(MouseButton b, int x, int y);
    static constexpr UINT kClickButtonMessage = WM_APP + 1;  // wParam: index into the picture buttons
    static void Enter(Control* c);
    static void Leave(Control* c);
    bool KeyDown(WPARAM key);
    void RunShown();
    void EnsureBuffer();
    // What a modal show looked like when it began: given back to it when a
    // show on top of it has ended.
    struct ControlLook {
        Control* control;
        RECT bounds;
        bool visible;
        std::wstring caption;  // labels only
    };
    std::vector<ControlLook> CurrentLook() const;
    void RestoreLook(const std::vector<ControlLook>& look);
    void RunModalLoop();
    void ApplyDpi(int dpi, const RECT* suggested);
    std::vector<PictureButton*> TabOrder() const;
    LRESULT GetObject(WPARAM wp, LPARAM lp);

    HWND m_hwnd = nullptr;
    Form* m_formOwner = nullptr;
    int m_width, m_height;  // 96-DPI units
    int m_dpi = 96;
    std::vector<std::unique_ptr<Control>> m_controls;
    std::vector<std::unique_ptr<PictureButton>> m_pictureButtons;
    std::vector<std::unique_ptr<Timer>> m_ownedTimers;
    std::vector<std::unique_ptr<WindowedControl>> m_windowed;
    std::vector<Timer*> m_timers;  // by id - 1; null where a timer has gone
    Control* m_hover = nullptr;
    Control* m_pressed = nullptr;
    PictureButton* m_focus = nullptr;
    bool m_focusMarkShown = false;
    bool m_shownPending = false;  // shown, OnShown not yet raised
    bool m_tracking = false;
    bool m_inModal = false;
    std::vector<std::vector<ControlLook>> m_looks;  // one per open modal show, innermost last
    int m_modalResult = mrNone;
    struct CachedFont {
        int height;
        bool bold;
        std::wstring face;
        tarn::unique_hgdiobj font;
    };
    std::vector<CachedFont> m_fonts;
    tarn::unique_hdc m_measureDc;
    // The off-screen buffer: one owner for the memory DC and what is selected into it.
    struct Buffer {
        tarn::unique_hdc dc;
        tarn::unique_hgdiobj bitmap;
        tarn::unique_select_object selected;  // the bitmap, until it goes
        uint32_t* bits = nullptr;
        int width = 0, height = 0;
        void Reset();
        ~Buffer() { Reset(); }
    } m_buffer;
    IAccessible* m_accessible = nullptr;  // made on the first screen-reader request
};

}  // namespace ui
