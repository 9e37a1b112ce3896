// Screen-reader access to a form's windowless controls (MSAA): the form's
// client object has one child per visible text, a push button for each
// offered picture button and a static text for every other caption.
#pragma once
#include <windows.h>

struct IAccessible;

namespace ui {

class Form;
class PictureButton;

namespace Accessible {

// The client object of a form, holding one reference; null when the system's
// accessibility library cannot be loaded.
IAccessible* Create(Form& form);
// The answer to WM_GETOBJECT for that object.
LRESULT Result(IAccessible* object, WPARAM wp);
// The form is going away: the object answers no more and the reference is given up.
void Detach(IAccessible* object);
// Tells screen readers that the keyboard focus is now on this button.
void NotifyFocus(Form& form, const PictureButton* button);

}  // namespace Accessible
}  // namespace ui
