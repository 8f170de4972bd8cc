#include "display/surface_utils.h"

#include <cstdint>
#include <cstring>

#include "platform/api/gdi.h"
#include "platform/api/kernel.h"

namespace {

// The named bitmap as a DIB section at the requested size (0 keeps the bitmap's own):
// from the program's own resources first, then from the file of that name.
HBITMAP LoadBitmapByName(const char* name, int width, int height) {
  HANDLE image = LoadImage(GetModuleHandle(nullptr), name, IMAGE_BITMAP, width, height, LR_CREATEDIBSECTION);
  if (image == nullptr)
    image = LoadImage(nullptr, name, IMAGE_BITMAP, width, height, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  return static_cast<HBITMAP>(image);
}

DDSURFACEDESC EmptyDescription(DWORD flags) {
  DDSURFACEDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = DDSURFACEDESC_SIZE;
  desc.dwFlags = flags;
  return desc;
}

}  // namespace

IDirectDrawSurface* DDLoadBitmap(IDirectDraw* directDraw, const char* name, int width, int height,
                                 BOOL inSystemMemory) {
  HBITMAP bitmap = LoadBitmapByName(name, width, height);
  if (bitmap == nullptr) return nullptr;

  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);

  DDSURFACEDESC desc = EmptyDescription(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (inSystemMemory ? DDSCAPS_SYSTEMMEMORY : 0);
  desc.dwWidth = static_cast<DWORD>(info.bmWidth);
  desc.dwHeight = static_cast<DWORD>(info.bmHeight);
  IDirectDrawSurface* surface = nullptr;
  const HRESULT status = directDraw->CreateSurface(&desc, &surface, nullptr);
  if (status != DD_OK) {
    // The caller can tell memory running short from other failures.
    SetLastError(status == DDERR_OUTOFMEMORY ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SUCCESS);
    DeleteObject(bitmap);
    return nullptr;
  }

  DDCopyBitmap(surface, bitmap, 0, 0, 0, 0);
  DeleteObject(bitmap);
  return surface;
}

HRESULT DDReloadBitmap(IDirectDrawSurface* surface, const char* name) {
  HBITMAP bitmap = LoadBitmapByName(name, 0, 0);
  if (bitmap == nullptr) {
    OutputDebugString("handle is null\n");
    return E_FAIL;
  }
  HRESULT status = DDCopyBitmap(surface, bitmap, 0, 0, 0, 0);
  if (status != DD_OK) OutputDebugString("ddcopybitmap failed\n");
  DeleteObject(bitmap);
  return status;
}

HRESULT DDCopyBitmap(IDirectDrawSurface* surface, HBITMAP bitmap, int x, int y, int width, int height) {
  if (bitmap == nullptr || surface == nullptr) return E_FAIL;

  // A lost surface gets its memory back first; the copy below refills it.
  surface->Restore();

  HDC memoryDC = CreateCompatibleDC(nullptr);
  if (memoryDC == nullptr) OutputDebugString("createcompatible dc failed\n");
  HGDIOBJ previous = SelectObject(memoryDC, bitmap);

  BITMAP info{};
  GetObject(bitmap, sizeof info, &info);
  if (width == 0) width = info.bmWidth;
  if (height == 0) height = info.bmHeight;

  DDSURFACEDESC desc = EmptyDescription(DDSD_HEIGHT | DDSD_WIDTH);
  surface->GetSurfaceDesc(&desc);

  HDC surfaceDC = nullptr;
  HRESULT status = surface->GetDC(&surfaceDC);
  if (status == DD_OK) {
    StretchBlt(surfaceDC, 0, 0, static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight), memoryDC, x,
               y, width, height, SRCCOPY);
    surface->ReleaseDC(surfaceDC);
  }

  // A bitmap still selected into a context cannot be deleted, so the caller's bitmap is
  // deselected before the context goes.
  if (previous != nullptr) SelectObject(memoryDC, previous);
  DeleteDC(memoryDC);
  return status;
}

