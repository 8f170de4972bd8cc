// The DirectDraw object: the cooperative level, the display mode it takes through the
// host, and the surfaces it makes (surface.h), each primary at the display's size and
// layout.
#include "platform/api/directdraw.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/api/window.h"
#include "platform/host/host.h"
#include "platform/standin/call_hooks.h"
#include "platform/standin/directdraw.h"
#include "platform/standin/surface.h"

const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace platform {
namespace {

// The largest surface side and display side accepted.
constexpr DWORD kMaxSide = 16384;
// The largest extra pitch a host may ask for.
constexpr long kMaxExtraPitch = 1 << 16;

// Sets DDPF_RGB unconditionally, so a caller that must honour a requester's own flags has to
// overwrite dwFlags afterwards, as CreateOffScreen does.
DDPIXELFORMAT RgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue) {
  return DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, bits, red, green, blue};
}

// The layouts surfaces can have: 5-5-5 and 5-6-5 in 16 bits, one byte per channel in
// 24 and 32 bits.
bool IsSupportedFormat(const DDPIXELFORMAT& f) {
  // The masks mean nothing without the RGB flag, so a format lacking it is refused whatever its
  // masks say.
  if ((f.dwFlags & DDPF_RGB) == 0) return false;
  switch (f.dwRGBBitCount) {
    case 16:
      return (f.dwRBitMask == 0x7C00 && f.dwGBitMask == 0x03E0 && f.dwBBitMask == 0x001F) ||
             (f.dwRBitMask == 0xF800 && f.dwGBitMask == 0x07E0 && f.dwBBitMask == 0x001F);
    case 24:
    case 32:
      return f.dwRBitMask == 0xFF0000 && f.dwGBitMask == 0x00FF00 && f.dwBBitMask == 0x0000FF;
    default:
      return false;
  }
}

class DirectDrawObject;

// A function-local static is built on first use, so the list exists whenever the first object
// registers itself. It holds plain pointers and owns nothing: the constructor adds an object and
// the destructor takes it out.
std::vector<DirectDrawObject*>& DirectDraws() {
  static std::vector<DirectDrawObject*> objects;
  return objects;
}

// The bytes of one row: the pixels rounded up to 4, plus what the tests add.
long PitchFor(DWORD width, const DDPIXELFORMAT& format) {
  // Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels at 24 bits take
  // 15 bytes, 15 + 3 = 18, which becomes 16.
  long pitch = (static_cast<long>(width) * static_cast<long>(format.dwRGBBitCount / 8) + 3) & ~3L;
  const long extra = ExtraPitchBytes();
  // An extra outside 1 to kMaxExtraPitch is ignored rather than clamped, and one in range is added
  // after the rounding, so the final pitch is a multiple of 4 only if the extra is.
  if (extra > 0 && extra <= kMaxExtraPitch) pitch += extra;
  return pitch;
}

class DirectDrawObject final : public IDirectDraw {
 public:
  DirectDrawObject() : display_(std::make_shared<Display>()) { DirectDraws().push_back(this); }

