// Every software blender of the method table on the presented frame: each gets the logo,
// the work surface, the current blend level, the colour key and the display's format, in
// both 16-bit layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "blend/blend.h"
#include "tests/support/program_fixture.h"

namespace {

using testing_support::ProgramTest;

struct Layout {
  const char* name;
  DWORD red, green, blue;
  unsigned shifts[3];
  std::uint32_t masks[3];
  std::uint32_t halvingMask;
};

const Layout k565{"565", 0xF800, 0x07E0, 0x001F, {0, 5, 11}, {0x1F, 0x3F, 0x1F}, 0xF7DE};
const Layout k555{"555", 0x7C00, 0x03E0, 0x001F, {0, 5, 10}, {0x1F, 0x1F, 0x1F}, 0x7BDE};

// d + floor(((s - d) x a + bias) / 256), per field.
std::uint32_t MixFields(const Layout& layout, std::uint32_t s, std::uint32_t d, int a, bool roundedPairs) {
  std::uint32_t result = 0;
  for (int f = 0; f < 3; ++f) {
    const int sf = static_cast<int>(s >> layout.shifts[f] & layout.masks[f]);
    const int df = static_cast<int>(d >> layout.shifts[f] & layout.masks[f]);
    const int mixed = df + (((sf - df) * a + (roundedPairs ? 64 * (a % 4) : 0)) >> 8);
    result |= static_cast<std::uint32_t>(mixed) << layout.shifts[f];
  }
  return result;
}

// What a method's blender makes of s over d at level a; a method added to the table gets
// its rule here.
std::uint16_t Expected(const std::string& method, const Layout& layout, std::uint16_t s, std::uint16_t d,
                       int a) {
  if (method == "5050")
    return static_cast<std::uint16_t>(((s & layout.halvingMask) >> 1) + ((d & layout.halvingMask) >> 1));
  if (method == "generic" || method == "simd")  // simd: the generic arithmetic in vector registers
    return static_cast<std::uint16_t>(MixFields(layout, s, d, a, false));
  if (method == "advanced" ||
      method == "mmx")  // the pair and group blenders round halves up at levels of 2 modulo 4
    return static_cast<std::uint16_t>(MixFields(layout, s, d, a, true));
  ADD_FAILURE() << "no expected picture for method " << method;
  return 0;
}

// The test logo with a patch in the colour that is 0xFFFE in 5-6-5 (and 0x7FFE in 5-5-5):
// the pixels that F7's key leaves out, where F6's blends them.
bmp::Image LogoWithNearWhitePatch() {
  bmp::Image logo = testing_support::TestLogo();
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 40; ++x) logo.at(x, y) = 0xFFFFF0;
  return logo;
}

struct MethodCase {
  std::string name;
  const BlendMethod* method;
  const Layout* layout;
  int colorKeyOffset;
  // Names the case in test listings instead of dumping its bytes.
  friend void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }
};

// Each method of the table but F1's keyed copy (whose key is the logo's own, not the
// blenders'; the first frame's test shows it), in both layouts, with F6's key and F7's.
std::vector<MethodCase> MethodCases() {
  std::vector<MethodCase> cases;
  for (int i = 0; i < kMethodCount; ++i) {
    if (std::string(kMethods[i].name) == "bltfast") continue;
    for (const Layout* layout : {&k565, &k555})
      for (int offset : {0, 1})
        cases.push_back({std::string(kMethods[i].name) + "_" + layout->name + (offset ? "_F7" : ""),
                         &kMethods[i], layout, offset});
  }
  return cases;
}

class MethodTest : public ProgramTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(MethodTest, LogoOnTheFrameIsTheBlendOfLogoAndBackground) {
  const MethodCase& c = GetParam();
  platform::HeadlessHost::Options options;
  options.redMask = c.layout->red;
  options.greenMask = c.layout->green;
  options.blueMask = c.layout->blue;
  UseHost(options);
  WriteBitmaps(LogoWithNearWhitePatch(), testing_support::TestBackground());
  StartProgram();
  if (std::string(c.method->name) == "mmx" && !hasMMX) GTEST_SKIP() << "no MMX on this processor";

  blendMode = c.method->Number();
  colorKeyOffset = c.colorKeyOffset;
  alpha = 130;
  UpdateFrame();
  ASSERT_EQ(host().presentCount(), 1u);
  EXPECT_EQ(alpha, 130 + kAlphaStep);

  const std::uint16_t key = static_cast<std::uint16_t>(0xFFFF - c.colorKeyOffset);
  unsigned keyed = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint16_t s = SurfacePixel(logoSurface, x, y);
      const std::uint16_t d = SurfacePixel(backgroundSurface, 160 + x, 100 + y);
      const std::uint16_t want = s == key ? d : Expected(c.method->name, *c.layout, s, d, 130);
      keyed += s == key;
      ASSERT_EQ(host().lastFrame().at(160 + x, 100 + y), want)
          << "logo pixel " << x << "," << y << " s=" << s << " d=" << d;
    }
  }
  // Only in 5-6-5 does either key match a logo pixel: the white field under 0xFFFF, the
  // patch under 0xFFFE.
  const bmp::Image logo = LogoWithNearWhitePatch();
  const std::uint32_t keyedColor = c.colorKeyOffset == 0 ? 0xFFFFFF : 0xFFFFF0;
  const auto inKeyedColor = std::count(logo.pixels.begin(), logo.pixels.end(), keyedColor);
  ASSERT_GT(inKeyedColor, 0);
  EXPECT_EQ(keyed, c.layout == &k565 ? static_cast<unsigned>(inKeyedColor) : 0u);
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, ::testing::ValuesIn(MethodCases()),
                         [](const ::testing::TestParamInfo<MethodCase>& info) { return info.param.name; });

// A fading method's logo follows the blend level from frame to frame.
TEST_F(ProgramTest, GenericLogoFadesInWithTheBlendLevel) {
  StartProgram();
  blendMode = 3;
  const int x = 160 + 160, y = 100 + 120;  // inside the emblem
  const std::uint16_t s = SurfacePixel(logoSurface, x - 160, y - 100);
  const std::uint16_t d = SurfacePixel(backgroundSurface, x, y);
  ASSERT_NE(s, d);
  for (int frame = 0; frame < 130; ++frame) {
    const int level = alpha;
    UpdateFrame();
    ASSERT_EQ(host().lastFrame().at(x, y), Expected("generic", k565, s, d, level)) << "level " << level;
  }
}

}  // namespace
