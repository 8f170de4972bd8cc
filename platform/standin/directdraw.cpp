// DirectDraw in memory: a DirectDraw object that owns the display mode through the host,
// and surfaces whose pixels live in ordinary memory with a row pitch that may exceed the
// row's own bytes. A flipping primary surface swaps its memory with its back buffer and
// hands the new front picture to the host.
//
// Surfaces in display memory (the primary, its back buffer and off-screen surfaces not
// asked for in system memory) are lost when the display is taken away: their memory stays
// allocated, so a context or pointer handed out earlier never dangles, but every call
// answers DDERR_SURFACELOST until Restore refills them with a pattern. System-memory
// surfaces keep their pixels then, so a program that composes in system memory keeps
// working; only fault injection loses one of them, to prove a program refills it.
#include "platform/api/directdraw.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/api/window.h"
#include "platform/host/host.h"
#include "platform/pixels/block_copy.h"
#include "platform/pixels/pixels.h"
#include "platform/standin/directdraw.h"
#include "platform/standin/gdi_objects.h"
#include "platform/testing/diagnostics.h"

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
constexpr std::size_t kAlignment = 64;

DDPIXELFORMAT RgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue) {
  return DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, bits, red, green, blue};
}

bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
  return a.dwRGBBitCount == b.dwRGBBitCount && a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
         a.dwBBitMask == b.dwBBitMask;
}

