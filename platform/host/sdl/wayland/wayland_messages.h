// The Wayland client library writes its own errors to standard error (an unusable
// XDG_RUNTIME_DIR, a compositor gone, a protocol error). While video starts the host keeps
// them instead and names the last one in its own "no video" line; once video is up it
// writes each as a line of its own, "sdl host: the Wayland library: ...".
#pragma once

#include <string>

namespace platform {

// From now on the library's messages are kept, not written.
void KeepWaylandMessages();
// From now on they are kept and written.
void WriteWaylandMessages();
// The last message kept, without its "error: " and line end; empty when none came.
std::string LastWaylandMessage();

}  // namespace platform
