// One frame: the background, the logo drawn with the selected method, the frame rate and
// the method's name, all composed in the work surface, then copied to the back buffer
// and flipped. The blend level moves one step per presented frame.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/method_costs.h"
#include "blend/blend.h"
#include "platform/api/directdraw.h"
#include "platform/api/gdi.h"
#include "platform/api/vector_level.h"
#include "platform/api/window.h"

namespace {

constexpr RECT kScreenRect = {0, 0, 640, 480};
constexpr RECT kLogoRect = {0, 0, 320, 240};
constexpr LONG kLogoX = 160;
constexpr LONG kLogoY = 100;
constexpr RECT kLogoDestRect = {160, 100, 480, 340};
constexpr POINT kFpsTextAt = {100, 20};
constexpr POINT kMethodTextAt = {100, 35};
constexpr COLORREF kTextColor = RGB(255, 255, 0);

// Runs a DirectDraw step until it is done: a busy surface is asked again, lost surfaces
// are restored and the frame given up whatever the restore answers (their pictures were
// just refilled, or could not be), and anything else gives the frame up. True when the
// frame goes on.
template <typename Step>
bool RunStep(Step step) {
  for (;;) {
    const HRESULT status = step();
    if (status == DD_OK) return true;
    if (status == DDERR_SURFACELOST) {
      RestoreAllSurfaces();
      return false;
    }
    if (status != DDERR_WASSTILLDRAWING) return false;
  }
}

// F8's text says which instructions the processor gave it, looked up as the frame is
// drawn; with none, it names the widest of its architecture, which it would run with.
const char* SimdMethodText() {
  switch (platform::ProcessorVectorLevel()) {
    case platform::VectorLevel::AVX512:
      return "Using the AVX-512 alpha blender";
    case platform::VectorLevel::AVX2:
      return "Using the AVX2 alpha blender";
    case platform::VectorLevel::NEON:
      return "Using the NEON alpha blender";
    default:
#if defined(__aarch64__) || defined(__arm__)
      return "Using the NEON alpha blender";
#else
      return "Using the SSE2 alpha blender";
#endif
  }
}

}  // namespace

// The methods in the order of their keys (a method's number, its blendMode, is its key's:
// 8 for F8); F1 to F5 are the five the demo was made to show, F8 the generic arithmetic in
// vector registers. A row added here is chosen by its key, counted, offered by --method,
// drawn by the tests and measured by the benchmarks.
constinit const BlendMethod kMethods[] = {
    {VK_F1, [] { return "Using DirectX BltFast"; }, "bltfast", true,
     [](IDirectDrawSurface* logo, IDirectDrawSurface* work, WORD, DWORD, WORD) {
       RECT source = kLogoRect;
       return work->BltFast(kLogoX, kLogoY, logo, &source, DDBLTFAST_SRCCOLORKEY);
     }},
    {VK_F2, [] { return "Using The fast 50/50 function"; }, "5050", true,
     [](IDirectDrawSurface* logo, IDirectDrawSurface* work, WORD, DWORD colorKey, WORD formatCode) {
       return Blend5050(logo, work, kLogoX, kLogoY, kLogoRect, colorKey, formatCode);
     }},
    {VK_F3, [] { return "Using the generic alpha blender"; }, "generic", true,
     [](IDirectDrawSurface* logo, IDirectDrawSurface* work, WORD level, DWORD colorKey, WORD formatCode) {
       return AlphaBlendGeneric(logo, work, kLogoX, kLogoY, kLogoRect, level, colorKey, formatCode);
     }},
    {VK_F4, [] { return "Using the advanced alpha blender"; }, "advanced", true,
     [](IDirectDrawSurface* logo, IDirectDrawSurface* work, WORD level, DWORD colorKey, WORD formatCode) {
       return AlphaBlendAdvanced(logo, work, kLogoX, kLogoY, kLogoRect, level, colorKey, formatCode);
     }},
    {VK_F5, [] { return "Using the MMX alpha blender"; }, "mmx", true,
     [](IDirectDrawSurface* logo, IDirectDrawSurface* work, WORD level, DWORD colorKey, WORD formatCode) {
       return AlphaBlendMMX(logo, work, kLogoRect, kLogoDestRect, level, colorKey, formatCode);
     }},
    {VK_F8, SimdMethodText, "simd", false,
     [](IDirectDrawSurface* logo, IDirectDrawSurface* work, WORD level, DWORD colorKey, WORD formatCode) {
       return AlphaBlendSIMD(logo, work, kLogoX, kLogoY, kLogoRect, level, colorKey, formatCode);
     }},
};
constinit const int kMethodCount = sizeof kMethods / sizeof kMethods[0];

const BlendMethod* MethodOf(int number) {
  for (const BlendMethod& method : kMethods) {
    if (method.Number() == number) return &method;
  }
  return nullptr;
}

int MethodForKey(WPARAM key) {
  for (const BlendMethod& method : kMethods) {
    if (method.key == key) return method.Number();
  }
  return 0;
}

namespace {

void WriteText(const char* methodText) {
  char fpsText[32];
  std::snprintf(fpsText, sizeof fpsText, "FPS : %d", static_cast<int>(fps));
  HDC dc;
  if (workSurface->GetDC(&dc) != DD_OK) return;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTextColor);
  TextOut(dc, kFpsTextAt.x, kFpsTextAt.y, fpsText, static_cast<int>(std::strlen(fpsText)));
  if (methodText)
    TextOut(dc, kMethodTextAt.x, kMethodTextAt.y, methodText, static_cast<int>(std::strlen(methodText)));
  workSurface->ReleaseDC(dc);
}

void StepAlpha() {
  alpha += alphaStep;
  if (alpha > kAlphaMax) {
    alpha = kAlphaMax;
    alphaStep = -kAlphaStep;
  } else if (alpha < 0) {
    alpha = 0;
    alphaStep = kAlphaStep;
  }
}

}  // namespace

void UpdateFrame() {
  RECT screen = kScreenRect;
  if (!RunStep([&] { return workSurface->BltFast(0, 0, backgroundSurface, &screen, DDBLTFAST_NOCOLORKEY); }))
    return;

  const char* methodText = nullptr;
  const BlendMethod* method = MethodOf(blendMode);
  if (!RunStep([&] {
        if (!method) return DD_OK;
        methodText = method->text();
        return method->draw(logoSurface, workSurface, static_cast<WORD>(alpha),
                            0xFFFFu - static_cast<DWORD>(colorKeyOffset),
                            static_cast<WORD>(pixelFormat.formatCode));
      }))
    return;

  WriteText(methodText);

  if (!RunStep([&] { return backBuffer->BltFast(0, 0, workSurface, &screen, DDBLTFAST_NOCOLORKEY); })) return;
  CountFrameDrawn();
  RunStep([] { return primarySurface->Flip(nullptr, 0); });  // a flip that fails still ends the frame
  StepAlpha();
}
