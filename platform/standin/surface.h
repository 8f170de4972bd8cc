// A DirectDraw surface: its pixels (SurfaceMemory), its place as a primary, a back buffer
// or an off-screen surface, its device context and lock, and its loss.
//
// Surfaces in display memory (the primary, its back buffer and off-screen surfaces not
// asked for in system memory) are lost when the display is taken away: their memory stays
// allocated, so a context or pointer handed out earlier never dangles, but every call
// answers DDERR_SURFACELOST until Restore refills them with a pattern. System-memory
// surfaces keep their pixels then, so a program that composes in system memory keeps
// working; only fault injection loses one of them, to prove a program refills it.
#pragma once

#include <memory>
#include <vector>

#include "platform/api/directdraw.h"
#include "platform/standin/call_hooks.h"
#include "platform/standin/surface_memory.h"

namespace platform {

struct Display;

class Surface final : public IDirectDrawSurface {
 public:
  enum class Role { Primary, BackBuffer, OffScreen };

  // A new zero-filled surface with one reference, or null when its memory cannot be had.
  static Surface* Make(std::shared_ptr<Display> display, Role role, DWORD caps, DWORD width, DWORD height,
                       const DDPIXELFORMAT& format, long pitch);
  static Surface* Find(IDirectDrawSurface* candidate);

  // A flipping primary owns its back buffer; the back buffer is freed with it.
  void Attach(Surface* backBuffer);
  // The memory is gone until restored; an outstanding lock goes with it, so a restored
  // surface can be locked again.
  void Lose();
  bool inSystemMemory() const { return systemMemory_; }
  bool locked() const { return locked_; }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  DWORD AddRef() override { return ++refs_; }
  DWORD Release() override;

  // IDirectDrawSurface; the device context and the lock are in surface_access.cpp.
  HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags) override;
  HRESULT Flip(IDirectDrawSurface* target, DWORD flags) override;
  HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** attached) override;
  HRESULT GetDC(HDC* dc) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override;
  HRESULT IsLost() override { return lost_ ? DDERR_SURFACELOST : DD_OK; }
  HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE) override;
  HRESULT Unlock(void*) override;
  HRESULT Restore() override;
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;

 private:
  Surface(std::shared_ptr<Display> display, Role role, DWORD caps, SurfaceMemory&& memory);
  ~Surface();

  // A primary's memory is the front the host was last given to show, maybe later: before
  // anything writes or frees it outside a flip, the host keeps what it still has to show.
  void FrontChanging() const;
  bool Busy() const { return locked_ || dc_ != nullptr; }
  void Describe(DDSURFACEDESC* desc, void* pixels) const;
  void RestoreMemory();

  std::shared_ptr<Display> display_;
  Role role_;
  DWORD caps_;
  bool systemMemory_;
  SurfaceMemory memory_;
  DWORD refs_ = 1;
  Surface* attached_ = nullptr;  // a primary's back buffer, or a back buffer's primary
  bool lost_ = false;
  bool locked_ = false;
  HDC dc_ = nullptr;
};

// Every live surface, in the order made.
std::vector<Surface*>& Surfaces();

}  // namespace platform
