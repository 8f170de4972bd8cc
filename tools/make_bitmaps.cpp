// Draws the demo's two pictures: a logo on a pure white field, which the colour key removes, and a
// colourful background with fine detail that shows through the half-transparent logo; and the
// program's icon, the logo's emblem on a transparent field.
//
// Usage: make_bitmaps <folder> [<icon folder>]  writes <folder>/qz_logo.bmp and
// <folder>/qz_bkgrnd.bmp, and <icon folder>/alphablend-<N>.png for N 48, 64, 128 and 256.
// The drawing is plain arithmetic with no randomness, so every run writes the same bytes.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "tools/bmp_writer.h"
#include "tools/png_writer.h"

namespace {

using bmp::Image;

constexpr double kPi = std::numbers::pi;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Channels run 0 to 255. Every drawn colour is capped at 0xF0 per channel: in 5-6-5 and 5-5-5 a
// channel of 0xF8 or more truncates to the field's all-ones, so a capped colour can never turn into
// the key and only the logo's white field is left out.
struct Colour {
  double r, g, b;
};
constexpr double kMaxChannel = 0xF0;

// The emblem's centre and outer radius in the logo, and the offset of its shadow.
constexpr double kEmblemX = 160, kEmblemY = 118, kRingOuter = 108;
constexpr double kShadowX = 6, kShadowY = 7;

std::uint32_t Pack(Colour c) {
  auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, kMaxChannel)); };
  return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

Colour Unpack(std::uint32_t p) {
  return {double(p >> 16 & 0xFF), double(p >> 8 & 0xFF), double(p & 0xFF)};
}

Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(Colour c, double f) {
  return {c.r * f, c.g * f, c.b * f};
}

// A fully saturated colour at hue h (0 to 1 round the wheel: red, yellow, green, cyan, blue, magenta).
Colour Hue(double h) {
  h = (h - std::floor(h)) * 6;
  const int sector = static_cast<int>(h) % 6;
  const double up = (h - std::floor(h)) * kMaxChannel;
  const double down = kMaxChannel - up;
  const double m = kMaxChannel;
  switch (sector) {
    case 0:
      return {m, up, 0};
    case 1:
      return {down, m, 0};
    case 2:
      return {0, m, up};
    case 3:
      return {0, down, m};
    case 4:
      return {up, 0, m};
    default:
      return {m, 0, down};
  }
}

// Shapes are tests on a point; a pixel belongs to a shape when its centre does, so edges are hard.
using Shape = std::function<bool(double x, double y)>;
using Shader = std::function<Colour(double x, double y)>;

Shape Everywhere() {
  return [](double, double) { return true; };
}

Shape Disc(double cx, double cy, double r) {
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r; };
}

Shape Ring(double cx, double cy, double outer, double inner) {
  return [=](double x, double y) {
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d2 < outer * outer && d2 >= inner * inner;
  };
}

struct Point {
  double x, y;
};

// Any simple polygon, by the even-odd rule: a point is inside when a ray to its right crosses the
// outline an odd number of times.
Shape Polygon(std::vector<Point> corners) {
  return [corners = std::move(corners)](double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
      const Point& a = corners[i];
      const Point& b = corners[j];
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
  };
}

// A star of n points, the first pointing straight up.
Shape Star(double cx, double cy, double outer, double inner, int n) {
  std::vector<Point> corners;
  for (int i = 0; i < 2 * n; ++i) {
    const double r = i % 2 == 0 ? outer : inner;
    const double a = -kPi / 2 + i * kPi / n;
    corners.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return Polygon(std::move(corners));
}

Shape Union(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) || b(x, y); };
}

Shape Minus(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

Shape Shifted(Shape s, double dx, double dy) {
  return [=](double x, double y) { return s(x - dx, y - dy); };
}

// The points of s deeper than d from its outline (tested at eight points round the centre).
Shape Eroded(Shape s, double d) {
  return [=](double x, double y) {
    for (int i = 0; i < 8; ++i) {
      const double a = i * kPi / 4;
      if (!s(x + d * std::cos(a), y + d * std::sin(a))) return false;
    }
    return s(x, y);
  };
}

Shader Solid(Colour c) {
  return [=](double, double) { return c; };
}

void Paint(Image& image, const Shape& shape, const Shader& shader) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double px = x + 0.5;
      const double py = y + 0.5;
      if (shape(px, py)) image.at(x, y) = Pack(shader(px, py));
    }
  }
}

