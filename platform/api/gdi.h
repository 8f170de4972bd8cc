// GDI: device contexts on surfaces and in memory, DIB-section bitmaps loaded from
// bitmap files, stretched copies, single pixels, stock objects and text.
#pragma once

#include "platform/api/types.h"

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
  return static_cast<BYTE>(c);
}
constexpr BYTE GetGValue(COLORREF c) {
  return static_cast<BYTE>(c >> 8);
}
constexpr BYTE GetBValue(COLORREF c) {
  return static_cast<BYTE>(c >> 16);
}

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Raster operation for StretchBlt and BitBlt.
constexpr DWORD SRCCOPY = 0x00CC0020u;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int SYSTEM_FONT = 13;

// LoadImage types and flags.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTCOLOR = 0x0;
constexpr UINT LR_LOADFROMFILE = 0x10;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

// Loads a bitmap: from the module's resources, or with LR_LOADFROMFILE from a bitmap file.
// A width or height of 0 keeps the bitmap's own; otherwise the picture is stretched to it.
// Returns an HBITMAP, or null.
HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int width, int height, UINT flags);

namespace platform {

// The largest bitmap side LoadImage accepts, in files and in bitmaps made in memory. The
// program needs 640 x 480; 4096 leaves room for larger pictures while keeping what a tiny
// run-length file can make the decoder allocate to 16 Mi pixels (64 MB decoded).
constexpr int kMaxBitmapSide = 4096;

}  // namespace platform

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObject(HGDIOBJ object, int size, void* buffer);
HGDIOBJ GetStockObject(int index);

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
BOOL TextOut(HDC dc, int x, int y, const char* text, int length);
