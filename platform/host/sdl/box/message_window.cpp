#include "platform/host/sdl/box/message_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/api/gdi.h"
#include "platform/host/sdl/display_input.h"
#include "platform/host/sdl/ways/way.h"
#include "platform/host/sdl/x11/display_loss.h"
#include "platform/host/sdl/x11/x11_errors.h"
#include "platform/host/sdl/x11/x11_window_focus.h"
#include "platform/pixels/pixels.h"
#include "platform/pixels/text.h"

namespace platform {
namespace {

constexpr int kMargin = 20;
constexpr int kLineHeight = 16;  // the default font's
constexpr int kMinWidth = 240;
constexpr int kTitleHeight = 24;  // the title strip, where the box draws its own title
constexpr SDL_Point kButtonSize = {80, 26};

constexpr COLORREF kFace = RGB(231, 231, 231);  // a grey that 5-6-5 holds exactly
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kButtonFace = RGB(200, 216, 240);
constexpr COLORREF kButtonEdge = RGB(64, 80, 112);
constexpr COLORREF kTitleFace = RGB(48, 64, 96);
constexpr COLORREF kTitleInk = RGB(255, 255, 255);

// Where everything goes in the box's picture.
struct Layout {
  int width = 0, height = 0;
  int title = 0;  // the height of the title strip, 0 where others draw the title
  SDL_Point text{};
  SDL_Rect button{};
};

// The text on one line, the OK button centred under it; as wide as the text needs, within
// the screen's width.
Layout LayOut(std::string_view text, bool drawTitle, int screenWidth) {
  Layout layout;
  layout.title = drawTitle ? kTitleHeight : 0;
  const int textWidth = DefaultFontTextWidth(text);
  layout.width = std::max(kMinWidth, std::min(textWidth + 2 * kMargin, screenWidth));
  layout.text = {std::max(kMargin, (layout.width - textWidth) / 2), layout.title + kMargin};
  layout.button = {(layout.width - kButtonSize.x) / 2, layout.text.y + kLineHeight + kMargin, kButtonSize.x,
                   kButtonSize.y};
  layout.height = layout.button.y + layout.button.h + kMargin;
  return layout;
}

// The box's picture in 5-6-5, as the framebuffer way takes frames.
class Picture {
 public:
  Picture(int width, int height) : memory_(static_cast<std::size_t>(width) * height) {
    buffer_ = {reinterpret_cast<std::uint8_t*>(memory_.data()), width, height, width * 2L, kFormat565};
  }

  const PixelBuffer& buffer() const { return buffer_; }

  void Fill(const SDL_Rect& r, COLORREF color) const {
    const std::uint32_t value = ColorToPixel(color, buffer_.format);
    for (int y = r.y; y < r.y + r.h; ++y) FillRow(buffer_, r.x, y, r.w, value);
  }
  void Frame(const SDL_Rect& r, COLORREF color) const {
    Fill({r.x, r.y, r.w, 1}, color);
    Fill({r.x, r.y + r.h - 1, r.w, 1}, color);
    Fill({r.x, r.y, 1, r.h}, color);
    Fill({r.x + r.w - 1, r.y, 1, r.h}, color);
  }
  void Text(int x, int y, std::string_view text, COLORREF color) const {
    DrawDefaultFontText(buffer_, x, y, text, ColorToPixel(color, buffer_.format), std::nullopt);
  }