// A bold "A": a trapezoid with a notch between the legs below the crossbar and a triangular
// counter above it. Legs are `stroke` wide, measured along a row.
Shape LetterA(double cx, double top, double bottom, double halfBase, double stroke) {
  const double halfTop = stroke * 0.55;
  const double slope = (halfBase - halfTop) / (bottom - top);  // outward run per row
  // Inner edges of the legs, as x at row y.
  auto innerLeft = [=](double y) { return cx - halfTop + stroke - slope * (y - top); };
  auto innerRight = [=](double y) { return cx + halfTop - stroke + slope * (y - top); };
  const double apex = top + (stroke - halfTop) / slope;  // where the inner edges meet
  const double barTop = top + (bottom - top) * 0.58;
  const double barBottom = barTop + stroke * 0.8;

  Shape outline = Polygon({{cx - halfTop, top},
                           {cx + halfTop, top},
                           {cx + halfBase, bottom},
                           {innerRight(bottom), bottom},
                           {innerRight(barBottom), barBottom},
                           {innerLeft(barBottom), barBottom},
                           {innerLeft(bottom), bottom},
                           {cx - halfBase, bottom}});
  Shape counter = Polygon({{cx, apex}, {innerRight(barTop), barTop}, {innerLeft(barTop), barTop}});
  return Minus(outline, counter);
}

// Four-pointed sparkles on the white field round the emblem.
struct Sparkle {
  double x, y, size;
  Colour colour;

  Shape outline() const { return Star(x, y, size, size * 0.28, 4); }
};

// One coat of paint: the shape it covers and its colour there.
struct Layer {
  Shape shape;
  Shader shader;
};

// The logo's emblem, bottom layer first: its shadow, the sparkles round it (when asked
// for), the ring, the disc with its star, and the letter.
std::vector<Layer> Emblem(bool withSparkles) {
  constexpr double cx = kEmblemX, cy = kEmblemY;
  constexpr double ringOuter = kRingOuter, ringInner = 92, discRadius = 87;
  constexpr double letterTop = cy - 70, letterBottom = cy + 62;
  const Colour shadow{40, 32, 64};
  const Colour gap{14, 18, 48};

  std::vector<Sparkle> sparkles;
  if (withSparkles) {
    sparkles = {{30, 34, 24, {20, 200, 230}},
                {288, 200, 24, {230, 30, 170}},
                {286, 30, 14, {240, 200, 20}},
                {34, 204, 14, {60, 210, 60}}};
  }
  Shape silhouette = Disc(cx, cy, ringOuter);
  for (const Sparkle& s : sparkles) silhouette = Union(silhouette, s.outline());

  std::vector<Layer> layers = {{Shifted(silhouette, kShadowX, kShadowY), Solid(shadow)}};
  for (const Sparkle& s : sparkles) {
    layers.push_back({s.outline(), [=](double x, double y) {
                        return Mix(s.colour, Scale(s.colour, 0.55), std::hypot(x - s.x, y - s.y) / s.size);
                      }});
  }

  // The ring runs round the colour wheel, lit from the top left.
  layers.push_back({Ring(cx, cy, ringOuter, ringInner), [=](double x, double y) {
                      const double a = std::atan2(y - cy, x - cx);
                      const double light = 0.78 + 0.22 * std::cos(a + 3 * kPi / 4);
                      return Scale(Hue(a / (2 * kPi) + 0.5), light);
                    }});
  layers.push_back({Ring(cx, cy, ringInner, discRadius), Solid(gap)});

  // The disc: violet at the heart to deep blue at the rim, with a faint eight-pointed star.
  auto discShade = [=](double x, double y) {
    return Mix({120, 40, 200}, {20, 24, 110}, std::hypot(x - cx, y - cy) / discRadius);
  };
  layers.push_back({Disc(cx, cy, discRadius), discShade});
  layers.push_back(
      {Star(cx, cy, discRadius - 4, 38, 8), [=](double x, double y) { return Scale(discShade(x, y), 1.3); }});

  // The letter, with its own shadow, a dark rim and a gold-to-red face.
  Shape letter = LetterA(cx, letterTop, letterBottom, 60, 30);
  layers.push_back({Shifted(letter, 4, 5), Solid({8, 6, 24})});
  layers.push_back({letter, Solid({150, 30, 10})});
  layers.push_back({Eroded(letter, 3), [=](double, double y) {
                      return Mix({240, 220, 60}, {230, 70, 20}, (y - letterTop) / (letterBottom - letterTop));
                    }});
  return layers;
}

