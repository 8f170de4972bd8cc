// The frame every software blender shares: check, lock, find the start pointers,
// dispatch on the pixel format, unlock. A blender's own file holds only its loops.
#pragma once

#include <cstdint>

#include "platform/api/directdraw.h"

// What one format loop works on while both surfaces are locked.
struct BlendRows {
  const std::uint8_t* src;  // the rectangle's top-left pixel in the source
  std::uint8_t* dest;       // the top-left pixel of where it goes in the destination
  LONG width;               // pixels per row, at least the loops' minWidth16 in formats 15 and 16, else 1
  LONG height;              // rows, at least 1
  std::uint16_t srcSkip;    // bytes from the end of a row to the start of the next
  std::uint16_t destSkip;
  WORD alpha;  // blend level, already limited to 256
  DWORD colorKey;
};

using RowsLoop = void (*)(const BlendRows& rows);

// A blender's loops by format code; null where the blender does not handle the format.
struct FormatLoops {
  RowsLoop format15;
  RowsLoop format16;
  RowsLoop format24;
  RowsLoop format32;
  LONG minWidth16;  // the fewest pixels per row the 16-bit loops can walk
};

// The bytes per pixel of a format code the blenders handle: 2 for 15 and 16, 3 for 24,
// 4 for 32 (and 2 for any other).
int BlendBytesPerPixel(WORD formatCode);

// How a blender takes the surfaces' pitches: as signed 32-bit values, or as their low
// 16 bits (then a pitch of 65536 bytes or more is out of the blender's range).
enum class PitchWidth { Signed32, Unsigned16 };

// Limits alpha to 256, measures srcRect, locks the source then the destination (whole
// surfaces, waiting while busy), and runs the loop for formatCode on the rectangle at
// (destX, destY). Draws nothing, and still returns 0, when the format has no loop, the
// rectangle is too small for the loop, either rectangle does not lie inside its surface,
// or a row skip does not fit in 16 bits. Unlocks the source then the destination.
// Returns 0, or the status of a lock that failed (nothing is read or written then).
HRESULT BlendWithFrame(IDirectDrawSurface* src, IDirectDrawSurface* dest, LONG destX, LONG destY,
                       const RECT& srcRect, WORD alpha, DWORD colorKey, WORD formatCode,
                       PitchWidth pitchWidth, const FormatLoops& loops);
