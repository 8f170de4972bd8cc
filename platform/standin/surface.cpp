// A surface's life: made, attached, referenced, lost and restored; its copies (BltFast),
// colour key and flip; and fault injection as DirectDraw answers it.
#include "platform/standin/surface.h"

#include <cstdint>
#include <new>
#include <utility>

#include "platform/host/host.h"
#include "platform/standin/diagnostics.h"
#include "platform/standin/directdraw.h"
#include "platform/standin/gdi_objects.h"

namespace platform {
namespace {

// Implements surfaces as reference-counted objects listed in one registry, which turns interface
// pointers from the program back into surfaces and lets a display loss reach them all. Calls from
// the program first pass through BeginCall, where an injected fault can end them, then check
// arguments, loss and outstanding locks or contexts before touching pixels. A primary and its back
// buffer point at each other, and the primary alone decides when both die. Whatever overwrites or
// frees a primary's pixels, apart from a flip, tells the host first.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

#ifdef ALPHABLEND_CALL_HOOKS
HRESULT RetryCall(DDOperation operation) {
  const HRESULT result = TakeFault(operation);
  // An injected loss is made real for the display-memory surfaces, so later calls also fail until
  // Restore.
  if (result == DDERR_SURFACELOST) LoseAllSurfaces();
  return result;
}

HRESULT BeginCall(DDOperation operation) {
  CountCall(operation);
  return RetryCall(operation);
}
#endif

// Holds plain pointers without owning them; Make adds a surface and the destructor takes it out.
std::vector<Surface*>& Surfaces() {
  static std::vector<Surface*> surfaces;
  return surfaces;
}

void LoseAllSurfaces() {
  for (Surface* surface : Surfaces()) {
    if (!surface->inSystemMemory()) surface->Lose();
  }
}

// Unlike LoseAllSurfaces, this also loses a surface in system memory.
void LoseSurface(IDirectDrawSurface* surface) {
  if (Surface* found = Surface::Find(surface)) found->Lose();
}

Surface* Surface::Make(std::shared_ptr<Display> display, Role role, DWORD caps, DWORD width, DWORD height,
                       const DDPIXELFORMAT& format, long pitch) {
  SurfaceMemory memory(width, height, format, pitch);
  // Registration comes last, so a failed allocation of pixels or object leaves nothing in the
  // list.
  if (!memory.Allocate()) return nullptr;
  Surface* surface = new (std::nothrow) Surface(std::move(display), role, caps, std::move(memory));
  if (!surface) return nullptr;
  Surfaces().push_back(surface);
  return surface;
}

Surface* Surface::Find(IDirectDrawSurface* candidate) {
  for (Surface* surface : Surfaces()) {
    // Compares addresses only, so an unknown or already freed pointer yields null without being
    // followed.
    if (static_cast<IDirectDrawSurface*>(surface) == candidate) return surface;
  }
  return nullptr;
}

void Surface::Attach(Surface* backBuffer) {
  attached_ = backBuffer;
  backBuffer->attached_ = this;
  backBuffer->refs_ = 0;  // every reference to it comes from GetAttachedSurface
}

void Surface::Lose() {
  lost_ = true;
  // dc_ is deliberately not cleared: a context handed out earlier still counts as outstanding
  // after the loss.
  locked_ = false;
}

HRESULT Surface::QueryInterface(REFIID iid, void** object) {
  HRESULT hr = BeginCall(DDOperation::QueryInterface);
  // Cleared before the fault is returned, so a failed call never leaves an old pointer in the
  // caller's variable.
  if (object) *object = nullptr;
  if (hr != DD_OK) return hr;
  if (!object) return DDERR_INVALIDPARAMS;
  if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<IUnknown*>(this);
  return DD_OK;
}

// A back buffer lives exactly as long as its primary; its own count only keeps track.
DWORD Surface::Release() {
  if (role_ == Role::BackBuffer) {
    // The count is unsigned and starts at 0 once attached, so the test keeps an extra Release from
    // wrapping it.
    if (refs_ > 0) --refs_;
    return refs_;
  }
  if (--refs_ > 0) return refs_;
  delete this;
  return 0;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags) {
  HRESULT hr = BeginCall(DDOperation::BltFast);
  if (hr != DD_OK) return hr;
  Surface* src = Find(source);
  if (!src || (flags & ~DDBLTFAST_SRCCOLORKEY) != 0) return DDERR_INVALIDPARAMS;
  if (lost_ || src->lost_) return DDERR_SURFACELOST;
  if (Busy() || src->Busy()) return DDERR_SURFACEBUSY;
  // Pixels are copied without conversion, so both surfaces need the same layout.
  if (!SameLayout(memory_.format(), src->memory_.format())) return DDERR_INVALIDPIXELFORMAT;
  RECT from = sourceRect ? *sourceRect : src->memory_.Bounds();
  if (!src->memory_.Contains(from)) return DDERR_INVALIDRECT;
  const LONG w = from.right - from.left;
  const LONG h = from.bottom - from.top;
  // Adding in 64 bits keeps a huge x or y from wrapping back into range. A copy 100 wide at x =
  // 600 ends at 700 and is refused on a surface 640 wide.
  if (static_cast<std::int64_t>(x) + w > static_cast<std::int64_t>(memory_.width()) ||
      static_cast<std::int64_t>(y) + h > static_cast<std::int64_t>(memory_.height())) {
    return DDERR_INVALIDRECT;
  }
  // Right and bottom edges are exclusive, so copying columns 0 to 32 onto 32 to 64 of the same
  // surface shares no pixel and passes the overlap test.
  const RECT to{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + w,
                static_cast<LONG>(y) + h};
  FrontChanging();
  // Rows are copied top to bottom; an overlapping copy within one surface would read
  // pixels it has already overwritten.
  if (src == this && Overlap(from, to)) return DDERR_INVALIDRECT;
  memory_.CopyFrom(src->memory_, from, to, (flags & DDBLTFAST_SRCCOLORKEY) != 0);
  return DD_OK;
}

HRESULT Surface::Flip(IDirectDrawSurface* target, DWORD flags) {
  HRESULT hr = BeginCall(DDOperation::Flip);
  if (hr != DD_OK) return hr;
  if (target || (flags & ~DDFLIP_WAIT) != 0) return DDERR_INVALIDPARAMS;
  if (role_ != Role::Primary || !attached_) return DDERR_INVALIDPARAMS;
  if (lost_ || attached_->lost_) return DDERR_SURFACELOST;
  if (Busy() || attached_->Busy()) return DDERR_SURFACEBUSY;
  // Only the pixels change places; the two objects keep their roles, so the program's pointers
  // still mean front and back. What was drawn in the back buffer is now in memory_, ready to
  // present.
  memory_.SwapPixels(attached_->memory_);
  Host* host = CurrentHost();
  // If the open display has another size or layout, the swap stands and the call succeeds, but
  // nothing is presented.
  if (host && display_->open && display_->width == memory_.width() && display_->height == memory_.height() &&
      SameLayout(display_->format, memory_.format())) {
    host->Present(memory_.pixels(), memory_.pitch());
  }
  return DD_OK;
}

HRESULT Surface::GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** attached) {
  HRESULT hr = BeginCall(DDOperation::GetAttachedSurface);
  if (attached) *attached = nullptr;
  if (hr != DD_OK) return hr;
  if (!caps || !attached) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (role_ != Role::Primary || !attached_ || (caps->dwCaps & DDSCAPS_BACKBUFFER) == 0) return DDERR_NOTFOUND;
  // Takes the back buffer's count from 0 to 1 on the first request; the caller gives it back with
  // Release.
  attached_->AddRef();
  *attached = attached_;
  return DD_OK;
}

// Restoring either surface of a flipping pair restores both.
HRESULT Surface::Restore() {
  HRESULT hr = BeginCall(DDOperation::Restore);
  if (hr != DD_OK) return hr;
  RestoreMemory();
  if (attached_) attached_->RestoreMemory();
  return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  HRESULT hr = BeginCall(DDOperation::SetColorKey);
  if (hr != DD_OK) return hr;
  if (flags != DDCKEY_SRCBLT) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  memory_.SetKey(key);
  return DD_OK;
}

Surface::Surface(std::shared_ptr<Display> display, Role role, DWORD caps, SurfaceMemory&& memory)
    : display_(std::move(display)),
      role_(role),
      caps_(caps),
      systemMemory_((caps & DDSCAPS_SYSTEMMEMORY) != 0),
      memory_(std::move(memory)) {}

Surface::~Surface() {
  // The host must hear of this while the pixels still exist, since memory_ is freed after this
  // body ends. The role test on the last line stops the back buffer, whose attached_ points back
  // here, from deleting its primary in turn.
  FrontChanging();
  if (dc_) ReleaseSurfaceDC(dc_);
  std::erase(Surfaces(), this);
  if (role_ == Role::Primary && attached_) delete attached_;
}

void Surface::FrontChanging() const {
  Host* host = CurrentHost();
  if (role_ == Role::Primary && host) host->FrontChanging();
}

void Surface::RestoreMemory() {
  // A surface that was not lost keeps its pixels, so Restore on a healthy pair does not overwrite
  // them with the pattern.
  if (!lost_) return;
  FrontChanging();
  lost_ = false;
  memory_.FillRestorePattern();
}

}  // namespace platform
