// A small desktop layer: borderless forms that paint windowless picture and
// label controls in stacking order over a double buffer, route the mouse to the
// topmost control under the cursor, give picture buttons their looks, keyboard
// and screen-reader access, and run timers, modal shows and the message loop.
//
// Places and sizes are in 96-DPI units throughout; a form turns them into
// pixels of its monitor's DPI when it paints, hit-tests and places windows.
#pragma once
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Utility/Handles.h"
#include "ui/Image.h"

struct IAccessible;

namespace ui {

class Form;
class PictureButton;

enum class MouseButton { Left, Right, Middle };

enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

constexpr COLORREF clLightGrey = RGB(239, 239, 239);
constexpr COLORREF clLightBlue = RGB(113, 227, 255);
constexpr COLORREF clMediumGray = RGB(160, 160, 164);
constexpr COLORREF clRed = RGB(255, 0, 0);

// A length in 96-DPI units as pixels at `dpi`.
inline int Scale(int value, int dpi) { return ::MulDiv(value, dpi, 96); }
// A character height in 96-DPI pixels at `dpi`, rounded down so that text
// never grows faster than the boxes it is laid out in.
inline int ScaleFont(int height, int dpi) { return height * dpi / 96; }

// A windowless control: a rectangle of its form's client area.
class Control {
public:
    explicit Control(Form& owner) : m_owner(owner) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // In 96-DPI units.
    int Left() const { return m_rect.left; }
    int Top() const { return m_rect.top; }
    int Width() const { return m_rect.right - m_rect.left; }
    int Height() const { return m_rect.bottom - m_rect.top; }
    RECT BoundsRect() const { return m_rect; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    // In pixels of the form's client area at its current DPI.
    RECT PixelRect() const;

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    Form& Owner() const { return m_owner; }
    PictureButton* Button() const { return m_button; }  // the button this control is a part of

    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(MouseButton, int x, int y)> OnMouseDown;

    virtual void Paint(HDC dc, uint32_t* pixels, int width, int height) = 0;
    virtual void DpiChanged() {}

protected:
    void Invalidate() const;

private:
    friend class PictureButton;
    Form& m_owner;
    RECT m_rect{};
    bool m_visible = true;
    PictureButton* m_button = nullptr;
};

// A picture that sizes itself to its PNG (the 96-DPI one), drawn from the
// artwork made for the nearest larger scale.
class Picture : public Control {
public:
    Picture(Form& owner, int left, int top, int resourceId);
    void Paint(HDC dc, uint32_t* pixels, int width, int height) override;
    void DpiChanged() override { m_picture.reset(); }
    int ResourceId() const { return m_resourceId; }

private:
    int m_resourceId;
    std::shared_ptr<const Bitmap> m_picture;
};

enum class Align { Left, Center };

struct LabelStyle {
    int fontHeight = 11;  // character height in 96-DPI pixels
    COLORREF color = clLightGrey;
    Align align = Align::Left;
    bool centerVertically = false;
    bool wordWrap = false;
    bool autoSize = false;  // fit the bounds to the caption
};

// A transparent text label in bold Verdana.
class Label : public Control {
public:
    Label(Form& owner, int left, int top, int width, int height, std::wstring caption, LabelStyle style);
    const std::wstring& Caption() const { return m_caption; }
    void SetCaption(std::wstring caption);
    COLORREF FontColor() const { return m_style.color; }
    void SetFontColor(COLORREF color);
    const LabelStyle& Style() const { return m_style; }
    void Paint(HDC dc, uint32_t* pixels, int width, int height) override;
    void DpiChanged() override { AdjustSize(); }
    // Pixel size the caption takes at the form's DPI, wrapped to the label's width where it wraps.
    SIZE TextExtent() const;

private:
    void AdjustSize();
    std::wstring m_caption;
    LabelStyle m_style;
};

// A button drawn by pictures with a transparent caption label on top: the
// normal picture, the hover picture shown while the pointer is over it or it
// is held down (the caption then moves one pixel right and down), and an
// optional disabled picture. The button is offered while its caption and one
// of its pictures are visible; a caption alone is a plain status text.
// It is enabled while its disabled picture is hidden.
class PictureButton {
public:
    PictureButton(Form& owner, Label* caption, Picture* normal, Picture* hover, Picture* disabled = nullptr);
    PictureButton(const PictureButton&) = delete;
    PictureButton& operator=(const PictureButton&) = delete;

    Label* Caption() const { return m_caption; }
    Picture* Normal() const { return m_normal; }
    Picture* HoverPicture() const { return m_hover; }
    Picture* Disabled() const { return m_disabled; }
    bool Offered() const;
    bool Enabled() const { return !m_disabled || !m_disabled->Visible(); }
    bool Hot() const { return m_hot; }
    bool Focused() const;
    RECT FaceRect() const;  // the picture's place, 96-DPI units

    // Back to the resting look (hover picture hidden, caption at home);
    // the show operations of a form call it when they set the pictures.
    void ResetLook();
    // Runs the click as a mouse click would.
    void Click();

