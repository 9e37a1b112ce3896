#include "ui/Controls.h"

#include "Utility/Handles.h"
#include "Utility/PhaseTimes.h"
#include "ui/Application.h"
#include "ui/Dpi.h"
#include "ui/Form.h"

namespace ui {

// ---------------------------------------------------------------- Control

void Control::SetBounds(int left, int top, int width, int height) {
    const RECT before = m_rect;
    m_rect = RECT{left, top, left + width, top + height};
    if (m_visible && !EqualRect(&before, &m_rect)) {
        m_owner.InvalidateRect(before);
        m_owner.InvalidateRect(m_rect);
    }
}

RECT Control::PixelRect() const {
    // Sizes scale on their own, so that a control is as big wherever it stands.
    const int dpi = m_owner.Dpi();
    const int left = Scale(m_rect.left, dpi), top = Scale(m_rect.top, dpi);
    return RECT{left, top, left + Scale(Width(), dpi), top + Scale(Height(), dpi)};
}

void Control::SetVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    m_owner.InvalidateRect(m_rect);
}

void Control::Invalidate() const {
    if (m_visible) m_owner.InvalidateRect(m_rect);
}

// ---------------------------------------------------------------- Picture

Picture::Picture(Form& owner, int left, int top, int resourceId) : Control(owner), m_resourceId(resourceId) {
    const SIZE size = PictureSize(resourceId);
    SetBounds(left, top, size.cx, size.cy);
}

void Picture::Paint(HDC, uint32_t* pixels, int width, int height) {
    const RECT r = PixelRect();
    // Decoded when first seen: hover and disabled looks cost nothing at start-up.
    if (!m_picture || m_picture->width != r.right - r.left || m_picture->height != r.bottom - r.top)
        m_picture = LoadPicture(m_resourceId, r.right - r.left, r.bottom - r.top);
    if (!m_picture) return;
    ::GdiFlush();  // text drawn by GDI must be in the pixels before we blend over it
    BlendPicture(*m_picture, pixels, width, height, r.left, r.top);
}

// ---------------------------------------------------------------- Label

namespace {
UINT TextFlags(const LabelStyle& s) {
    UINT flags = DT_NOPREFIX | DT_EXPANDTABS;
    if (s.wordWrap) flags |= DT_WORDBREAK;
    flags |= s.align == Align::Center ? DT_CENTER : DT_LEFT;
    return flags;
}
}  // namespace

Label::Label(Form& owner, int left, int top, int width, int height, std::wstring caption, LabelStyle style)
    : Control(owner), m_caption(std::move(caption)), m_style(style) {
    SetBounds(left, top, width, height);
    AdjustSize();
}

void Label::SetCaption(std::wstring caption) {
    if (caption == m_caption) return;
    m_caption = std::move(caption);
    Invalidate();
    AdjustSize();
}

void Label::SetFontColor(COLORREF color) {
    if (color == m_style.color) return;
    m_style.color = color;
    Invalidate();
}

HFONT Label::Font() const {
    return Owner().Font(ScaleFont(m_style.fontHeight, Owner().Dpi()), true, Application::Info().labelFace);
}

SIZE Label::TextExtent() const {
    VW_PHASE("text: measuring and drawing");
    HDC dc = Owner().MeasureDc();
    if (!dc) return SIZE{0, 0};
    const tarn::unique_select_object font(dc, Font());
    const RECT px = PixelRect();
    RECT r{0, 0, m_style.wordWrap ? px.right - px.left : 0, 0};
    ::DrawTextW(dc, m_caption.empty() ? L" " : m_caption.c_str(), -1, &r, TextFlags(m_style) | DT_CALCRECT);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void Label::AdjustSize() {
    if (!m_style.autoSize) return;
    const int dpi = Owner().Dpi();
    const SIZE px = TextExtent();
    // Back to 96-DPI units, rounded up so that the text never loses a pixel.
    const int width = m_style.wordWrap ? Width() : (px.cx * 96 + dpi - 1) / dpi;
    const int height = (px.cy * 96 + dpi - 1) / dpi;
    SetBounds(Left(), Top(), width, height);
}

void Label::Paint(HDC dc, uint32_t*, int, int) {
    if (m_caption.empty()) return;
    VW_PHASE("text: measuring and drawing");
    const RECT bounds = PixelRect();
    RECT r = bounds;
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    if (HFONT font = Font()) ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_style.color);
    if (m_style.centerVertically) {
        RECT calc{0, 0, bounds.right - bounds.left, 0};
        ::DrawTextW(dc, m_caption.c_str(), -1, &calc, TextFlags(m_style) | DT_CALCRECT);
        const int textHeight = calc.bottom - calc.top;
        r.top = bounds.top + ((bounds.bottom - bounds.top) - textHeight) / 2;
        r.bottom = r.top + textHeight;
    }
    ::DrawTextW(dc, m_caption.c_str(), -1, &r, TextFlags(m_style));
    ::RestoreDC(dc, saved);  // also gives back the font selected above
}

}  // namespace ui
