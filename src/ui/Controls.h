// The windowless controls a form paints in stacking order: pictures and
// transparent text labels. Each is a rectangle of its form's client area.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/Image.h"

namespace ui {

class Form;
class PictureButton;

enum class MouseButton { Left, Right, Middle };

constexpr COLORREF clLightGrey = RGB(239, 239, 239);
constexpr COLORREF clLightBlue = RGB(113, 227, 255);
constexpr COLORREF clMediumGray = RGB(160, 160, 164);
constexpr COLORREF clRed = RGB(255, 0, 0);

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
    // The picture button this control is a part of; the button sets it.
    PictureButton* Button() const { return m_button; }
    void SetButton(PictureButton* button) { m_button = button; }

    // The application's handlers; the ui layer never sets them.
    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(MouseButton, int x, int y)> OnMouseDown;

    virtual void Paint(HDC dc, uint32_t* pixels, int width, int height) = 0;
    virtual void DpiChanged() {}

protected:
    void Invalidate() const;

private:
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

// A transparent text label in the product's label face, bold.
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
    HFONT Font() const;
    void AdjustSize();
    std::wstring m_caption;
    LabelStyle m_style;
};

}  // namespace ui