    std::function<void()> OnClick;

private:
    friend class Form;
    void Enter();
    void Leave();
    Form& m_owner;
    Label* m_caption;
    Picture* m_normal;
    Picture* m_hover;
    Picture* m_disabled;
    bool m_hot = false;
};

// One-shot or repeating timer of a form, as a component that can be enabled and disabled.
class Timer {
public:
    Timer(Form& owner, UINT interval);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);  // enabling an enabled timer does not restart its interval
    UINT Interval() const { return m_interval; }
    std::function<void()> OnTimer;

private:
    friend class Form;
    void Arm();
    Form& m_owner;
    UINT m_interval;
    UINT_PTR m_id;
    bool m_enabled = false;
};

// A child window of a form (the diagnostic push buttons and list box), in the
// default font Tahoma 11 px. Its window is made when it is first shown or used.
class WindowedControl {
public:
    WindowedControl(Form& owner, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
                    RECT rect);
    virtual ~WindowedControl();
    WindowedControl(const WindowedControl&) = delete;
    WindowedControl& operator=(const WindowedControl&) = delete;
    HWND Handle();
    HWND HandleIfCreated() const { return m_hwnd; }
    bool Visible() const;
    void SetVisible(bool visible);
    RECT BoundsRect() const { return m_rect; }  // 96-DPI units
    void DpiChanged();

protected:
    virtual void Created() {}
    HWND m_hwnd = nullptr;
    Form& m_owner;

private:
    const wchar_t* m_className;
    std::wstring m_text;
    DWORD m_style, m_exStyle;
    RECT m_rect;
};

class PushButton : public WindowedControl {
public:
    PushButton(Form& owner, int left, int top, int width, int height, const wchar_t* caption);
    std::function<void()> OnClick;
};

class ListBox : public WindowedControl {
public:
    ListBox(Form& owner, int left, int top, int width, int height, int itemHeight);
    void Clear();
    void Add(const std::wstring& item);
    int Count() const;
    std::wstring Item(int index) const;

protected:
    void Created() override;

private:
    int m_itemHeight;
};

// A borderless, fixed-size top-level window.
class Form {
public:
    // owner: null for the main form (which owns the taskbar button); else the form it stays above.
    // The client size is in 96-DPI units.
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

    void Show();      // raises OnShow, then shows the window
    void Close();     // a modal show ends with Cancel; otherwise hides, and the main form ends the loop
    // Shows above the owner until ModalResult is set; returns it. A show while
    // one is open asks on top of it and gives the open one back unanswered.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }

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
        auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = c.get();
        m_controls.push_back(std::move(c));
        return raw;
    }
    PictureButton* MakeButton(Label* caption, Picture* normal, Picture* hover, Picture* disabled = nullptr);
    Timer* MakeTimer(UINT interval);
    template <typename T, typename... Args>
    T* MakeWindowed(Args&&... args) {
        auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = c.get();
        m_windowed.push_back(std::move(c));
        return raw;
    }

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
    HFONT Font(int pixelHeight, bool bold, const wchar_t* face);
    void CenterOnScreen();
    void CenterOver(const Form& other);

    // Entry for window messages; public for the window class procedure.
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    friend class Timer;
    friend class PushButton;
    friend class PictureButton;
    void Paint();
    void PaintFocusMark(uint32_t* pixels);
    void MouseMove(int x, int y);
    void MouseLeave();
    void MouseDown(MouseButton b, int x, int y);
    void MouseUp(MouseButton b, int x, int y);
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
    Control* m_hover = nullptr;
    Control* m_pressed = nullptr;
    PictureButton* m_focus = nullptr;
    bool m_focusMarkShown = false;
    bool m_shownPending = false;  // shown, OnShown not yet raised
    bool m_tracking = false;
    bool m_inModal = false;
    std::vector<std::vector<ControlLook>> m_looks;  // one per open modal show, innermost last
    int m_modalResult = mrNone;
    std::vector<Timer*> m_timers;
    std::vector<PushButton*> m_buttons;
    UINT_PTR m_nextTimerId = 1;
    struct CachedFont {
        int height;
        bool bold;
        std::wstring face;
        tarn::unique_hgdiobj font;
    };
    std::vector<CachedFont> m_fonts;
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

// The application object: the main form, the message loop and the error box.
class Application {
public:
    // Initialises COM for the user-interface thread; the matching uninitialise
    // comes when the process ends.
    static void Initialize();
    static void SetMainForm(Form* form) { s_mainForm = form; }
    static Form* MainForm() { return s_mainForm; }
    static void Run();                                       // shows the main form; returns when it has closed
    static void ShowException(const std::wstring& message);  // the standard error box
    static const wchar_t* Title() { return L"VanticWizard"; }

private:
    static Form* s_mainForm;
};

// Simple message box with the text and one OK button.
void ShowMessage(const std::wstring& text);

// The window failed to be made.
class WindowError : public std::exception {
public:
    const char* what() const noexcept override { return "The window could not be created."; }
};

}  // namespace ui