Image Logo() {
  Image image(320, 240, kWhite);
  for (const Layer& layer : Emblem(true)) Paint(image, layer.shape, layer.shader);
  return image;
}

// The emblem alone as a square icon of size x size pixels on a transparent field, in
// 0xAARRGGBB pixels: each pixel averages 8 x 8 points of the layers, so its edges are
// smooth and partly covered pixels partly transparent.
Image Icon(int size) {
  constexpr int kPoints = 8;
  // A square round the emblem and its shadow, with a small margin.
  constexpr double side = 2 * kRingOuter + kShadowY + 12;
  constexpr double left = kEmblemX + kShadowX / 2 - side / 2;
  constexpr double top = kEmblemY + kShadowY / 2 - side / 2;
  const std::vector<Layer> layers = Emblem(false);
  Image image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int j = 0; j < kPoints; ++j) {
        for (int i = 0; i < kPoints; ++i) {
          const double px = left + (x + (i + 0.5) / kPoints) * side / size;
          const double py = top + (y + (j + 0.5) / kPoints) * side / size;
          const auto topmost = std::find_if(layers.rbegin(), layers.rend(),
                                            [&](const Layer& layer) { return layer.shape(px, py); });
          if (topmost == layers.rend()) continue;
          const Colour c = Unpack(Pack(topmost->shader(px, py)));
          r += c.r, g += c.g, b += c.b;
          ++covered;
        }
      }
      if (covered == 0) continue;
      const std::uint32_t alpha = static_cast<std::uint32_t>(covered * 255 / (kPoints * kPoints));
      image.at(x, y) = alpha << 24 | Pack({r / covered, g / covered, b / covered});
    }
  }
  return image;
}

Image Background() {
  constexpr int width = 640, height = 480;
  constexpr int bandBottom = 64;  // the text rows sit on a dark band
  const Colour topLeft{24, 56, 170}, topRight{170, 40, 140}, bottomLeft{16, 160, 130},
      bottomRight{230, 140, 30};

  // A four-corner gradient under a soft checker of 32-pixel squares.
  auto base = [&](double x, double y) {
    const double u = x / width, v = y / height;
    const Colour c = Mix(Mix(topLeft, topRight, u), Mix(bottomLeft, bottomRight, u), v);
    return (static_cast<int>(x) / 32 + static_cast<int>(y) / 32) % 2 == 0 ? Scale(c, 0.8) : c;
  };
  Image image(width, height);
  Paint(image, Everywhere(), base);

  // Pale concentric rings round the logo's centre, and a few bright discs.
  for (double r = 24; r < 400; r += 40) {
    Paint(image, Ring(320, 220, r + 3, r), [&](double x, double y) {
      return Mix(base(x, y), {240, 235, 170}, 0.55);
    });
  }
  const std::vector<std::pair<Point, Colour>> discs = {
      {{90, 380}, {230, 200, 40}}, {{560, 140}, {40, 220, 230}}, {{520, 400}, {200, 40, 160}}};
  for (const auto& disc : discs) {
    const Point p = disc.first;
    const Colour colour = disc.second;
    Paint(image, Disc(p.x, p.y, 44), [&](double x, double y) {
      return Mix(colour, Scale(colour, 0.5), std::hypot(x - p.x, y - p.y) / 44);
    });
  }

  // The band: the picture darkened to a fifth, fading back over eight rows, with a cyan rule below.
  for (int y = 0; y < bandBottom + 8; ++y) {
    const double f = y < bandBottom ? 0.2 : 0.2 + 0.1 * (y - bandBottom);
    for (int x = 0; x < width; ++x) {
      image.at(x, y) = Pack(Scale(Unpack(image.at(x, y)), f));
    }
  }
  for (int x = 0; x < width; ++x) image.at(x, bandBottom) = Pack({40, 200, 220});
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> [<icon folder>]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {folder + "/qz_logo.bmp", bmp::Encode24(Logo())},
      {folder + "/qz_bkgrnd.bmp", bmp::Encode24(Background())}};
  if (argc == 3) {
    for (const int size : {48, 64, 128, 256})
      files.push_back({std::string(argv[2]) + "/alphablend-" + std::to_string(size) + ".png",
                       png::EncodeRgba(Icon(size))});
  }
  for (const auto& [path, bytes] : files) {
    if (bytes.empty()) {
      std::fprintf(stderr, "make_bitmaps: cannot encode %s\n", path.c_str());
      return 1;
    }
    if (!bmp::WriteBytes(path, bytes)) {
      std::fprintf(stderr, "make_bitmaps: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
