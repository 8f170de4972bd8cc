// The default font: DejaVu Sans Bold found through fontconfig, rendered with SDL2_ttf's
// solid (non-anti-aliased) renderer. Opened on first use and closed at exit.
#include "platform/pixels/text.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

// Bold, upright and of normal width, named here rather than left to FcDefaultSubstitute:
// fontconfig 2.17's FcDefaultSubstitute loads the process's default configuration, which
// every other library that looks fonts up shares and which only FcFini releases. FcFini is
// no call for one library to make (it aborts while another still holds fonts), so the
// look-up uses no default configuration at all.
constexpr const char* kFontPattern = "DejaVu Sans:weight=bold:slant=roman:width=normal";
constexpr int kLineHeight = 16;

}  // namespace

std::string DefaultFontFile() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return {};
  std::string file;
  if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontPattern))) {
    FcConfigSubstitute(config, pattern, FcMatchPattern);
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
  struct stat info = {};
  if (file.empty() || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return file;
}

namespace {

class DefaultFont {
 public:
  DefaultFont() {
    const std::string file = DefaultFontFile();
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

// A line as the solid renderer drew it: its box and the runs of ink in each row, so that
// drawing it again only writes pixels.
struct InkRun {
  int x, y, length;  // from the line's top left
};
struct KeptLine {
  std::string text;
  int width = 0, height = 0;
  std::vector<InkRun> runs;
  unsigned long lastUse = 0;  // 0: the slot holds no line yet
};

// The frame-rate line changes once a second and the method line on a key, so a few kept
// lines serve every frame; the least recently drawn one makes room for a new line.
constexpr std::size_t kKeptLines = 8;
std::array<KeptLine, kKeptLines> keptLines;
unsigned long drawCount = 0;
unsigned long rasterisedCount = 0;

// Renders text into the slot, reusing the slot's storage.
// False when SDL_ttf could not draw the line (no memory, or text of no width): the line
// then holds no ink and is not kept, so the next draw tries again.
bool Rasterise(TTF_Font* font, std::string_view text, KeptLine& line) {
  ++rasterisedCount;
  line.text.assign(text);
  line.width = line.height = 0;
  line.runs.clear();
  // Index 0 of the solid renderer's palette is the background; every other index is ink.
  SDL_Surface* glyphs = TTF_RenderUTF8_Solid(font, line.text.c_str(), SDL_Color{255, 255, 255, 255});
  if (glyphs == nullptr) return false;
  const bool locked = SDL_LockSurface(glyphs) == 0;
  if (locked) {
    line.width = glyphs->w;
    line.height = glyphs->h;
    for (int y = 0; y < glyphs->h; ++y) {
      const std::uint8_t* row =
          static_cast<const std::uint8_t*>(glyphs->pixels) + static_cast<std::ptrdiff_t>(y) * glyphs->pitch;
      for (int x = 0; x < glyphs->w;) {
        if (row[x] == 0) {
          ++x;
          continue;
        }
        const int start = x;
        while (x < glyphs->w && row[x] != 0) ++x;
        line.runs.push_back({start, y, x - start});
      }
    }
    SDL_UnlockSurface(glyphs);
  }
  SDL_FreeSurface(glyphs);
  return locked;
}

const KeptLine& Kept(TTF_Font* font, std::string_view text) {
  KeptLine* slot = &keptLines[0];
  for (KeptLine& line : keptLines) {
    if (line.lastUse != 0 && line.text == text) {
      slot = &line;
      break;
    }
    if (line.lastUse < slot->lastUse) slot = &line;
  }
  if ((slot->lastUse == 0 || slot->text != text) && !Rasterise(font, text, *slot)) {
    slot->lastUse = 0;
    return *slot;
  }
  slot->lastUse = ++drawCount;
  return *slot;
}

}  // namespace

bool DefaultFontAvailable() {
  return Font() != nullptr;
}

bool DrawDefaultFontText(const PixelBuffer& target, int x, int y, std::string_view text, std::uint32_t ink,
                         std::optional<std::uint32_t> background) {
  TTF_Font* font = Font();
  if (font == nullptr) return false;
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return true;
  const KeptLine& line = Kept(font, text);
  // Rows are placed in long arithmetic: a line near INT_MAX must not wrap round.
  auto row = [y](int dy) {
    const long ty = static_cast<long>(y) + dy;
    return ty >= 0 && ty < INT_MAX ? static_cast<int>(ty) : -1;
  };
  if (background) {
    for (int dy = 0; dy < line.height; ++dy) FillRow(target, x, row(dy), line.width, *background);
  }
  for (const InkRun& run : line.runs) {
    const long tx = static_cast<long>(x) + run.x;
    if (tx > INT_MAX) continue;
    FillRow(target, static_cast<int>(tx), row(run.y), run.length, ink);
  }
  return true;
}

int DefaultFontTextWidth(std::string_view text) {
  TTF_Font* font = Font();
  text = text.substr(0, text.find('\0'));
  if (font == nullptr || text.empty()) return 0;
  return Kept(font, text).width;
}

unsigned long RasterisedLineCount() {
  return rasterisedCount;
}

}  // namespace platform
