// The software blenders: each draws a rectangle of a source surface over a destination
// surface by reading and writing surface memory directly, skipping source pixels equal
// to a colour key. alpha weights the source: 0 keeps the destination, 256 gives the source.
#pragma once

#include "platform/api/directdraw.h"

// Set once at start-up: the processor has MMX. AlphaBlendMMX refuses to run without it.
extern BOOL hasMMX;

// Half source, half destination, with no multiplication.
HRESULT Blend5050(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY, RECT srcRect,
                  DWORD colorKey, WORD formatCode);

// Field by field: d + (s - d) x alpha / 256, rounded down.
HRESULT AlphaBlendGeneric(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                          RECT srcRect, WORD alpha, DWORD colorKey, WORD formatCode);

// Two 16-bit pixels mixed at once in one 32-bit word.
HRESULT AlphaBlendAdvanced(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                           RECT srcRect, WORD alpha, DWORD colorKey, WORD formatCode);

// Four 16-bit pixels at once in the processor's 64-bit MMX registers.
HRESULT AlphaBlendMMX(IDirectDrawSurface* src, IDirectDrawSurface* dest, RECT srcRect, RECT destRect,
                      WORD alpha, DWORD colorKey, WORD formatCode);

// The generic blender's arithmetic on 16 (AVX2) or 8 (SSE2) 16-bit pixels at once, with
// the processor's vector instructions; its picture is AlphaBlendGeneric's, bit for bit.
// Returns E_FAIL, locking nothing, on a processor with neither.
HRESULT AlphaBlendSIMD(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                       RECT srcRect, WORD alpha, DWORD colorKey, WORD formatCode);
