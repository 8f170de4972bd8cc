// The display interface: a DirectDraw object that owns the display mode and creates
// surfaces, and surfaces that can be locked, copied, flipped and drawn on with GDI.
#pragma once

#include "platform/api/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using REFIID = const GUID&;

bool operator==(const GUID& a, const GUID& b);

// Interface identifiers understood by QueryInterface.
extern const GUID IID_IUnknown;
extern const GUID IID_IDirectDraw;

// Result codes.
constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_SURFACELOST = MakeResult(0x887601C2u);
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeResult(0x8876021Cu);
constexpr HRESULT DDERR_SURFACEBUSY = MakeResult(0x887601B2u);
constexpr HRESULT DDERR_NOTLOCKED = MakeResult(0x887602CCu);
constexpr HRESULT DDERR_INVALIDRECT = MakeResult(0x88760096u);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeResult(0x88760091u);
constexpr HRESULT DDERR_INVALIDMODE = MakeResult(0x88760078u);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeResult(0x887601E1u);
constexpr HRESULT DDERR_NOTFOUND = MakeResult(0x887600FFu);
constexpr HRESULT DDERR_NODC = MakeResult(0x8876023Fu);
constexpr HRESULT DDERR_DCALREADYCREATED = MakeResult(0x8876026Cu);
constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeResult(0x88760228u);

// SetCooperativeLevel flags.
constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;

// Surface description flags: which fields of DDSURFACEDESC are valid.
constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;

// Surface capabilities.
constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;

// Pixel format flags.
constexpr DWORD DDPF_RGB = 0x40;

// BltFast, Lock, Flip and SetColorKey flags.
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x0;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDFLIP_WAIT = 0x1;
constexpr DWORD DDCKEY_SRCBLT = 0x8;

// The value every DDSURFACEDESC must carry in dwSize; any other is refused.
constexpr DWORD DDSURFACEDESC_SIZE = 108;

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
};

struct DDSCAPS {
  DWORD dwCaps;
};

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  void* lpSurface;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;

 protected:
  ~IUnknown() = default;
};

struct IDirectDrawSurface : IUnknown {
  // Copies srcRect of src (the whole of src when null) to (x, y) of this surface, without
  // stretching. Both surfaces must have the same pixel format and the rectangles must fit.
  virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* src, RECT* srcRect, DWORD flags) = 0;
  // Makes the attached back buffer the visible surface (primary surfaces only).
  virtual HRESULT Flip(IDirectDrawSurface* target, DWORD flags) = 0;
  virtual HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** attached) = 0;
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) = 0;
  virtual HRESULT IsLost() = 0;
  // Locks the whole surface (rect must be null) and fills lPitch, lpSurface, the size and
  // the pixel format of desc.
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(void* rect) = 0;
  virtual HRESULT Restore() = 0;
  virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;

 protected:
  ~IDirectDrawSurface() = default;
};

struct IDirectDraw : IUnknown {
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) = 0;

 protected:
  ~IDirectDraw() = default;
};

using LPDIRECTDRAW = IDirectDraw*;
using LPDIRECTDRAWSURFACE = IDirectDrawSurface*;

// Creates the DirectDraw object for the display driver (driver must be null: the default).
HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* directDraw, IUnknown* outer);