// The layouts surfaces can have: 5-5-5 and 5-6-5 in 16 bits, one byte per channel in
// 24 and 32 bits.
bool IsSupportedFormat(const DDPIXELFORMAT& f) {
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

void StorePixel(std::uint8_t* p, int bytes, std::uint32_t value) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Fault injection as DirectDraw answers it: BeginCall counts one call of the operation
// and answers the injected result for it, or DD_OK; RetryCall asks again for the same
// call without counting a new one (a Lock waiting out a busy answer). An injected
// DDERR_SURFACELOST has already lost every surface when it is returned.
HRESULT RetryCall(DDOperation operation) {
  const HRESULT result = TakeFault(operation);
  if (result == DDERR_SURFACELOST) LoseAllSurfaces();
  return result;
}

HRESULT BeginCall(DDOperation operation) {
  CountCall(operation);
  return RetryCall(operation);
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// What a DirectDraw object and the surfaces it made share: the cooperative level and
// the display mode. Surfaces keep it alive, so a surface outliving its object is safe.
struct Display {
  bool exclusive = false;
  bool open = false;
  DWORD width = 0;
  DWORD height = 0;
  // Before any mode is set, surfaces are made in 5-6-5.
  DDPIXELFORMAT format = RgbFormat(16, 0xF800, 0x07E0, 0x001F);
};

struct FreeMemory {
  void operator()(std::uint8_t* memory) const { std::free(memory); }
};
using Memory = std::unique_ptr<std::uint8_t, FreeMemory>;

class Surface;
class DirectDrawObject;

std::vector<Surface*>& Surfaces() {
  static std::vector<Surface*> surfaces;
  return surfaces;
}

std::vector<DirectDrawObject*>& DirectDraws() {
  static std::vector<DirectDrawObject*> objects;
  return objects;
}

// The bytes of one row: the pixels rounded up to 4, plus what the host adds.
long PitchFor(DWORD width, const DDPIXELFORMAT& format) {
  long pitch = (static_cast<long>(width) * static_cast<long>(format.dwRGBBitCount / 8) + 3) & ~3L;
  Host* host = CurrentHost();
  long extra = host ? host->ExtraPitchBytes() : 0;
  if (extra > 0 && extra <= kMaxExtraPitch) pitch += extra;
  return pitch;
}

class Surface final : public IDirectDrawSurface {
 public:
  enum class Role { Primary, BackBuffer, OffScreen };

  // A new zero-filled surface with one reference, or null when its memory cannot be had.
  static Surface* Make(std::shared_ptr<Display> display, Role role, DWORD caps, DWORD width, DWORD height,
                       const DDPIXELFORMAT& format, long pitch) {
    if (!BeginAllocation()) return nullptr;
    // Zero-filled and 64-byte aligned (a cache line, the widest vector's reach), so rows
    // are aligned too wherever the pitch is a multiple of 64.
    const std::size_t bytes =
        (static_cast<std::size_t>(height) * static_cast<std::size_t>(pitch) + kAlignment - 1) / kAlignment *
        kAlignment;
    Memory memory(static_cast<std::uint8_t*>(std::aligned_alloc(kAlignment, bytes)));
    if (!memory) return nullptr;
    std::memset(memory.get(), 0, bytes);
    Surface* surface =
        new (std::nothrow) Surface(std::move(display), role, caps, width, height, format, pitch);
    if (!surface) return nullptr;
    surface->memory_ = std::move(memory);
    Surfaces().push_back(surface);
    return surface;
  }

  static Surface* Find(IDirectDrawSurface* candidate) {
    for (Surface* surface : Surfaces()) {
      if (static_cast<IDirectDrawSurface*>(surface) == candidate) return surface;
    }
    return nullptr;
  }

  // A flipping primary owns its back buffer; the back buffer is freed with it.
  void Attach(Surface* backBuffer) {
    attached_ = backBuffer;
    backBuffer->attached_ = this;
    backBuffer->refs_ = 0;  // every reference to it comes from GetAttachedSurface
  }

  // The memory is gone until restored; an outstanding lock goes with it, so a restored
  // surface can be locked again.
  void Lose() {
    lost_ = true;
    locked_ = false;
  }

  bool inSystemMemory() const { return systemMemory_; }

  bool locked() const { return locked_; }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override {
    HRESULT hr = BeginCall(DDOperation::QueryInterface);
    if (object) *object = nullptr;
    if (hr != DD_OK) return hr;
    if (!object) return DDERR_INVALIDPARAMS;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return DD_OK;
  }

  DWORD AddRef() override { return ++refs_; }

  // A back buffer lives exactly as long as its primary; its own count only keeps track.
  DWORD Release() override {
    if (role_ == Role::BackBuffer) {
      if (refs_ > 0) --refs_;
      return refs_;
    }
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
  }

  // IDirectDrawSurface
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags) override {
    HRESULT hr = BeginCall(DDOperation::BltFast);
    if (hr != DD_OK) return hr;
    Surface* src = Find(source);
    if (!src || (flags & ~DDBLTFAST_SRCCOLORKEY) != 0) return DDERR_INVALIDPARAMS;
    if (lost_ || src->lost_) return DDERR_SURFACELOST;
    if (Busy() || src->Busy()) return DDERR_SURFACEBUSY;
    if (!SameFormat(format_, src->format_)) return DDERR_INVALIDPIXELFORMAT;
    RECT from = sourceRect ? *sourceRect : src->Bounds();
    if (!src->Contains(from)) return DDERR_INVALIDRECT;
    const LONG w = from.right - from.left;
    const LONG h = from.bottom - from.top;
    if (static_cast<std::int64_t>(x) + w > static_cast<std::int64_t>(width_) ||
        static_cast<std::int64_t>(y) + h > static_cast<std::int64_t>(height_)) {
      return DDERR_INVALIDRECT;
    }
    const RECT to{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + w,
                  static_cast<LONG>(y) + h};
    FrontChanging();
    // Rows are copied top to bottom; an overlapping copy within one surface would read
    // pixels it has already overwritten.
    if (src == this && Overlap(from, to)) return DDERR_INVALIDRECT;

    const PixelBlock block{src->PixelAt(from.left, from.top),
                           src->pitch_,
                           PixelAt(to.left, to.top),
                           pitch_,
                           w,
                           h,
                           BytesPerPixel()};
    if ((flags & DDBLTFAST_SRCCOLORKEY) != 0 && src->hasKey_)
      CopyBlockKeyed(block, src->key_);
    else
      CopyBlock(block);
    return DD_OK;
  }

  HRESULT Flip(IDirectDrawSurface* target, DWORD flags) override {
    HRESULT hr = BeginCall(DDOperation::Flip);
    if (hr != DD_OK) return hr;
    if (target || (flags & ~DDFLIP_WAIT) != 0) return DDERR_INVALIDPARAMS;
    if (role_ != Role::Primary || !attached_) return DDERR_INVALIDPARAMS;
    if (lost_ || attached_->lost_) return DDERR_SURFACELOST;
    if (Busy() || attached_->Busy()) return DDERR_SURFACEBUSY;
    std::swap(memory_, attached_->memory_);
    Host* host = CurrentHost();
    if (host && display_->open && display_->width == width_ && display_->height == height_ &&
        SameFormat(display_->format, format_)) {
      host->Present(memory_.get(), pitch_);
    }
    return DD_OK;
  }

  HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** attached) override {
    HRESULT hr = BeginCall(DDOperation::GetAttachedSurface);
    if (attached) *attached = nullptr;
    if (hr != DD_OK) return hr;
    if (!caps || !attached) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (role_ != Role::Primary || !attached_ || (caps->dwCaps & DDSCAPS_BACKBUFFER) == 0)
      return DDERR_NOTFOUND;
    attached_->AddRef();
    *attached = attached_;
    return DD_OK;
  }

  HRESULT GetDC(HDC* dc) override {
    HRESULT hr = BeginCall(DDOperation::GetDC);
    if (dc) *dc = nullptr;
    if (hr != DD_OK) return hr;
    if (!dc) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (dc_) return DDERR_DCALREADYCREATED;
    if (locked_) return DDERR_SURFACEBUSY;
    FrontChanging();
    dc_ = CreateSurfaceDC(
        PixelBuffer{memory_.get(), static_cast<int>(width_), static_cast<int>(height_), pitch_, format_});
    if (!dc_) return DDERR_NODC;
    *dc = dc_;
    return DD_OK;
  }

  // Gives the context back even on a lost surface, so no context is ever stranded.
  HRESULT ReleaseDC(HDC dc) override {
    if (!dc_) return DDERR_NODC;
    if (dc != dc_) return DDERR_INVALIDPARAMS;
    ReleaseSurfaceDC(dc_);
    dc_ = nullptr;
    return DD_OK;
  }

  HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override {
    HRESULT hr = BeginCall(DDOperation::GetSurfaceDesc);
    if (hr != DD_OK) return hr;
    if (!desc || desc->dwSize != DDSURFACEDESC_SIZE) return DDERR_INVALIDPARAMS;
    Describe(desc, nullptr);
    return DD_OK;
  }

  HRESULT IsLost() override { return lost_ ? DDERR_SURFACELOST : DD_OK; }

  // A surface busy with a lock or a device context answers DDERR_SURFACEBUSY, with or
  // without DDLOCK_WAIT: nothing else could ever release it while the caller waits.
  HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) override {
    HRESULT hr = BeginCall(DDOperation::Lock);
    while (hr == DDERR_WASSTILLDRAWING && (flags & DDLOCK_WAIT) != 0) hr = RetryCall(DDOperation::Lock);
    if (hr != DD_OK) return hr;
    if (rect || !desc || desc->dwSize != DDSURFACEDESC_SIZE) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (Busy()) return DDERR_SURFACEBUSY;
    FrontChanging();
    locked_ = true;
    Describe(desc, memory_.get());
    return DD_OK;
  }

  HRESULT Unlock(void*) override {
    if (lost_) return DDERR_SURFACELOST;
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    return DD_OK;
  }

  // Restoring either surface of a flipping pair restores both.
  HRESULT Restore() override {
    HRESULT hr = BeginCall(DDOperation::Restore);
    if (hr != DD_OK) return hr;
    RestoreMemory();
    if (attached_) attached_->RestoreMemory();
    return DD_OK;
  }

  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override {
    HRESULT hr = BeginCall(DDOperation::SetColorKey);
    if (hr != DD_OK) return hr;
    if (flags != DDCKEY_SRCBLT) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    hasKey_ = key != nullptr;
    key_ = key ? *key : DDCOLORKEY{};
    return DD_OK;
  }

 private:
  Surface(std::shared_ptr<Display> display, Role role, DWORD caps, DWORD width, DWORD height,
          const DDPIXELFORMAT& format, long pitch)
      : display_(std::move(display)),
        role_(role),
        caps_(caps),
        systemMemory_((caps & DDSCAPS_SYSTEMMEMORY) != 0),
        width_(width),
        height_(height),
        format_(format),
        pitch_(pitch) {}

  ~Surface() {
    FrontChanging();
    if (dc_) ReleaseSurfaceDC(dc_);
    std::erase(Surfaces(), this);
    if (role_ == Role::Primary && attached_) delete attached_;
  }

  // A primary's memory is the front the host was last given to show, maybe later: before
  // anything writes or frees it outside a flip, the host keeps what it still has to show.
  void FrontChanging() const {
    Host* host = CurrentHost();
    if (role_ == Role::Primary && host) host->FrontChanging();
  }

  int BytesPerPixel() const { return static_cast<int>(format_.dwRGBBitCount / 8); }
  bool Busy() const { return locked_ || dc_ != nullptr; }
  RECT Bounds() const { return RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)}; }

  bool Contains(const RECT& r) const {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<std::int64_t>(r.right) <= static_cast<std::int64_t>(width_) &&
           static_cast<std::int64_t>(r.bottom) <= static_cast<std::int64_t>(height_);
  }

  std::uint8_t* PixelAt(LONG x, LONG y) const {
    return memory_.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_) +
           static_cast<std::size_t>(x) * BytesPerPixel();
  }

  void Describe(DDSURFACEDESC* desc, void* pixels) const {
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    if (role_ == Role::Primary && attached_) desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc->dwHeight = height_;
    desc->dwWidth = width_;
    desc->lPitch = static_cast<LONG>(pitch_);
    desc->dwBackBufferCount = role_ == Role::Primary && attached_ ? 1 : 0;
    desc->lpSurface = pixels;
    desc->ddckCKSrcBlt = key_;
    desc->ddpfPixelFormat = format_;
    desc->ddsCaps.dwCaps = caps_;
  }

  // Checks of magenta and green, eight pixels a side: plainly not a picture anyone drew,
  // so a surface restored but not refilled shows on the screen.
  void RestoreMemory() {
    if (!lost_) return;
    FrontChanging();
    lost_ = false;
    const int bytes = BytesPerPixel();
    const std::uint32_t magenta = format_.dwRBitMask | format_.dwBBitMask;
    const std::uint32_t green = format_.dwGBitMask;
    for (DWORD y = 0; y < height_; ++y) {
      std::uint8_t* row = PixelAt(0, static_cast<LONG>(y));
      std::memset(row, 0, static_cast<std::size_t>(pitch_));
      for (DWORD x = 0; x < width_; ++x)
        StorePixel(row + x * bytes, bytes, ((x / 8 + y / 8) & 1) ? green : magenta);
    }
  }

  std::shared_ptr<Display> display_;
  Role role_;
  DWORD caps_;
  bool systemMemory_;
  DWORD width_;
  DWORD height_;
  DDPIXELFORMAT format_;
  long pitch_;
  Memory memory_;
  DWORD refs_ = 1;
  Surface* attached_ = nullptr;  // a primary's back buffer, or a back buffer's primary
  bool lost_ = false;
  bool locked_ = false;
  HDC dc_ = nullptr;
  bool hasKey_ = false;
  DDCOLORKEY key_{};
};

