// What the platform's own parts tell each other: the window manager, DirectDraw, the
// fault injector and the host glue. Nothing above platform/ includes this.
#pragma once

#include "platform/api/types.h"
#include "platform/testing/diagnostics.h"

namespace platform {

// DirectDraw: whether a live DirectDraw object holds exclusive full-screen mode.
bool HoldsExclusiveMode();

// Window manager.
HWND ProgramWindow();             // the first live window, or null
bool MessageWaiting();            // something is in the queue
void SendSetCursor(HWND window);  // WM_SETCURSOR, as a cursor moving over the window sends it
void SetActivated(bool active);   // what ShowWindow's first activation checks
void ResetWindowManager();        // windows, queue and classes dropped without any message

// Host glue: how many inputs the Deliver functions have handed to a window so far.
unsigned long DeliveryCount();

}  // namespace platform
