// A small desktop layer: borderless forms that paint windowless picture and
// label controls in stacking order over a double buffer, route the mouse to the
// topmost control under the cursor, and run timers, modal shows and the
// application's message loop.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Utility/Handles.h"
#include "ui/Image.h"

namespace ui {

class Form;

enum class MouseButton { Left, Right, Middle };

enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

constexpr COLORREF clLightGrey = RGB(239, 239, 239);
constexpr COLORREF clLightBlue = RGB(113, 227, 255);
constexpr COLORREF clMediumGray = RGB(160, 160, 164);
constexpr COLORREF clRed = RGB(255, 0, 0);

// A windowless control: a rectangle of its form's client area.
class Control {
public:
    explicit Control(Form& owner) : m_owner(owner) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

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

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    Form& Owner() const { return m_owner; }

    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(MouseButton, int x, int y)> OnMouseDown;

    virtual void Paint(HDC dc, uint32_t* pixels, int width, int height) = 0;

protected:
    void Invalidate() const;

private:
    Form& m_owner;
    RECT m_rect{};
    bool m_visible = true;
};

// A picture that sizes itself to its PNG.
class Picture : public Control {
public:
    Picture(Form& owner, int left, int top, int resourceId);
    void Paint(HDC dc, uint32_t* pixels, int width, int height) override;
    int ResourceId() const { return m_resourceId; }

private:
    int m_resourceId;
    bool m_decoded = false;
    std::shared_ptr<const Bitmap> m_picture;
};

enum class Align { Left, Center };

struct LabelStyle {
    int fontHeight = 11;  // character height in pixels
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

private:
    void AdjustSize();
    std::wstring m_caption;
    LabelStyle m_style;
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

protected:
    virtual void Created() {}
    HWND m_hwnd = nullptr;

private:
    Form& m_owner;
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
    Form(const wchar_t* title, int clientWidth, int clientHeight, Form* owner);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND Handle() const { return m_hwnd; }
    int ClientWidth() const { return m_width; }
    int ClientHeight() const { return m_height; }
    void SetClientSize(int width, int height);
    bool Visible() const;

    void Show();      // raises OnShow, then shows the window
    void Close();     // a modal show ends with Cancel; otherwise hides, and the main form ends the loop
    // Shows above the owner until ModalResult is set; returns it. A show while
    // one is open asks on top of it and gives the open one back unanswered.
    int ShowModal();
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }

    std::function<void()> OnShow;
    std::function<void()> OnClose;

    // Controls are painted in the order they were made; later ones lie above.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T* raw = c.get();
        m_controls.push_back(std::move(c));
        return raw;
    }
    Control* ControlAt(int x, int y) const;
    Control* HoverControl() const { return m_hover; }
    void InvalidateRect(const RECT& r);
    HFONT Font(int height, bool bold, const wchar_t* face);
    void CenterOnScreen();
    void CenterOver(const Form& other);

    // Entry for window messages; public for the window class procedure.
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    friend class Timer;
    friend class PushButton;
    void Paint();
    void MouseMove(int x, int y);
    void MouseLeave();
    void MouseDown(MouseButton b, int x, int y);
    void MouseUp(MouseButton b, int x, int y);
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

    HWND m_hwnd = nullptr;
    Form* m_formOwner = nullptr;
    int m_width, m_height;
    std::vector<std::unique_ptr<Control>> m_controls;
    Control* m_hover = nullptr;
    Control* m_pressed = nullptr;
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
    tarn::unique_hdc m_bufferDc;
    tarn::unique_hgdiobj m_bufferBitmap;
    HGDIOBJ m_bufferOld = nullptr;
    uint32_t* m_bufferBits = nullptr;
};

// The application object: the main form, the message loop and the error box.
class Application {
public:
    static void Initialize();
    static void SetMainForm(Form* form) { s_mainForm = form; }
    static Form* MainForm() { return s_mainForm; }
    static void Run();                                  // shows the main form; returns when it has closed
    static void ShowException(const std::wstring& message);  // the standard error box
    static const wchar_t* Title() { return L"VanticWizard"; }
    static std::wstring ExeName();                       // full path of the running program

private:
    static Form* s_mainForm;
};

// Simple message box with the text and one OK button.
void ShowMessage(const std::wstring& text);
// True when the path names an existing file (a folder does not count).
bool FileExists(const std::wstring& path);

}  // namespace ui
