// The keyboard focus among a form's picture buttons: Tab and Shift+Tab move it in
// reading order, Enter and Space press the focused button, Escape the form's
// Cancel button; a dotted mark shows it once the keyboard has been used.
#include <algorithm>
#include <cstdlib>

#include "ui/Accessible.h"
#include "ui/Form.h"

namespace ui {

bool Form::CanFocus(const PictureButton* b) const { return b && b->Offered() && b->Enabled(); }

std::vector<PictureButton*> Form::TabOrder() const {
    std::vector<PictureButton*> order;
    for (auto& b : m_pictureButtons) order.push_back(b.get());
    // Reading order: by rows (tops within half a button's height are one row), then from the left.
    std::stable_sort(order.begin(), order.end(), [](const PictureButton* a, const PictureButton* b) {
        const RECT ra = a->FaceRect(), rb = b->FaceRect();
        if (std::abs(ra.top - rb.top) > 15) return ra.top < rb.top;
        return ra.left < rb.left;
    });
    return order;
}

void Form::FocusButton(PictureButton* b) {
    if (b == m_focus) return;
    if (m_focus) InvalidateRect(m_focus->FaceRect());
    m_focus = b;
    if (!b) return;
    InvalidateRect(b->FaceRect());
    Accessible::NotifyFocus(*this, b);  // screen readers follow the keyboard
}

void Form::ClickLater(PictureButton* b) {
    for (size_t i = 0; i < m_pictureButtons.size(); ++i)
        if (m_pictureButtons[i].get() == b) ::PostMessageW(m_hwnd, kClickButtonMessage, i, 0);
}

void Form::FocusFirst() {
    for (PictureButton* b : TabOrder())
        if (CanFocus(b)) {
            FocusButton(b);
            return;
        }
    FocusButton(nullptr);
}

void Form::MoveFocus(bool forward) {
    std::vector<PictureButton*> order = TabOrder();
    if (!forward) std::reverse(order.begin(), order.end());
    const auto here = std::find(order.begin(), order.end(), m_focus);
    const size_t n = order.size();
    const size_t start = here == order.end() ? n - 1 : static_cast<size_t>(here - order.begin());
    for (size_t step = 1; step <= n; ++step) {
        PictureButton* b = order[(start + step) % n];
        if (CanFocus(b)) {
            FocusButton(b);
            return;
        }
    }
}

bool Form::KeyDown(WPARAM key) {
    RunShown();
    switch (key) {
    case VK_TAB:
        m_focusMarkShown = true;
        MoveFocus(::GetKeyState(VK_SHIFT) >= 0);
        if (m_focus) InvalidateRect(m_focus->FaceRect());
        return true;
    case VK_RETURN:
    case VK_SPACE:
        m_focusMarkShown = true;
        if (CanFocus(m_focus)) m_focus->Click();
        return true;
    case VK_ESCAPE:
        if (CancelButton && CancelButton->Offered()) CancelButton->Click();
        return true;
    default: return false;
    }
}

// A dotted rectangle inside the focused button's face, in the caption's colour.
void Form::PaintFocusMark(uint32_t* pixels) {
    if (!m_focus || !m_focusMarkShown || !CanFocus(m_focus)) return;
    RECT r = ScaleRect(m_focus->FaceRect(), m_dpi);
    const int inset = Px(3);
    ::InflateRect(&r, -inset, -inset);
    r.right -= Px(2);  // the face's shadow
    r.bottom -= Px(1);
    const COLORREF c = m_focus->Caption()->FontColor();
    const uint32_t colour = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    const int w = m_buffer.width, h = m_buffer.height;
    const int thick = std::max(1, Px(1));
    auto dot = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) pixels[static_cast<size_t>(y) * w + x] = colour;
    };
    for (int t = 0; t < thick; ++t) {
        for (int x = r.left; x < r.right; ++x)
            if (((x - r.left) / thick) % 2 == 0) {
                dot(x, r.top + t);
                dot(x, r.bottom - 1 - t);
            }
        for (int y = r.top; y < r.bottom; ++y)
            if (((y - r.top) / thick) % 2 == 0) {
                dot(r.left + t, y);
                dot(r.right - 1 - t, y);
            }
    }
}

}  // namespace ui
