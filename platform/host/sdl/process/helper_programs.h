// No program is run from PATH behind the user's back. Without a session bus address
// (DBUS_SESSION_BUS_ADDRESS unset or empty: a bare X server, ssh -X, startx without a
// session bus), libdbus, which SDL's video start asks for the session bus, looks up
// dbus-launch along PATH and runs it, and an empty element or "." in PATH makes that a file
// of the current folder. The demo needs no session bus, so that door is closed before SDL
// starts; a bus the user's session names is left as it is.
#pragma once

namespace platform {

// Sets DBUS_SESSION_BUS_ADDRESS to "disabled:" where it is unset or empty; call before
// SDL starts.
void CloseHelperProgramDoors();

}  // namespace platform
