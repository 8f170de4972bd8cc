// The application: its state, start-up, window procedure, release and restore, and
// the composition of each frame.
#pragma once

#include "display/surface_utils.h"
#include "platform/api/directdraw.h"
#include "platform/api/types.h"

extern int blendMode;       // 1 to 5, or 6 for F8: the method the frame uses
extern int alphaStep;       // +2 or -2, added to alpha after each presented frame
extern int alpha;           // 0 to 256
extern int colorKeyOffset;  // 0 or 1: the software blenders' key is 0xFFFF minus this
extern BOOL isActive;       // frames are drawn only while set
extern DWORD frameCount;
extern DWORD lastFrameCount;
extern DWORD fps;
extern DWORD lastTime;
extern DWORD thisTime;
extern PixelFormatInfo pixelFormat;

extern IDirectDraw* directDraw;
extern IDirectDrawSurface* primarySurface;
extern IDirectDrawSurface* backBuffer;
extern IDirectDrawSurface* workSurface;
extern IDirectDrawSurface* logoSurface;
extern IDirectDrawSurface* backgroundSurface;

// The blend methods, in the order of their keys: the key that selects one, the method
// text the frame shows with it, and how it draws the logo into the work surface.
struct BlendMethod {
  WPARAM key;
  const char* text;
  HRESULT (*draw)(WORD alpha, DWORD colorKey, WORD formatCode);
};
extern const BlendMethod kMethods[];
extern const int kMethodCount;
// The method of a blendMode value; null for a value no method has.
const BlendMethod* MethodOf(int mode);

HRESULT InitApplication(HINSTANCE instance, int showCommand);
// Shows a start-up failure (message is a printf format), releases everything, destroys the
// window and returns status.
HRESULT ReportInitFailure(HWND window, HRESULT status, const char* message, ...)
    __attribute__((format(printf, 3, 4)));
void ReleaseAllObjects();
HRESULT RestoreAllSurfaces();
LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DetectMMX();
void UpdateFrame();
// The blendMode of the method a function key selects, or 0 when it selects none.
int MethodForKey(WPARAM key);
