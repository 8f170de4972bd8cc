// A message box drawn by the host itself, the same on X11 and on Wayland: a small window
// titled with the caption, holding the text and an OK button, its picture drawn with the
// default font and shown the framebuffer way. It runs no outside program (SDL's own box
// runs zenity on Wayland) and takes the keyboard focus itself where no window manager
// gives it (on X11, from its own event loop, so it needs no thread). Where nobody draws a
// window's decorations (Wayland) it draws its title itself, as a strip the box is dragged by.
#pragma once

namespace platform {

// Starts SDL's video with the drivers its hint names, shows the box and waits until
// Return, keypad Enter, Escape, a click on OK or closing the window closes it, then stops
// the video again. Nothing is shown where no X11 or Wayland display opens or the box's
// window cannot be made or shown. A box destroyed by another program ends the process, as
// the program's own window does (x11_errors.h); one unmapped by another program where no
// window manager runs is closed, with a line saying so: no process waits on with no window.
void ShowMessageWindow(const char* caption, const char* text);

}  // namespace platform
