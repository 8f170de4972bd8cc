// What the rest of the stand-in asks of the window manager beyond the program's calls:
// the window input goes to, the cursor message and the activation a host's input brings,
// and the reset between tests.
#pragma once

#include "platform/api/types.h"

namespace platform {

HWND ProgramWindow();             // the first live window, or null
void SendSetCursor(HWND window);  // WM_SETCURSOR, as a cursor moving over the window sends it
void SetActivated(bool active);   // what ShowWindow's first activation checks
void ResetWindowManager();        // windows, queue and classes dropped without any message

}  // namespace platform
