/*
 * Runs a blend function on DirectDraw surfaces and checks its result byte by byte against a
 * reference computed one pixel at a time. BlendPlatform installs the host and the DirectDraw
 * object, and the surfaces it creates exchange their contents as SurfaceBytes through Snapshot and
 * Load, each of which locks the whole surface. The checks fill surfaces with seeded random bytes,
 * take snapshots before the call, and compare them afterwards, so stray writes to row padding or
 * to the source show up too. Failures while setting up or copying are recorded as test failures,
 * and the caller goes on or gives up.
 */
#include "tests/support/blend_harness.h"

#include <cstring>
#include <sstream>

#include "platform/host/host.h"
#include "platform/standin/diagnostics.h"
#include "platform/testing/faults.h"
#include "tests/support/pixel_formats.h"

namespace testing_support {

namespace {

// One colour field of a pixel. The maximum is held unshifted and doubles as the field's mask once
// the pixel is shifted down.
struct Field {
  unsigned shift;
  std::uint32_t max;
};

struct Fields {
  Field f[3];
};

// Fields come lowest bits first. Code 15 has no field for bit 15, and every code other than 15 and
// 16 gets three whole bytes.
Fields FieldsOf(WORD formatCode) {
  switch (formatCode) {
    case 15:
      return {{{0, 0x1F}, {5, 0x1F}, {10, 0x1F}}};
    case 16:
      return {{{0, 0x1F}, {5, 0x3F}, {11, 0x1F}}};
    default:
      return {{{0, 0xFF}, {8, 0xFF}, {16, 0xFF}}};
  }
}

// Little-endian, whatever the machine: the bytes 34 12 give 0x1234. The count may be at most 4, or
// the first bytes read are shifted out.
std::uint32_t LoadBytes(const std::uint8_t* p, int count) {
  std::uint32_t v = 0;
  for (int i = count - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The inverse of LoadBytes. Bits of v above the count are dropped, and bytes after the count keep
// their contents.
void StoreBytes(std::uint8_t* p, int count, std::uint32_t v) {
  for (int i = 0; i < count; ++i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

// Bytes of a pixel's value: all of a 16-bit pixel, three of a 24- or 32-bit one.
int ValueBytes(WORD formatCode) {
  return BlendBytesPerPixel(formatCode) == 2 ? 2 : 3;
}

}  // namespace

std::uint32_t PixelValueMask(WORD formatCode) {
  return ValueBytes(formatCode) == 2 ? 0xFFFF : 0xFFFFFF;
}

// The rule sees each field shifted down to bit 0, along with its maximum. Its result is masked, so
// an overflow wraps within the field instead of spilling into the next: in a six-bit field 0x30 +
// 0x20 = 0x50 becomes 0x10. Bits that belong to no field come out as 0.
std::uint32_t MapFields(WORD formatCode, std::uint32_t s, std::uint32_t d, const FieldRule& rule) {
  std::uint32_t r = 0;
  for (const Field& field : FieldsOf(formatCode).f) {
    r |= (rule(s >> field.shift & field.max, d >> field.shift & field.max, field.max) & field.max)
         << field.shift;
  }
  return r;
}

// Reads the whole pixel, so a four-byte one includes the top byte that ValueBytes leaves out;
// PixelValueMask removes it where only the colour matters.
std::uint32_t SurfaceBytes::Pixel(int x, int y) const {
  return LoadBytes(at(x, y), bpp());
}

void SurfaceBytes::SetPixel(int x, int y, std::uint32_t raw) {
  StoreBytes(at(x, y), bpp(), raw);
}

BlendSurface::BlendSurface(IDirectDrawSurface* surface, WORD formatCode, int width, int height)
    : surface_(surface), formatCode_(formatCode), width_(width), height_(height) {}

// Gives up the reference the constructor was handed. The callers here declare their BlendPlatform
// first, so surfaces are released before the DirectDraw object that made them.
BlendSurface::~BlendSurface() {
  surface_->Release();
}

// When the lock fails, the copy has its format and size but no bytes, and a Load of it then
// reports a size mismatch as well.
SurfaceBytes BlendSurface::Snapshot() const {
  SurfaceBytes out;
  out.formatCode = formatCode_;
  out.width = width_;
  out.height = height_;
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE;
  const HRESULT hr = surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) {
    ADD_FAILURE() << "Lock for a snapshot failed: " << std::hex << hr;
    return out;
  }
  out.pitch = desc.lPitch;
  const auto* memory = static_cast<const std::uint8_t*>(desc.lpSurface);
  // Copies whole rows by pitch, padding included, so that SameBytes can also see writes past the
  // visible width.
  out.bytes.assign(memory, memory + static_cast<std::size_t>(desc.lPitch) * desc.dwHeight);
  surface_->Unlock(nullptr);
  return out;
}

void BlendSurface::Load(const SurfaceBytes& contents) {
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE;
  const HRESULT hr = surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  if (FAILED(hr)) {
    ADD_FAILURE() << "Lock for a load failed: " << std::hex << hr;
    return;
  }
  const std::size_t size = static_cast<std::size_t>(desc.lPitch) * desc.dwHeight;
  // The copy is raw, so the contents must have this surface's own row layout, as a snapshot of the
  // same surface does. Both branches go on to the Unlock below.
  if (contents.bytes.size() == size) {
    std::memcpy(desc.lpSurface, contents.bytes.data(), size);
  } else {
    ADD_FAILURE() << "loading " << contents.bytes.size() << " bytes into a surface of " << size;
  }
  surface_->Unlock(nullptr);
}

// Padding and unused pixel bytes become random too. Each byte takes one draw, so the contents
// depend on the seed and on the order of calls sharing the generator.
void BlendSurface::FillRandom(std::mt19937& rng) {
  SurfaceBytes contents = Snapshot();
  for (std::uint8_t& b : contents.bytes) b = static_cast<std::uint8_t>(rng());
  Load(contents);
}

void BlendSurface::SprinkleKey(std::mt19937& rng, DWORD colorKey, int oneIn) {
  SurfaceBytes contents = Snapshot();
  const int valueBytes = ValueBytes(formatCode_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Only the value bytes are written: the fourth byte of a 32-bit pixel stays random, so a
      // blender has to ignore it when it looks for the key. The divisor oneIn must be at least 1.
      if (rng() % oneIn == 0) StoreBytes(contents.at(x, y), valueBytes, colorKey);
    }
  }
  Load(contents);
}

// Each call copies the whole surface out and back; to change many pixels, edit one snapshot and
// load it once, as BlendRow does.
void BlendSurface::SetPixel(int x, int y, std::uint32_t raw) {
  SurfaceBytes contents = Snapshot();
  contents.SetPixel(x, y, raw);
  Load(contents);
}

std::uint32_t BlendSurface::Pixel(int x, int y) const {
  return Snapshot().Pixel(x, y);
}

BlendPlatform::BlendPlatform(long extraPitchBytes) {
  // Padding and host are set before the DirectDraw object and any surface exist, so that all of
  // them are made under these settings.
  platform::PadSurfaceRows(extraPitchBytes);
  platform::SetHost(&host_);
  const HRESULT hr = DirectDrawCreate(nullptr, &directDraw_, nullptr);
  if (FAILED(hr)) ADD_FAILURE() << "DirectDrawCreate failed: " << std::hex << hr;
}

BlendPlatform::~BlendPlatform() {
  // The host pointer is cleared last but still within this body, because the member host_ is
  // destroyed right after it.
  if (directDraw_) directDraw_->Release();
  platform::ResetPlatformForTest();
  platform::SetHost(nullptr);
}

std::unique_ptr<BlendSurface> BlendPlatform::Create(WORD formatCode, int width, int height) {
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddpfPixelFormat = PixelFormatFor(formatCode);
  IDirectDrawSurface* surface = nullptr;
  // After a failed DirectDrawCreate this turns the missing object into an ordinary failure, so
  // callers only have to test for a null surface.
  const HRESULT hr = directDraw_ ? directDraw_->CreateSurface(&desc, &surface, nullptr) : E_FAIL;
  if (FAILED(hr) || !surface) {
    ADD_FAILURE() << "CreateSurface of format " << formatCode << " failed: " << std::hex << hr;
    return nullptr;
  }
  return std::make_unique<BlendSurface>(surface, formatCode, width, height);
}

// Both surfaces must share a format, since the destination's decides how many bytes are read from
// either. The right and bottom edges of srcRect are exclusive, and nothing is clipped: the
// rectangle must lie inside both surfaces. A key with bits above the value bytes matches no pixel.
SurfaceBytes ExpectedBlend(const SurfaceBytes& src, const SurfaceBytes& dest, LONG destX, LONG destY,
                           const RECT& srcRect, DWORD colorKey, const PixelRule& rule) {
  SurfaceBytes out = dest;
  const int valueBytes = ValueBytes(dest.formatCode);
  for (LONG y = 0; y < srcRect.bottom - srcRect.top; ++y) {
    for (LONG x = 0; x < srcRect.right - srcRect.left; ++x) {
      const std::uint32_t s = LoadBytes(src.at(srcRect.left + x, srcRect.top + y), valueBytes);
      if (s == colorKey) continue;
      std::uint8_t* d = out.at(destX + x, destY + y);
      // Each destination pixel is visited once, so the value read from the output is still the
      // original. An unused fourth byte keeps the destination's contents.
      StoreBytes(d, valueBytes, rule(s, LoadBytes(d, valueBytes)));
    }
  }
  return out;
}

::testing::AssertionResult SameBytes(const SurfaceBytes& expected, const SurfaceBytes& actual) {
  if (expected.pitch != actual.pitch || expected.bytes.size() != actual.bytes.size()) {
    return ::testing::AssertionFailure()
           << "surfaces differ in shape: pitch " << expected.pitch << " vs " << actual.pitch << ", "
           << expected.bytes.size() << " vs " << actual.bytes.size() << " bytes";
  }
  std::size_t first = expected.bytes.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < expected.bytes.size(); ++i) {
    if (expected.bytes[i] == actual.bytes[i]) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return ::testing::AssertionSuccess();
  std::ostringstream out;
  out << std::hex;
  const int y = static_cast<int>(first / expected.pitch);
  // With 10 pixels of two bytes and a pitch of 24, offset 45 is row 1, byte 21, which gives x =
  // 10. That is not below the width, so it is reported as padding.
  const int x = static_cast<int>(first % expected.pitch) / expected.bpp();
  if (x < expected.width) {
    out << "pixel (" << std::dec << x << ", " << y << ") is 0x" << std::hex << actual.Pixel(x, y)
        << ", expected 0x" << expected.Pixel(x, y);
  } else {
    out << "padding byte " << std::dec << first % expected.pitch << " of row " << y << " is 0x" << std::hex
        << int{actual.bytes[first]} << ", expected 0x" << int{expected.bytes[first]};
  }
  out << std::dec << "; " << count << " bytes differ";
  return ::testing::AssertionFailure() << out.str();
}

::testing::AssertionResult BlendMatchesReference(const RandomCase& c, const BlendCall& blend,
                                                 const PixelRule& rule) {
  BlendPlatform platform(c.extraPitchBytes);
  const auto src = platform.Create(c.formatCode, c.srcWidth, c.srcHeight);
  const auto dest = platform.Create(c.formatCode, c.destWidth, c.destHeight);
  if (!src || !dest) return ::testing::AssertionFailure() << "no surfaces";
  std::mt19937 rng(c.seed);
  // The order matters: filling after sprinkling would overwrite the keys. About one source pixel
  // in four then carries the key.
  src->FillRandom(rng);
  src->SprinkleKey(rng, c.colorKey, 4);
  dest->FillRandom(rng);
  const SurfaceBytes srcBefore = src->Snapshot();
  const SurfaceBytes expected =
      ExpectedBlend(srcBefore, dest->Snapshot(), c.destX, c.destY, c.srcRect, c.colorKey, rule);
  const HRESULT hr = blend(src->get(), dest->get(), c.destX, c.destY, c.srcRect, c.colorKey, c.formatCode);
  // Any nonzero status fails, even one that FAILED would count as success.
  if (hr != 0) return ::testing::AssertionFailure() << "returned 0x" << std::hex << hr;
  if (auto same = SameBytes(srcBefore, src->Snapshot()); !same) {
    return ::testing::AssertionFailure() << "the source changed: " << same.message();
  }
  return SameBytes(expected, dest->Snapshot());
}

std::vector<std::uint32_t> BlendRow(const BlendCall& blend, WORD formatCode, DWORD colorKey,
                                    const std::vector<std::uint32_t>& src,
                                    const std::vector<std::uint32_t>& dest) {
  // The row sits inside a border one pixel wide: three pixels give surfaces of 5 by 3 and the
  // rectangle {1, 1, 4, 2}. The dest vector needs at least as many entries as src.
  const int n = static_cast<int>(src.size());
  BlendPlatform platform;
  const auto srcSurface = platform.Create(formatCode, n + 2, 3);
  const auto destSurface = platform.Create(formatCode, n + 2, 3);
  if (!srcSurface || !destSurface) return {};
  std::mt19937 rng(n);
  srcSurface->FillRandom(rng);
  destSurface->FillRandom(rng);
  SurfaceBytes srcBytes = srcSurface->Snapshot();
  SurfaceBytes expected = destSurface->Snapshot();
  for (int x = 0; x < n; ++x) {
    srcBytes.SetPixel(1 + x, 1, src[x]);
    expected.SetPixel(1 + x, 1, dest[x]);
  }
  srcSurface->Load(srcBytes);
  destSurface->Load(expected);
  const HRESULT hr =
      blend(srcSurface->get(), destSurface->get(), 1, 1, RECT{1, 1, 1 + n, 2}, colorKey, formatCode);
  EXPECT_EQ(hr, 0);
  const SurfaceBytes after = destSurface->Snapshot();
  std::vector<std::uint32_t> row(n);
  for (int x = 0; x < n; ++x) {
    row[x] = after.Pixel(1 + x, 1);
    // The blended row is copied into the expectation, so the comparison below judges only the
    // bytes around it; the caller judges the row's values.
    expected.SetPixel(1 + x, 1, row[x]);
  }
  EXPECT_TRUE(SameBytes(expected, after)) << "outside the row";
  EXPECT_TRUE(SameBytes(srcBytes, srcSurface->Snapshot())) << "in the source";
  return row;
}

void ExpectPixels(const BlendCall& blend, const std::vector<PixelCase>& cases) {
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.formatCode << ", key 0x" << std::hex << c.colorKey
                                      << ": 0x" << c.s << " over 0x" << c.d);
    // The same pixel is blended at the start, middle and end of a row. Values are raw, so in a
    // four-byte format they include the top byte.
    const std::vector<std::uint32_t> row =
        BlendRow(blend, c.formatCode, c.colorKey, {c.s, c.s, c.s}, {c.d, c.d, c.d});
    EXPECT_EQ(row, (std::vector<std::uint32_t>{c.expected, c.expected, c.expected}));
  }
}

void ExpectRows(const BlendCall& blend, const std::vector<RowCase>& cases) {
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BlendRow(blend, c.formatCode, c.colorKey, c.src, c.dest), c.expected);
  }
}

