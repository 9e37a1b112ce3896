#include "ui/PictureButton.h"

#include "ui/Form.h"

namespace ui {

PictureButton::PictureButton(Form& owner, Label* caption, Picture* normal, Picture* hover, Picture* disabled)
    : m_owner(owner), m_caption(caption), m_normal(normal), m_hover(hover), m_disabled(disabled) {
    for (Control* c : {static_cast<Control*>(caption), static_cast<Control*>(normal), static_cast<Control*>(hover),
                       static_cast<Control*>(disabled)})
        if (c) c->SetButton(this);
}

bool PictureButton::Offered() const {
    return m_caption->Visible() && (m_normal->Visible() || m_hover->Visible() || (m_disabled && m_disabled->Visible()));
}

bool PictureButton::Focused() const { return m_owner.FocusedButton() == this; }

RECT PictureButton::FaceRect() const { return m_normal->BoundsRect(); }

void PictureButton::Enter() {
    // A plain status text and a greyed button keep their look under the pointer.
    if (m_hot || !m_normal->Visible() || !Enabled()) return;
    m_hot = true;
    m_normal->Hide();
    m_hover->Show();
    m_caption->SetBounds(m_caption->Left() + 1, m_caption->Top() + 1, m_caption->Width(), m_caption->Height());
}

void PictureButton::Leave() {
    if (!m_hot) return;
    if (m_hover->Visible()) {
        m_normal->Show();
        m_hover->Hide();
    }
    ResetLook();
}

void PictureButton::ResetLook() {
    m_hover->Hide();
    if (!m_hot) return;
    m_hot = false;
    m_caption->SetBounds(m_caption->Left() - 1, m_caption->Top() - 1, m_caption->Width(), m_caption->Height());
}

void PictureButton::Present(bool showPicture, bool showCaption) {
    ResetLook();
    m_normal->SetVisible(showPicture);
    m_hover->Hide();
    m_caption->SetVisible(showCaption);
}

void PictureButton::Click() {
    if (OnClick) OnClick();
}

}  // namespace ui
