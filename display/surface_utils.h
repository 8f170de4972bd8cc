// Between GDI and DirectDraw: surfaces from bitmap files, refilling a surface after it
// was lost, stretched copies of a bitmap into a surface, a GDI colour as a surface's
// pixel value, source colour keys, and a description of the display's pixel layout.
#pragma once

#include "platform/api/directdraw.h"
#include "platform/api/types.h"

struct PixelFormatInfo {
  BYTE channelMax[3];    // blue, green, red: the channel's mask shifted down to bit 0
  BYTE channelShift[3];  // blue, green, red: the bit position of the channel's lowest bit
  DWORD formatCode;      // 15 (5-5-5), 16 (5-6-5), 24, 32, the bit count for 8 or fewer, else 0
};

// A new surface holding the bitmap (at its own size when width and height are 0), or
// null. The bitmap is taken from the program's resources first, then from the file.
// After a null, GetLastError says why the file could not be loaded, or
// ERROR_NOT_ENOUGH_MEMORY when no surface could be had, or ERROR_SUCCESS when the surface
// failed for another reason.
IDirectDrawSurface* DDLoadBitmap(IDirectDraw* directDraw, const char* name, int width, int height,
                                 BOOL inSystemMemory);
HRESULT DDReloadBitmap(IDirectDrawSurface* surface, const char* name);
// Stretches (x, y, width, height) of the bitmap over the whole surface; 0 for width or
// height means the bitmap's own.
HRESULT DDCopyBitmap(IDirectDrawSurface* surface, HBITMAP bitmap, int x, int y, int width, int height);
// The surface's pixel value for the colour, or CLR_INVALID.
DWORD DDMatchColor(IDirectDrawSurface* surface, COLORREF color);
HRESULT DDSetSourceColorKey(IDirectDrawSurface* surface, COLORREF color);
// 1 and the record filled on success, 0 on failure.
int DetectPixelFormat(IDirectDrawSurface* surface, PixelFormatInfo* info);
