// The framebuffer way on X11: two shared-memory images of our own, put on SDL's window
// from a connection of ours without waiting for the X server. The server copies one image
// while the next frame goes into the other, and says (a ShmCompletion event) when it is
// done with an image; only when both are still being copied does a frame wait.
//
// Where the server has the Present extension, every image put asks to be told of the
// screen's next refresh (a NotifyMSC), and vertical sync waits for that notification.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/present.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/host/sdl/ways/way.h"
#include "platform/host/sdl/x11/x11_errors.h"

namespace platform {
namespace {

// Waits for the server to have handled every request sent so far.
void RoundTrip(xcb_connection_t* c) {
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

class X11Framebuffer : public Framebuffer {
 public:
  // present: the Present extension's major opcode, 0 when the server has none.
  X11Framebuffer(SDL_Window* sdlWindow, xcb_connection_t* c, xcb_window_t window, std::uint8_t depth,
                 const ScreenBuffer& layout, int scanlinePad, std::uint8_t completion, std::uint8_t present)
      : sdlWindow_(sdlWindow),
        c_(c),
        window_(window),
        depth_(depth),
        layout_(layout),
        scanlinePad_(scanlinePad),
        completion_(completion),
        present_(present) {
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, window_, 0, nullptr);
    if (present_)
      xcb_present_select_input(c_, xcb_generate_id(c_), window_, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
  }

  ~X11Framebuffer() override {
    DropImages();
    xcb_free_gc(c_, gc_);
    xcb_disconnect(c_);
  }

  Memory Acquire() override {
    if (xcb_connection_has_error(c_)) return {nullptr, Broken()};
    int width = 0, height = 0;
    SDL_GetWindowSize(sdlWindow_, &width, &height);
    if (width != images_[0].screen.width || height != images_[0].screen.height) {
      if (!MakeImages(width, height)) return {nullptr, Shown::kFailed};
    }
    HandleEvents(false);
    while (images_[0].busy && images_[1].busy) {
      if (!HandleEvents(true)) return {nullptr, Broken()};
    }
    acquired_ = images_[0].busy ? &images_[1] : &images_[0];
    return {&acquired_->screen};
  }

  // The put goes without waiting for the server: a connection it finds broken shows at
  // the next Acquire.
  bool Post(const PixelRect& changed) override {
    Put(*acquired_, changed);
    shown_ = acquired_;
    acquired_ = nullptr;
    return true;
  }

  // The image last shown is not drawn into before the next Show, so it still holds the frame.
  void ShowAgain() override {
    if (shown_) Put(*shown_, {0, 0, shown_->screen.width, shown_->screen.height});
  }

  bool TellsRefresh() const override { return present_ != 0; }

  void AwaitRefresh() override {
    HandleEvents(false);
    while (refreshAsked_ && !xcb_connection_has_error(c_)) {
      const auto waited = static_cast<int>(SDL_GetTicks64() - refreshAskedAt_);
      if (waited >= kLongestRefreshMs) return;
      pollfd fd = {xcb_get_file_descriptor(c_), POLLIN, 0};
      poll(&fd, 1, kLongestRefreshMs - waited);
      HandleEvents(false);
    }
  }

 private:
  // The connection broke. Where the X server is gone with it, the host ends the program as
  // for a lost display, and another way would only talk to the dying server: the frame
  // waits. Where the server still takes connections, this way has failed.
  static Shown Broken() {
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool serverThere = !xcb_connection_has_error(probe);
    xcb_disconnect(probe);
    return serverThere ? Shown::kFailed : Shown::kNotYet;
  }

  struct Image {
    xcb_shm_seg_t segment = 0;
    std::uint8_t* memory = nullptr;
    bool busy = false;
    ScreenBuffer screen;
  };

  // The part of the image given, if any; the refresh after it is asked for either way.
  void Put(Image& image, const PixelRect& part) {
    if (!part.Empty()) {
      const ScreenBuffer& s = image.screen;
      const auto u16 = [](int value) { return static_cast<std::uint16_t>(value); };
      const auto i16 = [](int value) { return static_cast<std::int16_t>(value); };
      xcb_shm_put_image(c_, window_, gc_, u16(s.width), u16(s.height), u16(part.x), u16(part.y),
                        u16(part.width), u16(part.height), i16(part.x), i16(part.y), depth_,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, 1, image.segment, 0);
      image.busy = true;
    }
    if (present_ && !refreshAsked_) {
      // The next refresh: the first count after the present one that divisor 1 leaves remainder 0.
      xcb_present_notify_msc(c_, window_, 0, 0, 1, 0);
      refreshAsked_ = true;
      refreshAskedAt_ = SDL_GetTicks64();
    }
    xcb_flush(c_);
  }

  // Marks the images the server is done with; with wait, waits for at least one event.
  // False when the connection broke.
  bool HandleEvents(bool wait) {
    xcb_generic_event_t* event = wait ? xcb_wait_for_event(c_) : xcb_poll_for_event(c_);
    while (event) {
      // This connection sends nothing but puts after the images are made, so an error is a
      // put that failed (the window gone, say): no completion will come for it.
      if (event->response_type == 0) {
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        NoteXError(error->error_code, error->resource_id, error->major_code, error->minor_code);
        for (Image& image : images_) image.busy = false;
      } else if (event->response_type == XCB_GE_GENERIC && present_ &&
                 reinterpret_cast<const xcb_ge_generic_event_t*>(event)->extension == present_ &&
                 reinterpret_cast<const xcb_ge_generic_event_t*>(event)->event_type ==
                     XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
        refreshAsked_ = false;
      } else if ((event->response_type & 0x7F) == completion_) {
        const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
        for (Image& image : images_) {
          if (image.segment == done->shmseg) image.busy = false;
        }
      }
      std::free(event);
      event = xcb_poll_for_event(c_);
    }
    return !xcb_connection_has_error(c_);
  }

  bool MakeImages(int width, int height) {
    DropImages();
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    const int padBytes = scanlinePad_ / 8;
    const long pitch =
        (static_cast<long>(width) * layout_.bytesPerPixel + padBytes - 1) / padBytes * padBytes;
    const std::size_t size = static_cast<std::size_t>(pitch) * height;
    for (Image& image : images_) {
      const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
      void* memory = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
      xcb_generic_error_t* error = nullptr;
      const xcb_shm_seg_t segment = xcb_generate_id(c_);
      if (memory != reinterpret_cast<void*>(-1))
        error = xcb_request_check(c_, xcb_shm_attach_checked(c_, segment, static_cast<std::uint32_t>(id), 0));
      if (id >= 0) shmctl(id, IPC_RMID, nullptr);  // goes when both sides have let go of it
      if (memory == reinterpret_cast<void*>(-1) || error) {
        std::free(error);
        if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
        DropImages();  // both images or none
        return false;
      }
      image.segment = segment;
      image.memory = static_cast<std::uint8_t*>(memory);
      image.screen = layout_;
      image.screen.pixels = image.memory;
      image.screen.pitch = pitch;
      image.screen.width = width;
      image.screen.height = height;
    }
    return true;
  }

  void DropImages() {
    // Every put done: the server reads the images no more (or it is gone).
    if (!xcb_connection_has_error(c_)) RoundTrip(c_);
    for (Image& image : images_) {
      if (image.memory) {
        xcb_shm_detach(c_, image.segment);
        shmdt(image.memory);
      }
      image = {};
    }
    acquired_ = shown_ = nullptr;
  }

  SDL_Window* sdlWindow_;
  xcb_connection_t* c_;
  xcb_window_t window_;
  xcb_gcontext_t gc_ = 0;
  std::uint8_t depth_;
  ScreenBuffer layout_;  // bytes per pixel and masks of the window's visual
  int scanlinePad_;
  std::uint8_t completion_;    // the ShmCompletion event's code
  std::uint8_t present_;       // the Present extension's major opcode, or 0
  bool refreshAsked_ = false;  // a NotifyMSC not yet answered
  std::uint64_t refreshAskedAt_ = 0;
  std::array<Image, 2> images_;
  Image* acquired_ = nullptr;
  Image* shown_ = nullptr;
};

// The pixel layout of the window's visual, and its scanline padding in bits; null, or
// why the visual has no copy.
const char* VisualLayout(xcb_connection_t* c, xcb_window_t window, std::uint8_t* depth, ScreenBuffer* layout,
                         int* scanlinePad) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  bool found = false;
  if (geometry && attributes) {
    *depth = geometry->depth;
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
      if (f.data->depth == *depth) {
        layout->bytesPerPixel = f.data->bits_per_pixel / 8;
        *scanlinePad = f.data->scanline_pad;
      }
    }
    for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0 && !found; xcb_screen_next(&s)) {
      for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem > 0 && !found; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
          if (v.data->visual_id != attributes->visual) continue;
          layout->redMask = v.data->red_mask;
          layout->greenMask = v.data->green_mask;
          layout->blueMask = v.data->blue_mask;
          // SDL may pick a DirectColor visual, whose colour map it leaves the identity.
          found = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                  v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
          break;
        }
      }
    }
  }
  const bool answered = geometry && attributes;
  std::free(geometry);
  std::free(attributes);
  if (!answered) return "the X server does not describe the window";
  if (!found) return "the window's visual is not true colour";
  return CanCopyTo(*layout) ? nullptr : "the window's visual has no copy";
}

