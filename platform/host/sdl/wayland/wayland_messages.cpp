/*
 * Installs a log handler in the Wayland client library that stores each message, overwriting the
 * one before, and prints it too once writing is on.
 */
#include "platform/host/sdl/wayland/wayland_messages.h"

#include <wayland-client.h>

#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace platform {
namespace {

std::string lastMessage;
bool writing = false;

void Keep(const char* format, va_list arguments) {
  char text[512];
  // Text beyond 511 characters is cut off.
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string_view message = text;
  // With the loop below, "error: lost.\n" is kept as "lost".
  if (message.starts_with("error: ")) message.remove_prefix(7);
  while (!message.empty() && (message.back() == '\n' || message.back() == '.')) message.remove_suffix(1);
  lastMessage = message;
  if (writing) {
    std::fprintf(stderr, "sdl host: the Wayland library: %s\n", lastMessage.c_str());
    std::fflush(stderr);
  }
}

}  // namespace

void KeepWaylandMessages() {
  // Clears only the flag: a message kept earlier stays readable.
  writing = false;
  wl_log_set_handler_client(Keep);
}

void WriteWaylandMessages() {
  writing = true;
  wl_log_set_handler_client(Keep);
}

std::string LastWaylandMessage() {
  return lastMessage;
}

}  // namespace platform
