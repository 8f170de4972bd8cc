// Arbitrary bytes through the bitmap path the program uses: decoded from memory, then
// written to a file and loaded from it into a new surface, reloaded into existing
// surfaces of other sizes and layouts (one of them lost first), and stretched in part
// into a surface. Besides the sanitizers' findings, any disagreement between the steps,
// a wrong first pixel or an object left alive stops the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/surface_utils.h"
#include "platform/api/directdraw.h"
#include "platform/api/gdi.h"
#include "platform/host/headless/headless_host.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/bitmap_file.h"
#include "platform/standin/diagnostics.h"
#include "tests/support/pixel_formats.h"
#include "tools/bmp_writer.h"

namespace {

// Pictures above this many pixels are only decoded: per-pixel copies under coverage
// tracing take seconds at the largest sides, and the copies run the same code at any size.
constexpr std::size_t kMostPixelsCopied = std::size_t{1} << 18;

// Standard error as it was at start: runs close it (-close_fd_mask=2) to silence the
// debugger lines of refused files, and the reason for a stop must still be seen.
int reportFd = STDERR_FILENO;

[[noreturn]] void Fail(const char* what) {
  dprintf(reportFd, "bitmap_fuzzer: %s\n", what);
  std::abort();
}

void Expect(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// What lives for the whole run: the platform, a folder for the input file, and the
// surfaces the input is reloaded into.
struct Setup {
  platform::HeadlessHost host;
  std::filesystem::path folder;
  std::string path;
  IDirectDraw* directDraw = nullptr;
  IDirectDrawSurface* systemSurface = nullptr;   // 5-5-5, in system memory
  IDirectDrawSurface* displaySurface = nullptr;  // 32 bits, in display memory: can be lost
  platform::LiveObjects baseline{};
};

Setup* setup = nullptr;

IDirectDrawSurface* MakeSurface(int width, int height, const DDPIXELFORMAT& format, bool inSystemMemory) {
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (inSystemMemory ? DDSCAPS_SYSTEMMEMORY : 0);
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddpfPixelFormat = format;
  IDirectDrawSurface* surface = nullptr;
  Expect(setup->directDraw->CreateSurface(&desc, &surface, nullptr) == DD_OK, "cannot create a surface");
  return surface;
}

void TearDown() {
  if (setup == nullptr) return;
  setup->displaySurface->Release();
  setup->systemSurface->Release();
  setup->directDraw->Release();
  platform::SetHost(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(setup->folder, ignored);
  delete setup;
  setup = nullptr;
}

DDSURFACEDESC LockedDescription(IDirectDrawSurface* surface) {
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE;
  Expect(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) == DD_OK, "cannot lock a loaded surface");
  return desc;
}

// The loaded surface has the decoded size and, pixel for pixel, the decoded colours.
void CheckLoadedSurface(IDirectDrawSurface* surface, const platform::DecodedBitmap& decoded) {
  DDSURFACEDESC desc = LockedDescription(surface);
  const bool sameSize = desc.dwWidth == static_cast<DWORD>(decoded.width) &&
                        desc.dwHeight == static_cast<DWORD>(decoded.height);
  bool samePixels = sameSize;
  for (int y = 0; samePixels && y < decoded.height; ++y) {
    const auto* row =
        static_cast<const std::uint8_t*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch;
    for (int x = 0; samePixels && x < decoded.width; ++x) {
      std::uint16_t shown;
      std::memcpy(&shown, row + 2 * x, sizeof shown);
      const std::uint32_t rgb = decoded.pixels[static_cast<std::size_t>(y) * decoded.width + x];
      samePixels =
          shown == platform::ColorToPixel(RGB(rgb >> 16, rgb >> 8, rgb), testing_support::kFormat565);
    }
  }
  surface->Unlock(nullptr);
  Expect(sameSize, "surface size differs from the decoded size");
  Expect(samePixels, "a surface pixel differs from the decoded one");
}

// A part of the file's picture, at a small stretched size, copied over a whole surface.
// The numbers come from the input's last bytes, so the fuzzer steers them too.
void CopyPart(std::span<const std::uint8_t> bytes) {
  auto at = [&](std::size_t back) { return bytes[bytes.size() - 1 - back % bytes.size()]; };
  const int loadWidth = at(0) % 48;  // 0 keeps the file's own
  const int loadHeight = at(1) % 48;
  HANDLE image = LoadImage(nullptr, setup->path.c_str(), IMAGE_BITMAP, loadWidth, loadHeight,
                           LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  Expect(image != nullptr, "the file decoded but did not load at a stretched size");
  HBITMAP bitmap = static_cast<HBITMAP>(image);
  const int x = static_cast<std::int8_t>(at(2));
  const int y = static_cast<std::int8_t>(at(3));
  const int width = at(4) % 80;
  const int height = at(5) % 80;
  Expect(DDCopyBitmap(setup->systemSurface, bitmap, x, y, width, height) == DD_OK, "DDCopyBitmap failed");
  Expect(DeleteObject(bitmap) == TRUE, "a loaded bitmap could not be deleted");
}

void CheckNothingLeft() {
  const platform::LiveObjects live = platform::CountLiveObjects();
  const platform::LiveObjects& base = setup->baseline;
  Expect(live.directDraws == base.directDraws && live.surfaces == base.surfaces,
         "a DirectDraw object leaked");
  Expect(live.deviceContexts == base.deviceContexts, "a device context leaked");
  Expect(live.gdiObjects == base.gdiObjects, "a GDI object leaked");
  Expect(live.lockedSurfaces == 0, "a surface was left locked");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  reportFd = dup(STDERR_FILENO);
  if (reportFd < 0) reportFd = STDERR_FILENO;
  setup = new Setup;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bitmap-fuzzer-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
  setup->folder = pattern;
  setup->path = (setup->folder / "input.bmp").string();
  platform::SetHost(&setup->host);
  Expect(DirectDrawCreate(nullptr, &setup->directDraw, nullptr) == DD_OK, "DirectDrawCreate failed");
  setup->systemSurface = MakeSurface(37, 23, testing_support::kFormat555, true);
  setup->displaySurface = MakeSurface(5, 700, testing_support::kFormat32, false);
  setup->baseline = platform::CountLiveObjects();
  std::atexit(TearDown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<platform::DecodedBitmap> decoded = platform::DecodeBitmap(bytes);
  if (decoded) {
    Expect(decoded->width >= 1 && decoded->width <= platform::kMaxBitmapSide && decoded->height >= 1 &&
               decoded->height <= platform::kMaxBitmapSide,
           "decoded size outside the cap");
    Expect(decoded->pixels.size() == static_cast<std::size_t>(decoded->width) * decoded->height,
           "decoded pixel count differs from the size");
    if (decoded->pixels.size() > kMostPixelsCopied) return 0;
  }

  Expect(bmp::WriteBytes(setup->path, std::vector<std::uint8_t>(bytes.begin(), bytes.end())),
         "cannot write the input file");
  IDirectDrawSurface* loaded = DDLoadBitmap(setup->directDraw, setup->path.c_str(), 0, 0, TRUE);
  Expect((loaded != nullptr) == decoded.has_value(), "loading the file and decoding the bytes disagree");
  if (loaded != nullptr) {
    CheckLoadedSurface(loaded, *decoded);
    loaded->Release();
  }

  const HRESULT expected = decoded ? DD_OK : E_FAIL;
  Expect(DDReloadBitmap(setup->systemSurface, setup->path.c_str()) == expected, "reload into system memory");
  platform::LoseAllSurfaces();
  Expect(DDReloadBitmap(setup->displaySurface, setup->path.c_str()) == expected,
         "reload into a lost surface");
  Expect(!decoded || setup->displaySurface->IsLost() == DD_OK, "a reload left its surface lost");

  if (decoded) CopyPart(bytes);
  CheckNothingLeft();
  return 0;
}