// The Present extension's major opcode, or 0 when the server lacks version 1.0 or later.
std::uint8_t PresentOpcode(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_present_id);
  if (!extension || !extension->present) return 0;
  xcb_present_query_version_reply_t* version =
      xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 0), nullptr);
  const bool answered = version != nullptr;
  std::free(version);
  return answered ? extension->major_opcode : 0;
}

}  // namespace

Opening OpenX11Framebuffer(SDL_Window* sdlWindow, const FrameFormat&) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
    return NotOpened("the window is not an X11 one");
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const auto window = static_cast<xcb_window_t>(info.info.x11.window);
  // Asked whether the server has the extension before any request of it, which would
  // break the connection where it has none.
  const xcb_query_extension_reply_t* extension =
      xcb_connection_has_error(c) ? nullptr : xcb_get_extension_data(c, &xcb_shm_id);
  xcb_shm_query_version_reply_t* shm = extension && extension->present
                                           ? xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)
                                           : nullptr;
  const bool answered = shm != nullptr;
  std::free(shm);
  std::uint8_t depth = 0;
  ScreenBuffer layout;
  int scanlinePad = 32;
  const char* whyNot = xcb_connection_has_error(c) ? "no connection of its own to the X server"
                       : !answered                 ? "the X server offers no shared memory (MIT-SHM)"
                                                   : VisualLayout(c, window, &depth, &layout, &scanlinePad);
  if (whyNot) {
    // The layout the visual has, for the user to compare with those the copy serves.
    char detail[64];
    std::snprintf(detail, sizeof detail, "depth %d, %d bytes a pixel, red %#x", depth, layout.bytesPerPixel,
                  static_cast<unsigned>(layout.redMask));
    xcb_disconnect(c);
    return NotOpened(whyNot, depth ? detail : nullptr);
  }
  auto framebuffer = std::make_unique<X11Framebuffer>(
      sdlWindow, c, window, depth, layout, scanlinePad,
      static_cast<std::uint8_t>(extension->first_event + XCB_SHM_COMPLETION), PresentOpcode(c));
  // A server may announce shared memory and still refuse to attach ours (a remote one
  // through a tunnel): then another way must show the frames.
  if (!framebuffer->Acquire().screen) return NotOpened("the X server does not attach shared memory of ours");
  return {std::move(framebuffer)};
}

}  // namespace platform