  bool exclusive() const { return display_->exclusive; }
  bool displayOpen() const { return display_->open; }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override {
    HRESULT hr = BeginCall(DDOperation::QueryInterface);
    // Cleared before the injected result is looked at, so a failing call leaves the caller a null
    // pointer and not a stale one.
    if (object) *object = nullptr;
    if (hr != DD_OK) return hr;
    if (!object) return DDERR_INVALIDPARAMS;
    if (!(iid == IID_IDirectDraw) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectDraw*>(this);
    return DD_OK;
  }

  DWORD AddRef() override { return ++refs_; }

  DWORD Release() override {
    // The count starts at 1 for the creator's reference. Once it reaches 0 the object is deleted,
    // so the literal 0 is returned instead of reading refs_ again.
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
  }

  // IDirectDraw
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    HRESULT hr = BeginCall(DDOperation::SetCooperativeLevel);
    if (hr != DD_OK) return hr;
    if (!IsWindow(window) || (flags & ~(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) != 0) return DDERR_INVALIDPARAMS;
    const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
    // Exclusive and full-screen must come together or not at all: either flag alone is refused,
    // while flags of 0 select the normal level.
    if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
    // A display mode needs exclusive mode, so giving up the level closes the open mode first.
    if (!exclusive) CloseDisplay();
    display_->exclusive = exclusive;
    return DD_OK;
  }

  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) override {
    HRESULT hr = BeginCall(DDOperation::SetDisplayMode);
    if (hr != DD_OK) return hr;
    if (!display_->exclusive) return DDERR_NOEXCLUSIVEMODE;
    if (bitsPerPixel != 16 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
      return DDERR_INVALIDMODE;
    }
    Host* host = CurrentHost();
    if (!host) return DDERR_INVALIDMODE;
    // Reached only once the arguments and the host have passed, so a refused request keeps the
    // current mode. From here on a failure leaves no mode open, as the old one is already closed.
    CloseDisplay();
    DDPIXELFORMAT layout{};
    if (!host->OpenDisplay(static_cast<int>(width), static_cast<int>(height), 16, &layout)) {
      return DDERR_INVALIDMODE;
    }
    // Only the masks are taken from the host's answer; the depth is fixed at 16, so the check
    // below accepts just 5-5-5 and 5-6-5.
    const DDPIXELFORMAT format = RgbFormat(16, layout.dwRBitMask, layout.dwGBitMask, layout.dwBBitMask);
    if (!IsSupportedFormat(format)) {
      // The host has opened its display but display_->open is still false, so this class's
      // CloseDisplay would return early; the host is told directly.
      host->CloseDisplay();
      return DDERR_INVALIDMODE;
    }
    display_->open = true;
    display_->width = width;
    display_->height = height;
    display_->format = format;
    return DD_OK;
  }

