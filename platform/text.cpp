// The default font: DejaVu Sans Bold found through fontconfig, rendered with SDL2_ttf's
// solid (non-anti-aliased) renderer. Opened on first use and closed at exit.
#include "platform/text.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

constexpr const char* kFontPattern = "DejaVu Sans:bold";
constexpr int kLineHeight = 16;

// The file fontconfig matches for the pattern, or "" when the match is no readable file.
std::string FindFontFile() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return {};
  std::string file;
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontPattern))) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
        file = reinterpret_cast<const char*>(path);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  FcConfigDestroy(config);
  struct stat info {};
  if (file.empty() || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return file;
}

class DefaultFont {
 public:
  DefaultFont() {
    const std::string file = FindFontFile();
    if (file.empty()) {
      std::fprintf(stderr, "no default font: fontconfig finds no file for \"%s\"; text is not drawn\n",
                   kFontPattern);
      return;
    }
    if (TTF_Init() != 0) {
      std::fprintf(stderr, "no default font: SDL_ttf does not start (%s); text is not drawn\n",
                   TTF_GetError());
      return;
    }
    ttfStarted_ = true;
    // The largest size whose line is no more than kLineHeight pixels high.
    for (int points = kLineHeight; points >= 6 && font_ == nullptr; --points) {
      TTF_Font* font = TTF_OpenFont(file.c_str(), points);
      if (font == nullptr) break;
      if (TTF_FontHeight(font) <= kLineHeight) {
        font_ = font;
      } else {
        TTF_CloseFont(font);
      }
    }
    if (font_ == nullptr) {
      std::fprintf(stderr, "no default font: %s does not open (%s); text is not drawn\n", file.c_str(),
                   TTF_GetError());
    }
  }
  ~DefaultFont() {
    if (font_ != nullptr) TTF_CloseFont(font_);
    if (ttfStarted_) TTF_Quit();
  }
  DefaultFont(const DefaultFont&) = delete;
  DefaultFont& operator=(const DefaultFont&) = delete;

  TTF_Font* font() const { return font_; }

 private:
  TTF_Font* font_ = nullptr;
  bool ttfStarted_ = false;
};

TTF_Font* Font() {
  static DefaultFont font;
  return font.font();
}

}  // namespace

bool DefaultFontAvailable() {
  return Font() != nullptr;
}

bool DrawDefaultFontText(const PixelBuffer& target, int x, int y, std::string_view text, std::uint32_t ink,
                         std::optional<std::uint32_t> background) {
  TTF_Font* font = Font();
  if (font == nullptr) return false;
  const std::string line(text.substr(0, text.find('\0')));
  if (line.empty()) return true;
  // Index 0 of the solid renderer's palette is the background; every other index is ink.
  SDL_Surface* glyphs = TTF_RenderUTF8_Solid(font, line.c_str(), SDL_Color{255, 255, 255, 255});
  if (glyphs == nullptr) return true;  // nothing to draw, such as text of no width
  if (SDL_LockSurface(glyphs) == 0) {
    const auto* rows = static_cast<const std::uint8_t*>(glyphs->pixels);
    for (int gy = 0; gy < glyphs->h; ++gy) {
      const long ty = static_cast<long>(y) + gy;
      if (ty < 0 || ty >= target.height) continue;
      const std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(gy) * glyphs->pitch;
      for (int gx = 0; gx < glyphs->w; ++gx) {
        const long tx = static_cast<long>(x) + gx;
        if (tx < 0 || tx >= target.width) continue;
        if (row[gx] != 0) {
          WritePixel(target, static_cast<int>(tx), static_cast<int>(ty), ink);
        } else if (background) {
          WritePixel(target, static_cast<int>(tx), static_cast<int>(ty), *background);
        }
      }
    }
    SDL_UnlockSurface(glyphs);
  }
  SDL_FreeSurface(glyphs);
  return true;
}

}  // namespace platform
