// The application: its state, start-up, window procedure, release and restore, and
// the composition of each frame.
#pragma once

#include "display/surface_utils.h"
#include "platform/api/directdraw.h"
#include "platform/api/types.h"
#include "platform/api/window.h"

// The blend level's range, 0 (the logo unseen) to kAlphaMax (opaque), and how far it
// moves after each presented frame, up or down.
constexpr int kAlphaMax = 256;
constexpr int kAlphaStep = 2;

extern int blendMode;       // the number of the method the frame uses: its key's (see kMethods)
extern int alphaStep;       // +kAlphaStep or -kAlphaStep, added to alpha after each presented frame
extern int alpha;           // 0 to kAlphaMax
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

// The blend methods, the one list of them: what selects each, what the frame shows with
// it, and how it draws. Everything that goes through the methods (the keys, the method
// costs, the command line's --method, the tests, the benchmarks) reads this table.
struct BlendMethod {
  WPARAM key;  // the function key that selects it
  // The method text the frame shows while it draws, asked for as it draws.
  using Text = const char* (*)();
  Text text;
  const char* name;  // its short name in the benchmarks' rows and the reports: "generic"
  bool original;     // one of the five methods the demo was made to show (F1 to F5)
  // Draws the logo's 320 x 240 rectangle at (160, 100) of work: alpha is the blend level
  // (0 to kAlphaMax), colorKey the logo pixel value left out, formatCode the display's format.
  using Draw = HRESULT (*)(IDirectDrawSurface* logo, IDirectDrawSurface* work, WORD alpha, DWORD colorKey,
                           WORD formatCode);
  Draw draw;

  // Its number, the blendMode that selects it: its function key's, 3 for F3, as the command
  // line and the tables name it.
  constexpr int Number() const { return static_cast<int>(key - VK_F1) + 1; }
};
extern const BlendMethod kMethods[];
extern const int kMethodCount;
// The method of a blendMode value; null for a value no method has.
const BlendMethod* MethodOf(int number);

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
// The number of the method a key selects, or 0 when it selects none.
int MethodForKey(WPARAM key);