class DirectDrawObject final : public IDirectDraw {
 public:
  DirectDrawObject() : display_(std::make_shared<Display>()) { DirectDraws().push_back(this); }

  bool exclusive() const { return display_->exclusive; }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override {
    HRESULT hr = BeginCall(DDOperation::QueryInterface);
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
    if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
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
    CloseDisplay();
    DDPIXELFORMAT layout{};
    if (!host->OpenDisplay(static_cast<int>(width), static_cast<int>(height), 16, &layout)) {
      return DDERR_INVALIDMODE;
    }
    const DDPIXELFORMAT format = RgbFormat(16, layout.dwRBitMask, layout.dwGBitMask, layout.dwBBitMask);
    if (!IsSupportedFormat(format)) {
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
    const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    Surface* made = nullptr;
    hr = (caps & DDSCAPS_PRIMARYSURFACE) ? CreatePrimary(*desc, caps, &made)
                                         : CreateOffScreen(*desc, caps, &made);
    if (hr == DD_OK) *surface = made;
    return hr;
  }

 private:
  ~DirectDrawObject() {
    CloseDisplay();
    std::erase(DirectDraws(), this);
    if (Host* host = CurrentHost()) host->StopVideo();
  }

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
    if (flipping && ((caps & DDSCAPS_COMPLEX) == 0 || !countGiven || desc.dwBackBufferCount != 1)) {
      return DDERR_INVALIDPARAMS;
    }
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
    DDPIXELFORMAT format = display_->format;
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
      const DDPIXELFORMAT& asked = desc.ddpfPixelFormat;
      format = RgbFormat(asked.dwRGBBitCount, asked.dwRBitMask, asked.dwGBitMask, asked.dwBBitMask);
      format.dwFlags = asked.dwFlags & DDPF_RGB;
      if (!IsSupportedFormat(format)) return DDERR_INVALIDPIXELFORMAT;
    }
    const DWORD surfaceCaps = DDSCAPS_OFFSCREENPLAIN | (caps & DDSCAPS_SYSTEMMEMORY);
    *made = Surface::Make(display_, Surface::Role::OffScreen, surfaceCaps, desc.dwWidth, desc.dwHeight,
                          format, PitchFor(desc.dwWidth, format));
    return *made ? DD_OK : DDERR_OUTOFMEMORY;
  }

  std::shared_ptr<Display> display_;
  DWORD refs_ = 1;
};

}  // namespace

