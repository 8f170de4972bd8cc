// Who may reach a surface's pixels outside DirectDraw's own copies: a device context
// (GetDC, ReleaseDC), a lock (Lock, Unlock), and the description both hand out.
#include "platform/standin/gdi_objects.h"
#include "platform/standin/surface.h"

namespace platform {

HRESULT Surface::GetDC(HDC* dc) {
  HRESULT hr = BeginCall(DDOperation::GetDC);
  if (dc) *dc = nullptr;
  if (hr != DD_OK) return hr;
  if (!dc) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (dc_) return DDERR_DCALREADYCREATED;
  if (locked_) return DDERR_SURFACEBUSY;
  FrontChanging();
  dc_ = CreateSurfaceDC(memory_.buffer());
  if (!dc_) return DDERR_NODC;
  *dc = dc_;
  return DD_OK;
}

// Gives the context back even on a lost surface, so no context is ever stranded.
HRESULT Surface::ReleaseDC(HDC dc) {
  if (!dc_) return DDERR_NODC;
  if (dc != dc_) return DDERR_INVALIDPARAMS;
  ReleaseSurfaceDC(dc_);
  dc_ = nullptr;
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC* desc) {
  HRESULT hr = BeginCall(DDOperation::GetSurfaceDesc);
  if (hr != DD_OK) return hr;
  if (!desc || desc->dwSize != DDSURFACEDESC_SIZE) return DDERR_INVALIDPARAMS;
  Describe(desc, nullptr);
  return DD_OK;
}

// A surface busy with a lock or a device context answers DDERR_SURFACEBUSY, with or
// without DDLOCK_WAIT: nothing else could ever release it while the caller waits.
HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) {
  HRESULT hr = BeginCall(DDOperation::Lock);
  while (hr == DDERR_WASSTILLDRAWING && (flags & DDLOCK_WAIT) != 0) hr = RetryCall(DDOperation::Lock);
  if (hr != DD_OK) return hr;
  if (rect || !desc || desc->dwSize != DDSURFACEDESC_SIZE) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  if (Busy()) return DDERR_SURFACEBUSY;
  FrontChanging();
  locked_ = true;
  Describe(desc, memory_.pixels());
  return DD_OK;
}

HRESULT Surface::Unlock(void*) {
  if (lost_) return DDERR_SURFACELOST;
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  return DD_OK;
}

void Surface::Describe(DDSURFACEDESC* desc, void* pixels) const {
  desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
  if (role_ == Role::Primary && attached_) desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
  desc->dwHeight = memory_.height();
  desc->dwWidth = memory_.width();
  desc->lPitch = static_cast<LONG>(memory_.pitch());
  desc->dwBackBufferCount = role_ == Role::Primary && attached_ ? 1 : 0;
  desc->lpSurface = pixels;
  desc->ddckCKSrcBlt = memory_.key();
  desc->ddpfPixelFormat = memory_.format();
  desc->ddsCaps.dwCaps = caps_;
}

}  // namespace platform
