// The default font, a bold sans-serif about 16 pixels high, and drawing text in it onto
// pixel memory without anti-aliasing: every pixel of a glyph gets exactly the ink value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pixels/pixels.h"

namespace platform {

// The file fontconfig matches for the default font (DejaVu Sans Bold), or "" when it
// matches no readable file. The look-up uses a fontconfig configuration of its own, gone
// when this returns; it neither creates nor uses fontconfig's process-wide default one.
std::string DefaultFontFile();

// True when the default font could be opened. Its absence is written once to standard
// error, the first time the font is wanted.
bool DefaultFontAvailable();

// Draws UTF-8 text with the top left of its line at (x, y), clipped to the buffer: glyph
// pixels get `ink`; with a background, the rest of the line's box gets it, otherwise it
// keeps its pixels. False, drawing nothing, when there is no default font. The last few
// lines drawn are kept as runs of ink, so a line drawn again (in any colour) is written
// from them without rendering or allocating.
bool DrawDefaultFontText(const PixelBuffer& target, int x, int y, std::string_view text, std::uint32_t ink,
                         std::optional<std::uint32_t> background);

// The width in pixels of a line of UTF-8 text in the default font; 0 without the font.
int DefaultFontTextWidth(std::string_view text);

// How many times a line has been rendered from the font rather than from kept ink.
unsigned long RasterisedLineCount();

}  // namespace platform
