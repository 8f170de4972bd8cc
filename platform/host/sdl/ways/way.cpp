// The table of ways and the choice among them, when the display opens.
#include "platform/host/sdl/ways/way.h"

#include <SDL.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace platform {
namespace {

constexpr WayRow kWays[] = {
    {"x11-shm", WayKind::kFramebuffer, "x11", OpenX11Framebuffer},
    {"wayland-shm", WayKind::kFramebuffer, "wayland", OpenWaylandFramebuffer},
    {"window-surface", WayKind::kFramebuffer, nullptr, OpenSurfaceFramebuffer},
    {"renderer", WayKind::kRenderer, nullptr, OpenRenderer},
};

constexpr const char* kVerbose = "ALPHABLEND_VERBOSE";

// The index of the render driver of that name, or -1 (SDL's own choice).
int RenderDriverIndex(const char* name) {
  for (int i = 0; name && i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0) return i;
  }
  return -1;
}

bool IsOff(const char* value) {
  return *value == '0' || SDL_strcasecmp(value, "false") == 0;
}

// An environment variable as the process has it now, null when unset or empty. Not
// SDL_getenv: an SDL 3 under SDL 2's names reads a copy of the environment taken once.
const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A line as printf writes it. Formats, rather than texts put together, keep each line
// whole among the program's strings.
__attribute__((format(printf, 1, 2))) std::string Printed(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  std::string line(static_cast<std::size_t>(std::max(0, std::vsnprintf(nullptr, 0, format, args))), '\0');
  std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  va_end(args);
  return line;
}

// A line for SDL's debug output, and for standard error the first time it comes, where
// the user asked (ALPHABLEND_VERBOSE) or it is always told.
void Tell(const std::string& line, bool always = false) {
  SDL_LogDebug(SDL_LOG_CATEGORY_VIDEO, "%s", line.c_str());
  static std::set<std::string> told;
  const char* verbose = Variable(kVerbose);
  if ((always || (verbose && !IsOff(verbose))) && told.insert(line).second)
    std::fprintf(stderr, "sdl host: %s\n", line.c_str());
}

std::vector<const WayRow*> RowsOfKind(std::span<const WayRow> rows, WayKind kind) {
  std::vector<const WayRow*> order;
  for (const WayRow& row : rows) {
    if (row.kind == kind) order.push_back(&row);
  }
  return order;
}

void Report(const Chosen& chosen) {
  for (const PassedOver& passed : chosen.passedOver)
    Tell(Printed("way %s passed over: %s", passed.name.c_str(), passed.why.c_str()));
  if (chosen.way) Tell(Printed("way %s shows the frames (%s)", chosen.row->name, chosen.way->Name().c_str()));
}

}  // namespace

Opening NotOpened(const char* why, const char* detail) {
  std::string whyNot = why;
  if (detail && *detail) whyNot.append(": ").append(detail);
  return {nullptr, whyNot};
}

std::span<const WayRow> WayTable() {
  return kWays;
}

WayRequest RequestedWay(std::span<const WayRow> rows) {
  WayRequest request;
  if (const char* named = Variable("ALPHABLEND_WAY")) {
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [named](const WayRow& r) { return SDL_strcasecmp(r.name, named) == 0; });
    if (row != rows.end()) {
      request.named = &*row;
    } else {
      std::string names;
      for (const WayRow& r : rows) names += std::string(names.empty() ? "" : ", ") + r.name;
      Tell(Printed("ALPHABLEND_WAY=%s names no way (the ways: %s); the host chooses", named, names.c_str()),
           true);
    }
  }
  const char* acceleration = Variable("SDL_FRAMEBUFFER_ACCELERATION");
  const char* driverNamed = Variable(SDL_HINT_RENDER_DRIVER);
  request.userChose = request.named || acceleration || driverNamed;
  if (!acceleration && !driverNamed) {
    // Nothing asked of SDL: OpenGL ES 2 uploads and shows a 16-bit frame fastest, unless
    // the renderer itself was asked for, which is SDL's own choice then.
    if (!request.named) request.renderDriver = RenderDriverIndex("opengles2");
    return request;
  }
  if (!acceleration || !IsOff(acceleration)) request.first = WayKind::kRenderer;
  if (acceleration) request.renderDriver = RenderDriverIndex(acceleration);
  return request;
}

std::vector<const WayRow*> WaysInOrder(std::span<const WayRow> rows, const WayRequest& request) {
  std::vector<const WayRow*> order;
  if (request.named) order.push_back(request.named);
  for (const bool first : {true, false}) {
    for (const WayRow& row : rows) {
      if ((row.kind == request.first) == first && &row != request.named) order.push_back(&row);
    }
  }
  return order;
}

Chosen OpenFirst(const std::vector<const WayRow*>& order, const char* videoDriver, SDL_Window* window,
                 const FrameFormat& frame, const std::vector<std::string>& skip) {
  Chosen chosen;
  for (const WayRow* row : order) {
    if (std::find(skip.begin(), skip.end(), row->name) != skip.end()) continue;
    if (row->videoDriver && SDL_strcmp(row->videoDriver, videoDriver ? videoDriver : "") != 0) {
      chosen.passedOver.push_back({row->name, Printed("needs the %s video driver", row->videoDriver)});
      continue;
    }
    Opening opening = row->open(window, frame);
    if (opening.way) {
      chosen.way = std::move(opening.way);
      chosen.row = row;
      return chosen;
    }
    chosen.passedOver.push_back({row->name, opening.whyNot});
  }
  return chosen;
}

Chosen ChooseWay(std::span<const WayRow> rows, SDL_Window* window, const FrameFormat& frame,
                 std::unique_ptr<GpuCheck>* check, const std::vector<std::string>& skip) {
  const WayRequest request = RequestedWay(rows);
  FrameFormat format = frame;
  format.renderDriver = request.renderDriver;
  Chosen chosen = OpenFirst(WaysInOrder(rows, request), SDL_GetCurrentVideoDriver(), window, format, skip);
  Report(chosen);
  int shownWidth = 0, shownHeight = 0;
  SDL_GetWindowSize(window, &shownWidth, &shownHeight);
  if (check && chosen.way && chosen.row->kind == WayKind::kFramebuffer && !request.userChose &&
      (shownWidth != frame.width || shownHeight != frame.height))
    *check = std::make_unique<GpuCheck>(SDL_GetCurrentVideoDriver());
  return chosen;
}

Chosen OpenGpuWay(std::span<const WayRow> rows, SDL_Window* window, const FrameFormat& frame) {
  FrameFormat format = frame;
  format.renderDriver = RenderDriverIndex("opengles2");
  Chosen chosen =
      OpenFirst(RowsOfKind(rows, WayKind::kRenderer), SDL_GetCurrentVideoDriver(), window, format, {});
  Report(chosen);
  return chosen;
}

std::unique_ptr<Way> OpenFramebuffer(SDL_Window* window) {
  return OpenFirst(RowsOfKind(kWays, WayKind::kFramebuffer), SDL_GetCurrentVideoDriver(), window, {}, {}).way;
}

Shown Framebuffer::Show(const std::uint8_t* frame, long pitch, int width, int height) {
  const Memory memory = Acquire();
  if (!memory.screen) return memory.none;
  // A layout the copy does not serve: the window's memory has changed under the way.
  if (!copier_.Prepare(*memory.screen, width, height)) return Shown::kFailed;
  return Post(copier_.Copy(frame, pitch)) ? Shown::kShown : Shown::kFailed;
}

}  // namespace platform
