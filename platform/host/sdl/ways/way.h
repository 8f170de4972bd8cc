// A way of showing frames in a window. Each way is a file of its own with a function that
// opens it, a row of the table of ways (way.cpp) that names it; the host's choice walks
// the table when the display opens. A way is closed by destroying it. Two kinds: the
// framebuffer kind, memory in the screen's own layout at the window's size that the
// screen copy of a frame is drawn into (ScreenCopier): shared memory of our own on X11
// and Wayland, SDL's window surface; and the renderer, which takes the frame as it is,
// 5-6-5 at the frame's size, and scales it on the GPU.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/host/screen_copy.h"
#include "platform/host/sdl/process/gpu_probe.h"

struct SDL_Window;

namespace platform {

// What showing a frame came to: on the screen; not yet, as the way has no memory for it
// now (the display server still holds every buffer); or failed, as the way cannot show
// frames any more (its connection broke, its memory for the window's size was refused).
enum class Shown { kShown, kNotYet, kFailed };

class Way {
 public:
  virtual ~Way() = default;
  // How frames reach the screen, as the host tells it: "framebuffer" (or a framebuffer
  // way's own name), or "renderer <SDL render driver>".
  virtual std::string Name() const = 0;
  // Shows a frame, 5-6-5 pixels of width x height with rows pitch bytes apart.
  virtual Shown Show(const std::uint8_t* frame, long pitch, int width, int height) = 0;
  // Shows the last frame once more, after the window was exposed; nothing when the
  // display server keeps it itself.
  virtual void ShowAgain() = 0;
  // Whether the way scales the frame to the window as it shows it, so that a window of a
  // new size needs only ShowAgain; the framebuffer kind needs the frame copied anew.
  virtual bool ScalesItself() const { return false; }
  // Whether the display server asks for frames itself (Wayland's frame callbacks) rather
  // than being given one per refresh interval, and then whether it wants the next one now.
  virtual bool HasOwnPace() const { return false; }
  virtual bool WantsFrame() { return true; }
  // For vertical sync: whether the display server says when the screen refreshes
  // (Wayland's frame callbacks, the X Present extension's notifications), and a wait,
  // asleep, for the refresh after the frame last shown; at once when it has come. A
  // display that says nothing for kLongestRefreshMs (a hidden window's) is waited for no
  // longer. Where it says nothing, the host's own clock gives the refresh.
  virtual bool TellsRefresh() const { return false; }
  virtual void AwaitRefresh() {}
  static constexpr int kLongestRefreshMs = 100;
  // Vertical sync turned on or off, for a way that waits for the refresh as it shows.
  virtual void SetVerticalSync(bool) {}
};

// The framebuffer kind: the frame is copied into the screen's layout in memory the way
// hands out, which it then puts on the screen.
class Framebuffer : public Way {
 public:
  // "framebuffer", unless the way names itself.
  std::string Name() const override { return "framebuffer"; }
  Shown Show(const std::uint8_t* frame, long pitch, int width, int height) final;

 protected:
  // Memory for the next frame, or none, and then why: kNotYet or kFailed.
  struct Memory {
    const ScreenBuffer* screen = nullptr;
    Shown none = Shown::kNotYet;
  };
  virtual Memory Acquire() = 0;
  // Puts the memory last acquired on the screen, where it differs from the frame shown
  // before: `changed` (empty when nothing did). False when it could not: the show failed.
  virtual bool Post(const PixelRect& changed) = 0;