void LoseAllSurfaces() {
  for (Surface* surface : Surfaces()) {
    if (!surface->inSystemMemory()) surface->Lose();
  }
}

void LoseSurface(IDirectDrawSurface* surface) {
  if (Surface* found = Surface::Find(surface)) found->Lose();
}

bool HoldsExclusiveMode() {
  for (DirectDrawObject* object : DirectDraws()) {
    if (object->exclusive()) return true;
  }
  return false;
}

LiveObjects CountLiveObjects() {
  LiveObjects live{};
  live.directDraws = DirectDraws().size();
  live.surfaces = Surfaces().size();
  live.deviceContexts = LiveDeviceContextCount();
  live.gdiObjects = LiveGdiObjectCount();
  for (Surface* surface : Surfaces()) live.lockedSurfaces += surface->locked() ? 1 : 0;
  return live;
}

}  // namespace platform

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer) {
  if (directDraw) *directDraw = nullptr;
  HRESULT hr = platform::BeginCall(platform::DDOperation::DirectDrawCreate);
  if (hr != DD_OK) return hr;
  if (driver || !directDraw || outer) return DDERR_INVALIDPARAMS;
  platform::Host* host = platform::CurrentHost();
  if (!host || !host->StartVideo()) return DDERR_NODIRECTDRAWHW;
  auto* object = new (std::nothrow) platform::DirectDrawObject();
  if (!object) {
    host->StopVideo();
    return DDERR_OUTOFMEMORY;
  }
  *directDraw = object;
  return DD_OK;
}