 private:
  std::vector<std::uint16_t> memory_;
  PixelBuffer buffer_{};
};

void Draw(const Picture& picture, const Layout& layout, const char* caption, const char* text) {
  picture.Fill({0, 0, layout.width, layout.height}, kFace);
  if (layout.title > 0) {
    picture.Fill({0, 0, layout.width, layout.title}, kTitleFace);
    picture.Text(kMargin / 2, (layout.title - kLineHeight) / 2, caption, kTitleInk);
    picture.Frame({0, 0, layout.width, layout.height}, kTitleFace);
  }
  picture.Text(layout.text.x, layout.text.y, text, kInk);
  const SDL_Rect& b = layout.button;
  picture.Fill(b, kButtonFace);
  picture.Frame(b, kButtonEdge);
  const char* ok = "OK";
  picture.Text(b.x + (b.w - DefaultFontTextWidth(ok)) / 2, b.y + (b.h - kLineHeight) / 2, ok, kInk);
}

SDL_HitTestResult DragByTitle(SDL_Window*, const SDL_Point* point, void* title) {
  return point->y < *static_cast<const int*>(title) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

bool Inside(const SDL_Rect& r, int x, int y) {
  const SDL_Point point = {x, y};
  return SDL_PointInRect(&point, &r);
}

// Shows the picture in the window and answers the user until the box is closed; returns
// at once where the picture cannot be shown at all.
void WaitForUser(SDL_Window* window, const Picture& picture, const Layout& layout) {
  const std::unique_ptr<Way> framebuffer = OpenFramebuffer(window);
  const DisplayInput input(window);
  if (!framebuffer || !input.Known()) return;
  X11WindowFocus focus(window);
  focus.Take();  // the window is mapped by now
  bool presented = false;
  for (;;) {
    // False while the display server holds every buffer.
    const PixelBuffer& p = picture.buffer();
    if (!presented) presented = framebuffer->Show(p.pixels, p.pitch, p.width, p.height) == Shown::kShown;
    SDL_Event event;
    if (!SDL_PollEvent(&event)) {
      // A picture not yet shown is tried again soon; one shown waits for the user.
      if (!input.Wait(presented ? -1 : 10)) {
        SDL_PumpEvents();  // SDL finds the connection closed
        if (DisplayWentAway(window)) ReportDisplayLoss();
        return;
      }
      continue;
    }
    switch (event.type) {
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER ||
            event.key.keysym.sym == SDLK_ESCAPE)
          return;
        break;
      case SDL_MOUSEBUTTONDOWN:
        focus.Take();
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && Inside(layout.button, event.button.x, event.button.y))
          return;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
        if (event.window.event == SDL_WINDOWEVENT_SHOWN) focus.Take();
        // Unmapped by another program where no window manager could give it back (SDL 2
        // tells it as hidden and minimized, SDL 3 under SDL2's names as minimized only):
        // nobody could see it again, so it is closed; destroyed, it ends the program.
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED &&
            std::string_view(SDL_GetCurrentVideoDriver()) == "x11" && !focus.ManagerRuns()) {
          focus.EndIfDestroyed();
          std::fprintf(stderr, "sdl host: the message box was unmapped by another program; closing it\n");
          std::fflush(stderr);
          return;
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED && presented) framebuffer->ShowAgain();
        break;
      case SDL_SYSWMEVENT:
        NoteXEvent(*event.syswm.msg);  // ends the process when the window was destroyed
        break;
      case SDL_QUIT:
        if (DisplayWentAway(window)) ReportDisplayLoss();
        return;
      default:
        break;
    }
  }
}

void ShowBox(const char* caption, const char* text, bool drawTitle) {
  SDL_Rect desktop;
  const int screenWidth = SDL_GetDisplayBounds(0, &desktop) == 0 ? desktop.w : 640;
  const Layout layout = LayOut(text, drawTitle, screenWidth);
  const Picture picture(layout.width, layout.height);
  Draw(picture, layout, caption, text);
  // Where the box draws its title, it draws its whole frame: the window has none of its own.
  // It is watched before it is shown, so that another program cannot destroy it unseen.
  SDL_Window* window =
      SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout.width, layout.height,
                       SDL_WINDOW_HIDDEN | (drawTitle ? SDL_WINDOW_BORDERLESS : 0));
  if (!window) return;
  WatchXBoxWindow(window);
  SDL_ShowWindow(window);
  if (drawTitle) SDL_SetWindowHitTest(window, DragByTitle, const_cast<int*>(&layout.title));
  const int cursor = SDL_ShowCursor(SDL_QUERY);
  SDL_ShowCursor(SDL_ENABLE);
  WaitForUser(window, picture, layout);
  SDL_ShowCursor(cursor);
  ClosingXBoxWindow();
  SDL_DestroyWindow(window);
}

}  // namespace

void ShowMessageWindow(const char* caption, const char* text) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  // Wayland leaves a window's decorations to the window.
  if (driver == "x11" || driver == "wayland") ShowBox(caption, text, driver == "wayland");
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace platform