 private:
  ScreenCopier copier_;
};

// What a way is opened for: frames of this size, with or without vertical sync; for a
// renderer, the index of the SDL render driver to try first (-1: SDL's own choice).
struct FrameFormat {
  int width = 0, height = 0;
  bool verticalSync = false;
  int renderDriver = -1;
};

// A way opened on a window, or why it could not be.
struct Opening {
  std::unique_ptr<Way> way;
  std::string whyNot = "";  // when way is null, in a few words
};
// None opened, for that reason; a detail (SDL's error, say) follows it after a colon. The
// text is copied here, out of line, so that the program keeps each reason whole among its
// strings rather than written piecemeal by the caller's code.
Opening NotOpened(const char* why, const char* detail = nullptr);

enum class WayKind { kFramebuffer, kRenderer };

// A row of the table of ways: the name ALPHABLEND_WAY gives it, its kind, the SDL video
// driver it needs (null: any), and the function that opens it.
struct WayRow {
  const char* name;
  WayKind kind;
  const char* videoDriver;
  Opening (*open)(SDL_Window* window, const FrameFormat& frame);
};

// The ways, each in its own file.
// Shared-memory images of our own on X11 (x11_shared_memory.cpp).
Opening OpenX11Framebuffer(SDL_Window* window, const FrameFormat& frame);
// Shared-memory buffers of our own on Wayland (wayland_shared_memory.cpp).
Opening OpenWaylandFramebuffer(SDL_Window* window, const FrameFormat& frame);
// SDL's window surface, wherever SDL has one (window_surface.cpp).
Opening OpenSurfaceFramebuffer(SDL_Window* window, const FrameFormat& frame);
// An SDL renderer's streaming texture (renderer.cpp).
Opening OpenRenderer(SDL_Window* window, const FrameFormat& frame);

// The table, in the order the ways are tried: the framebuffer kind first.
std::span<const WayRow> WayTable();

// What the user asked for in the environment: ALPHABLEND_WAY=<a row's name> that way
// first; SDL's own variables SDL_FRAMEBUFFER_ACCELERATION=0 the framebuffer kind first,
// =1 or a render driver's name (or SDL_RENDER_DRIVER=<name>) the renderer first, with
// that driver; else the framebuffer kind first and, for the renderer, OpenGL ES 2. A way
// that is not had gives the others in their turn. A name that names no row is said on
// standard error with the names there are, and the rest applies as if it were unset.
struct WayRequest {
  const WayRow* named = nullptr;
  WayKind first = WayKind::kFramebuffer;
  int renderDriver = -1;
  bool userChose = false;  // any of the variables set
};
WayRequest RequestedWay(std::span<const WayRow> rows);

// The rows in the order the request tries them: the named one, then those of the kind
// first, then the others, each kind in the table's order.
std::vector<const WayRow*> WaysInOrder(std::span<const WayRow> rows, const WayRequest& request);

// A way passed over, and why.
struct PassedOver {
  std::string name, why;
  bool operator==(const PassedOver&) const = default;
};
// The first of the rows that opens on the window, and those passed over before it: the
// rows named in `skip` are not tried, nor those that need another video driver than
// `videoDriver`.
struct Chosen {
  std::unique_ptr<Way> way;
  const WayRow* row = nullptr;  // the way's, while there is one
  std::vector<PassedOver> passedOver;
};
Chosen OpenFirst(const std::vector<const WayRow*>& order, const char* videoDriver, SDL_Window* window,
                 const FrameFormat& frame, const std::vector<std::string>& skip);

// The way the display shows frames on this window, from the rows as the user's request
// orders them (RequestedWay), those in `skip` left out; none when no row opens. Each
// way passed over is told in SDL's debug output (SDL_LOGGING=video=debug) and, with
// ALPHABLEND_VERBOSE=1 (an environment variable), once on standard error, as is
// the way chosen. Where the picture is scaled, nothing was asked for and the framebuffer
// kind was had, the GPU check is started (*check, gpu_probe.h; not where check is null):
// the framebuffer shows the frames until it answers, and where a GPU scales, OpenGpuWay
// then takes over.
Chosen ChooseWay(std::span<const WayRow> rows, SDL_Window* window, const FrameFormat& frame,
                 std::unique_ptr<GpuCheck>* check, const std::vector<std::string>& skip);

// The renderer that uploads and shows a 16-bit frame fastest on this window (SDL's own
// choice where it has none of that kind); none when it does not open. An OpenGL renderer
// makes SDL create the window's native window again.
Chosen OpenGpuWay(std::span<const WayRow> rows, SDL_Window* window, const FrameFormat& frame);

// The framebuffer kind on this window: the first of the table's framebuffer rows that
// opens. Null when none does.
std::unique_ptr<Way> OpenFramebuffer(SDL_Window* window);

}  // namespace platform