DWORD DDMatchColor(IDirectDrawSurface* surface, COLORREF color) {
  DWORD result = CLR_INVALID;

  // GDI converts the colour: it is drawn into the top-left pixel, read back raw, and the
  // pixel's old colour is drawn back afterwards.
  HDC dc = nullptr;
  bool remembered = false;
  COLORREF previous = CLR_INVALID;
  if (color != CLR_INVALID && surface->GetDC(&dc) == DD_OK) {
    previous = GetPixel(dc, 0, 0);
    SetPixel(dc, 0, 0, color);
    surface->ReleaseDC(dc);
    remembered = true;
  }

  DDSURFACEDESC desc = EmptyDescription(0);
  HRESULT status;
  do {
    status = surface->Lock(nullptr, &desc, 0, nullptr);
  } while (status == DDERR_WASSTILLDRAWING);

  if (status == DD_OK) {
    // Every surface row holds at least 4 bytes (the pitch is the row's bytes rounded up
    // to 4), so the word at the start is inside the surface even at 1 pixel wide.
    std::uint32_t word;
    std::memcpy(&word, desc.lpSurface, sizeof word);
    const DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
    result = bits >= 32 ? word : word & ((std::uint32_t{1} << bits) - 1);
    surface->Unlock(nullptr);
  }

  // Only a colour that was read can be put back.
  if (remembered && surface->GetDC(&dc) == DD_OK) {
    SetPixel(dc, 0, 0, previous);
    surface->ReleaseDC(dc);
  }
  return result;
}

HRESULT DDSetSourceColorKey(IDirectDrawSurface* surface, COLORREF color) {
  DDCOLORKEY key;
  key.dwColorSpaceLowValue = DDMatchColor(surface, color);
  key.dwColorSpaceHighValue = key.dwColorSpaceLowValue;
  return surface->SetColorKey(DDCKEY_SRCBLT, &key);
}

int DetectPixelFormat(IDirectDrawSurface* surface, PixelFormatInfo* info) {
  DDSURFACEDESC desc = EmptyDescription(DDSD_PIXELFORMAT);
  if (surface->GetSurfaceDesc(&desc) != DD_OK) return 0;
  const DDPIXELFORMAT& format = desc.ddpfPixelFormat;

  // Palettised and other small formats have no channels to describe.
  if (format.dwRGBBitCount <= 8) {
    info->formatCode = format.dwRGBBitCount;
    std::memset(info->channelMax, 0, sizeof info->channelMax);
    std::memset(info->channelShift, 0, sizeof info->channelShift);
    return 1;
  }

  // Blue, green, red: each mask shifted down to its lowest set bit. The shift stops at
  // 32, so an empty mask gives a maximum of 0 and a shift of 32.
  const DWORD masks[3] = {format.dwBBitMask, format.dwGBitMask, format.dwRBitMask};
  for (int c = 0; c < 3; ++c) {
    DWORD mask = masks[c];
    DWORD shift = 0;
    while ((mask & 1) == 0 && shift < 32) {
      mask >>= 1;
      ++shift;
    }
    info->channelMax[c] = static_cast<BYTE>(mask);
    info->channelShift[c] = static_cast<BYTE>(shift);
  }

  if ((format.dwFlags & DDPF_RGB) == 0) {
    info->formatCode = 0;
    return 0;
  }

  switch (format.dwRGBBitCount) {
    case 16: {
      // Three 5-bit channels (31 + 31 + 31) are the 5-5-5 layout; anything else is 5-6-5.
      const int sum = info->channelMax[0] + info->channelMax[1] + info->channelMax[2];
      info->formatCode = sum == 93 ? 15 : 16;
      break;
    }
    case 24:
      info->formatCode = 24;
      break;
    case 32:
      info->formatCode = 32;
      break;
    default:
      info->formatCode = 0;
      break;
  }
  return 1;
}
