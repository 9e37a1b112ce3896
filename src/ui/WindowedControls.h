// Child windows of a form (the diagnostic push buttons and list box), in the
// product's control face at 11 px. A window is made when it is first shown or
// used, and answers its own notifications: the form hands each WM_COMMAND to the
// control whose window sent it.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

namespace ui {

class Form;

class WindowedControl {
public:
    WindowedControl(Form& owner, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, RECT rect);
    virtual ~WindowedControl();
    WindowedControl(const WindowedControl&) = delete;
    WindowedControl& operator=(const WindowedControl&) = delete;
    // Throws WindowError when the window cannot be made.
    HWND Handle();
    HWND HandleIfCreated() const { return m_hwnd; }
    bool Visible() const;
    void SetVisible(bool visible);
    RECT BoundsRect() const { return m_rect; }  // 96-DPI units
    void DpiChanged();

    // The control of a child window of `parent`, or null.
    static WindowedControl* FromWindow(HWND parent, HWND child);
    // A notification code of WM_COMMAND from this control's window.
    virtual void Command(WORD code) {}

protected:
    virtual void Created() {}
    HWND m_hwnd = nullptr;
    Form& m_owner;

private:
    void SetFont(bool redraw);
    const wchar_t* m_className;
    std::wstring m_text;
    DWORD m_style, m_exStyle;
    RECT m_rect;
};

class PushButton : public WindowedControl {
public:
    PushButton(Form& owner, int left, int top, int width, int height, const wchar_t* caption);
    void Command(WORD code) override;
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

}  // namespace ui
