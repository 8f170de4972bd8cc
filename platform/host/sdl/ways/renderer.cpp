// The renderer way: an SDL renderer's streaming texture at the frame's size, in 5-6-5,
// drawn scaled to the renderer's output with its aspect kept, black around it; the GPU
// scales. With vertical sync the renderer waits for the refresh as it shows (SDL's own
// vertical sync, SDL_HINT_RENDER_VSYNC left "0" for it to follow the host's).
#include <SDL.h>

#include "platform/host/sdl/ways/way.h"

namespace platform {
namespace {

class Renderer : public Way {
 public:
  Renderer(SDL_Renderer* renderer, SDL_Texture* texture, const FrameFormat& frame)
      : renderer_(renderer), texture_(texture), frame_(frame) {}
  ~Renderer() override {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  std::string Name() const override {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0) return "";
    return std::string("renderer ") + info.name;
  }

  // The texture takes the frame from its own memory: one copy, SDL's.
  Shown Show(const std::uint8_t* frame, long pitch, int, int) override {
    SDL_UpdateTexture(texture_, nullptr, frame, static_cast<int>(pitch));
    DrawTexture();
    return Shown::kShown;
  }

  void ShowAgain() override { DrawTexture(); }
  bool ScalesItself() const override { return true; }
  void SetVerticalSync(bool on) override { SDL_RenderSetVSync(renderer_, on ? 1 : 0); }

 private:
  // The texture scaled to the renderer's output as it is now, black around it.
  void DrawTexture() {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const Placement p = FitPicture(frame_.width, frame_.height, width, height);
    const SDL_Rect place = {p.x, p.y, p.width, p.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &place);
    SDL_RenderPresent(renderer_);
  }

  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  const FrameFormat frame_;
};

}  // namespace

Opening OpenRenderer(SDL_Window* window, const FrameFormat& frame) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, frame.renderDriver, 0);
  if (!renderer && frame.renderDriver >= 0) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return NotOpened("SDL makes no renderer", SDL_GetError());
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                           frame.width, frame.height);
  if (!texture) {
    Opening none = NotOpened("the renderer makes no 5-6-5 texture", SDL_GetError());
    SDL_DestroyRenderer(renderer);
    return none;
  }
  SDL_RenderSetVSync(renderer, frame.verticalSync ? 1 : 0);
  return {std::make_unique<Renderer>(renderer, texture, frame)};
}

}  // namespace platform
