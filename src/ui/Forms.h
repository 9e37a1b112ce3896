// Our small desktop layer: borderless forms that paint windowless picture and
// label controls in stacking order over a double buffer, route the mouse to the
// topmost control under the cursor, give picture buttons their looks, keyboard
// and screen-reader access, and run timers, modal shows and the message loop.
// This header brings in all of it; each part has a header of its own:
//
//   Dpi.h               96-DPI units and the DPI of a window
//   Controls.h          the windowless controls: Control, Picture, Label
//   PictureButton.h     a button drawn by pictures under a caption label
//   Timer.h             a form's timers
//   WindowedControls.h  child windows: push buttons and the list box
//   Form.h              the window, its painting, mouse, modal shows (and Focus.cpp)
//   Application.h       the product's constants, the main form and the message loop
//
// Places and sizes are in 96-DPI units throughout; a form turns them into
// pixels of its monitor's DPI when it paints, hit-tests and places windows.
//
// Failure policy, for the whole program:
// - A window, or a window class, that cannot be made throws ui::WindowError from
//   the constructor or method that makes it; nothing half made is left shown.
// - No exception crosses a window procedure or a thread's entry: the window
//   procedure shows it in the error box (Application::ShowCurrentException) and
//   the loop goes on; a worker's body ends, and the worker with it.
// - Functions over the system (files, registry, processes, the shell) return
//   bool, or an empty value, and never throw; their callers decide what the user
//   sees. A resource that cannot be had where painting goes on (a font, the back
//   buffer) is done without for that paint.
// - Start-up shows whatever escapes the building of the windows in the error box
//   and ends with exit code 0.
#pragma once

#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Dpi.h"
#include "ui/Form.h"
#include "ui/PictureButton.h"
#include "ui/Timer.h"
#include "ui/WindowedControls.h"