::testing::AssertionResult LeavesSurfacesAlone(const UntouchedCase& c, const BlendCall& blend) {
  // Format codes no blender handles are tried on 5-6-5 surfaces.
  WORD surfaceFormat = 16;
  for (WORD f : kBlendFormats) {
    if (f == c.formatCode) surfaceFormat = f;
  }
  BlendPlatform platform;
  const auto src = platform.Create(surfaceFormat, 8, 6);
  const auto dest = platform.Create(surfaceFormat, 8, 6);
  if (!src || !dest) return ::testing::AssertionFailure() << "no surfaces";
  std::mt19937 rng(7);
  src->FillRandom(rng);
  dest->FillRandom(rng);
  const SurfaceBytes srcBefore = src->Snapshot();
  const SurfaceBytes destBefore = dest->Snapshot();
  if (c.failLock != 0) {
    // The count is relative to the locks already made. Two fills take four locks and two snapshots
    // two more, so from a count of 0 a failLock of 1 fails call 7, the blender's first.
    platform::InjectFault(
        platform::DDOperation::Lock,
        platform::CallCount(platform::DDOperation::Lock) + static_cast<unsigned>(c.failLock),
        DDERR_SURFACELOST);
  }
  const HRESULT hr = blend(src->get(), dest->get(), c.destX, c.destY, c.srcRect, 0xFFFF, c.formatCode);
  // Snapshots lock too, so a fault the blender never reached would otherwise strike the checks
  // below.
  platform::ClearFaults();
  if (hr != c.status) {
    return ::testing::AssertionFailure() << "returned 0x" << std::hex << hr << ", expected 0x" << c.status;
  }
  // Read before the closing snapshots, which lock and unlock the surfaces themselves.
  if (const std::size_t locked = platform::CountLiveObjects().lockedSurfaces; locked != 0) {
    return ::testing::AssertionFailure() << locked << " surfaces left locked";
  }
  if (auto same = SameBytes(srcBefore, src->Snapshot()); !same) {
    return ::testing::AssertionFailure() << "the source changed: " << same.message();
  }
  return SameBytes(destBefore, dest->Snapshot());
}

}  // namespace testing_support
