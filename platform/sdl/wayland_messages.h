// The Wayland client library writes its own errors to standard error (an unusable
// XDG_RUNTIME_DIR, a compositor gone); the host keeps them instead, so that standard
// error holds only the program's lines, and names the last one in its own.
#pragma once

#include <string>

namespace platform {

// From now on the library's messages are kept, not written.
void KeepWaylandMessages();
// The last message kept, without its "error: " and line end; empty when none came.
std::string LastWaylandMessage();

}  // namespace platform