  HRESULT RestoreDisplayMode() override {
    CloseDisplay();
    return DD_OK;
  }

  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) override {
    if (surface) *surface = nullptr;
    HRESULT hr = BeginCall(DDOperation::CreateSurface);
    if (hr != DD_OK) return hr;
    if (!surface || !desc || desc->dwSize != DDSURFACEDESC_SIZE || outer) return DDERR_INVALIDPARAMS;
    // A description without DDSD_CAPS asks for a plain off-screen surface.
    const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    Surface* made = nullptr;
    hr = (caps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(*desc, caps, &made)
                                         : CreateOffScreen(*desc, caps, &made);
    if (hr == DD_OK) *surface = made;
    return hr;
  }

 private:
  // Private, so the object can only end through Release. The display is closed before the video is
  // stopped, and the StopVideo here answers the StartVideo in DirectDrawCreate.
  ~DirectDrawObject() {
    CloseDisplay();
    std::erase(DirectDraws(), this);
    if (Host* host = CurrentHost()) host->StopVideo();
  }

  // Does nothing when no mode is open, so callers need not check first. Size and format stay in
  // the Display, and later off-screen surfaces still default to that format.
  void CloseDisplay() {
    if (!display_->open) return;
    display_->open = false;
    if (Host* host = CurrentHost()) host->CloseDisplay();
  }

  // The visible surface, at the display's size and layout; a flipping one comes with
  // exactly one back buffer.
  HRESULT CreatePrimary(const DDSURFACEDESC& desc, DWORD caps, Surface** made) {
    if (!display_->open) return DDERR_NOEXCLUSIVEMODE;
    const bool flipping = (caps & DDSCAPS_FLIP) != 0;
    const bool countGiven = (desc.dwFlags & DDSD_BACKBUFFERCOUNT) != 0;
    // A flipping primary must also be marked complex and state a back buffer count of exactly 1;
    // leaving the count out is refused.
    if (flipping && ((caps & DDSCAPS_COMPLEX) == 0 || !countGiven || desc.dwBackBufferCount != 1)) {
      return DDERR_INVALIDPARAMS;
    }
    // Without flipping, a stated count is accepted only if it is 0.
    if (!flipping && ((caps & DDSCAPS_COMPLEX) != 0 || (countGiven && desc.dwBackBufferCount != 0))) {
      return DDERR_INVALIDPARAMS;
    }
    const DWORD primaryCaps = DDSCAPS_PRIMARYSURFACE | (flipping ? DDSCAPS_FLIP | DDSCAPS_COMPLEX : 0);
    const long pitch = PitchFor(display_->width, display_->format);
    Surface* primary = Surface::Make(display_, Surface::Role::Primary, primaryCaps, display_->width,
                                     display_->height, display_->format, pitch);
    if (!primary) return DDERR_OUTOFMEMORY;
    if (flipping) {
      Surface* back = Surface::Make(display_, Surface::Role::BackBuffer,
                                    DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX, display_->width,
                                    display_->height, display_->format, pitch);
      if (!back) {
        // Drops the primary already made, so that running out of memory for the back buffer leaves
        // no half-built pair behind.
        primary->Release();
        return DDERR_OUTOFMEMORY;
      }
      primary->Attach(back);
    }
    *made = primary;
    return DD_OK;
  }

  HRESULT CreateOffScreen(const DDSURFACEDESC& desc, DWORD caps, Surface** made) {
    if ((caps & (DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_BACKBUFFER)) != 0) return DDERR_INVALIDPARAMS;
    if ((desc.dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    if (desc.dwWidth == 0 || desc.dwHeight == 0 || desc.dwWidth > kMaxSide || desc.dwHeight > kMaxSide) {
      return DDERR_INVALIDPARAMS;
    }
    // Without a requested format the surface takes the display's, which is 5-6-5 until a mode has
    // been set.
    DDPIXELFORMAT format = display_->format;
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
      const DDPIXELFORMAT& asked = desc.ddpfPixelFormat;
      format = RgbFormat(asked.dwRGBBitCount, asked.dwRBitMask, asked.dwGBitMask, asked.dwBBitMask);
      // Replaces the flag RgbFormat set with the requester's own, so a format not marked as RGB
      // fails the check below.
      format.dwFlags = asked.dwFlags & DDPF_RGB;
      if (!IsSupportedFormat(format)) return DDERR_INVALIDPIXELFORMAT;
    }
    // Of the requested capabilities only system memory is carried over; other bits that got past
    // the first check are dropped.
    const DWORD surfaceCaps = DDSCAPS_OFFSCREENPLAIN | (caps & DDSCAPS_SYSTEMMEMORY);
    *made = Surface::Make(display_, Surface::Role::OffScreen, surfaceCaps, desc.dwWidth, desc.dwHeight,
                          format, PitchFor(desc.dwWidth, format));
    return *made ? DD_OK : DDERR_OUTOFMEMORY;
  }

  std::shared_ptr<Display> display_;
  DWORD refs_ = 1;
};

}  // namespace

// Asks the live objects in the list, so the level of a destroyed one no longer counts even if its
// surfaces keep its Display alive.
bool HoldsExclusiveMode() {
  for (DirectDrawObject* object : DirectDraws()) {
    if (object->exclusive()) return true;
  }
  return false;
}

bool DisplayOpen() {
  for (DirectDrawObject* object : DirectDraws()) {
    if (object->displayOpen()) return true;
  }
  return false;
}

std::size_t LiveDirectDrawCount() {
  return DirectDraws().size();
}

}  // namespace platform

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
  if (directDraw) *directDraw = nullptr;
  HRESULT hr = platform::BeginCall(platform::DDOperation::DirectDrawCreate);
  if (hr != DD_OK) return hr;
  if (driver || !directDraw || outer) return DDERR_INVALIDPARAMS;
  platform::Host* host = platform::CurrentHost();
  // Video is started before the object exists, because the object's destructor will stop it.
  if (!host || !host->StartVideo()) return DDERR_NODIRECTDRAWHW;
  auto* object = new (std::nothrow) platform::DirectDrawObject();
  if (!object) {
    // No object was made, so no destructor will run to balance StartVideo; it has to be undone
    // here.
    host->StopVideo();
    return DDERR_OUTOFMEMORY;
  }
  *directDraw = object;
  return DD_OK;
}
