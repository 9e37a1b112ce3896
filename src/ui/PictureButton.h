// A button drawn by pictures with a transparent caption label on top: the
// normal picture, the hover picture shown while the pointer is over it or it
// is held down (the caption then moves one pixel right and down), and an
// optional disabled picture. The button is offered while its caption and one
// of its pictures are visible; a caption alone is a plain status text.
// It is enabled while its disabled picture is hidden.
//
// The form drives it: pointer entering and leaving the caption, clicks on it and
// keys. The caption's own event slots stay the application's.
#pragma once
#include <windows.h>

#include <functional>

#include "ui/Controls.h"

namespace ui {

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

    // Shows or hides the whole button: its normal picture as `showPicture`, its
    // caption as `showCaption`, in the resting look.
    void Present(bool showPicture, bool showCaption);
    // Back to the resting look (hover picture hidden, caption at home);
    // the show operations of a form call it when they set the pictures.
    void ResetLook();
    // Runs the click as a mouse click would.
    void Click();
    // The pointer entered or left the caption (the form calls these).
    void Enter();
    void Leave();

    std::function<void()> OnClick;

private:
    Form& m_owner;
    Label* m_caption;
    Picture* m_normal;
    Picture* m_hover;
    Picture* m_disabled;
    bool m_hot = false;
};

}  // namespace ui
