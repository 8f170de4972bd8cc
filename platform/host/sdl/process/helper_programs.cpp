#include "platform/host/sdl/process/helper_programs.h"

#include <cstdlib>

namespace platform {

void CloseHelperProgramDoors() {
  // libdbus takes an empty address for none too.
  constexpr const char* kAddress = "DBUS_SESSION_BUS_ADDRESS";
  const char* address = std::getenv(kAddress);
  if (!address || !*address) setenv(kAddress, "disabled:", 1);
}

}  // namespace platform
