// The program's entry and owner of all its state: the window, the display and its
// surfaces, the message loop with idle-time frames, the keys, and the frame-rate count.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/benchmark_run.h"
#include "app/method_costs.h"
#include "blend/blend.h"
#include "platform/api/directdraw.h"
#include "platform/api/gdi.h"
#include "platform/api/host_settings.h"
#include "platform/api/kernel.h"
#include "platform/api/window.h"

int blendMode = 1;
int alphaStep = kAlphaStep;
int alpha = 0;
int colorKeyOffset = 0;
BOOL isActive = 0;
DWORD frameCount = 0;
DWORD lastFrameCount = 0;
DWORD fps = 0;
// Read before WinMain runs, in this order. The window's first activation, a moment later
// and before the display and the bitmaps are set up, starts the measurement again, so
// the first frame rate still covers the start-up.
DWORD lastTime = timeGetTime();
DWORD thisTime = lastTime;
PixelFormatInfo pixelFormat = {};

IDirectDraw* directDraw = nullptr;
IDirectDrawSurface* primarySurface = nullptr;
IDirectDrawSurface* backBuffer = nullptr;
IDirectDrawSurface* workSurface = nullptr;
IDirectDrawSurface* logoSurface = nullptr;
IDirectDrawSurface* backgroundSurface = nullptr;

namespace {

constexpr const char* kTitle = "Alpha Blending";
constexpr const char* kLogoFile = "qz_logo.bmp";
constexpr const char* kBackgroundFile = "qz_bkgrnd.bmp";
constexpr DWORD kScreenWidth = 640;
constexpr DWORD kScreenHeight = 480;
constexpr DWORD kScreenBits = 16;
constexpr DWORD kMMXFeatureBit = 0x00800000;

DDSURFACEDESC EmptySurfaceDesc() {
  DDSURFACEDESC desc = {};
  desc.dwSize = DDSURFACEDESC_SIZE;
  return desc;
}

// Why a picture file could not be loaded, from the reason the loader left.
const char* LoadFailureReason(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
      return "there is no such folder";
    case ERROR_FILE_NOT_FOUND:
      return "there is no such file";
    case ERROR_DIRECTORY:
      return "that is not a folder";
    case ERROR_ACCESS_DENIED:
      return "reading it is not permitted";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "it cannot be opened: there are too many open files";
    case ERROR_READ_FAULT:
      return "it cannot be read (not a regular file, or a read error)";
    case ERROR_BAD_FORMAT:
      return "it is not a BMP file this program can read";
    case ERROR_HANDLE_EOF:
      return "the file ends before the picture its headers describe";
    case ERROR_FILE_TOO_LARGE:
      static_assert(platform::kMaxBitmapSide == 4096);
      return "its picture is larger than 4096 pixels a side";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "there is not enough memory to load it";
    default:
      return "no surface could be made for it";
  }
}

// Says on standard error which picture file cannot be used, in which folder, and why;
// the failure box names only the step.
void ReportUnusableFile(const char* name, const char* reason) {
  const std::string folder = platform::FilesFolder();
  std::fprintf(stderr, "cannot use %s in %s: %s\n", name,
               folder.empty() ? "the current folder" : folder.c_str(), reason);
}

// The same for a file the loader refused, with the reason it left; a file not found is
// followed by where the program's own pictures are, when the platform knows it.
void ReportLoadFailure(const char* name) {
  const DWORD error = GetLastError();
  ReportUnusableFile(name, LoadFailureReason(error));
  const std::string& hint = platform::MissingFileHint();
  if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && !hint.empty())
    std::fprintf(stderr, "%s\n", hint.c_str());
}

// Loads a bitmap into a system-memory surface; null, with the reason on standard error,
// when the file cannot be used or holds a picture smaller than the frame's fixed
// rectangles need.
IDirectDrawSurface* LoadBitmapSurface(const char* name, DWORD minWidth, DWORD minHeight) {
  IDirectDrawSurface* surface = DDLoadBitmap(directDraw, name, 0, 0, TRUE);
  if (!surface) {
    ReportLoadFailure(name);
    return nullptr;
  }
  DDSURFACEDESC desc = EmptySurfaceDesc();
  desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
  if (surface->GetSurfaceDesc(&desc) != DD_OK || desc.dwWidth < minWidth || desc.dwHeight < minHeight) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "its picture is %u x %u, smaller than the %u x %u the program needs",
                  static_cast<unsigned>(desc.dwWidth), static_cast<unsigned>(desc.dwHeight),
                  static_cast<unsigned>(minWidth), static_cast<unsigned>(minHeight));
    ReportUnusableFile(name, reason);
    surface->Release();
    return nullptr;
  }
  return surface;
}

// Refills a restored surface from its file. A file that can no longer be loaded is named
// on standard error as at start-up, beside the reload's own debugger line; the frame goes
// on without it, as the reload's result is not acted on.
void ReloadBitmap(IDirectDrawSurface* surface, const char* name) {
  SetLastError(ERROR_SUCCESS);
  if (DDReloadBitmap(surface, name) != DD_OK && GetLastError() != ERROR_SUCCESS) ReportLoadFailure(name);
}

}  // namespace

HRESULT ReportInitFailure(HWND window, HRESULT status, const char* message, ...) {
  char text[128];
  va_list args;
  va_start(args, message);
  std::vsnprintf(text, sizeof text, message, args);
  va_end(args);
  ReleaseAllObjects();
  MessageBox(window, text, kTitle, MB_OK);
  DestroyWindow(window);
  return status;
}

void ReleaseAllObjects() {
  if (!directDraw) return;
  IDirectDrawSurface** surfaces[] = {&primarySurface, &logoSurface, &backgroundSurface, &workSurface};
  for (IDirectDrawSurface** surface : surfaces) {
    if (*surface) {
      (*surface)->Release();
      *surface = nullptr;
    }
  }
  backBuffer = nullptr;  // went with the primary surface
  directDraw->Release();
  directDraw = nullptr;
}

HRESULT RestoreAllSurfaces() {
  HRESULT status = primarySurface->Restore();
  if (status != DD_OK) return status;
  if (logoSurface->Restore() == DD_OK) ReloadBitmap(logoSurface, kLogoFile);
  status = backgroundSurface->Restore();
  if (status == DD_OK) ReloadBitmap(backgroundSurface, kBackgroundFile);
  return status;
}

BOOL DetectMMX() {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  DWORD features = 0;
  if (info.dwProcessorType != PROCESSOR_INTEL_386 && info.dwProcessorType != PROCESSOR_INTEL_486) {
    DWORD registers[4];
    if (!ExecuteCpuid(1, registers)) return 0;
    features = registers[3];
  }
  return (features & kMMXFeatureBit) ? 1 : 0;
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATEAPP: {
      const BOOL active = (wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE) ? 1 : 0;
      if (active && !isActive) {
        // Coming to the front (the first time too): the frame rate is measured afresh,
        // leaving out any time spent in the back.
        lastTime = timeGetTime();
        lastFrameCount = frameCount;
      }
      isActive = active;
      return 0;
    }
    case WM_DESTROY:
      ReleaseAllObjects();
      PostQuitMessage(0);
      return 0;
    case WM_SETCURSOR:
      SetCursor(nullptr);  // no cursor over the full-screen picture
      return 1;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_ESCAPE:
        case VK_F12:
          PostMessage(window, WM_CLOSE, 0, 0);
          return 0;
        case VK_F6:
          colorKeyOffset = 0;
          return 0;
        case VK_F7:
          colorKeyOffset = 1;
          return 0;
        case 'V':
          platform::SetVerticalSync(!platform::VerticalSync());
          return 0;
      }
      if (const int method = MethodForKey(wParam)) {
        blendMode = method;
        return 0;
      }
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

HRESULT InitApplication(HINSTANCE instance, int showCommand) {
  WNDCLASS windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kTitle;
  RegisterClass(&windowClass);

  HWND window = CreateWindowEx(WS_EX_TOPMOST, kTitle, kTitle, WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                               GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
  if (!window) return E_FAIL;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  SetFocus(window);

  IDirectDraw* created = nullptr;
  HRESULT status = DirectDrawCreate(nullptr, &created, nullptr);
  if (status != DD_OK) return ReportInitFailure(window, status, "DirectDrawCreate FAILED");
  status = created->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&directDraw));
  created->Release();  // directDraw holds its own reference
  if (status != DD_OK) return ReportInitFailure(window, status, "QueryInterface FAILED");

  status = directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  if (status != DD_OK) return ReportInitFailure(window, status, "SetCooperativeLevel FAILED");
  status = directDraw->SetDisplayMode(kScreenWidth, kScreenHeight, kScreenBits);
  if (status != DD_OK) return ReportInitFailure(window, status, "SetDisplayMode FAILED");

  DDSURFACEDESC desc = EmptySurfaceDesc();
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  desc.dwBackBufferCount = 1;
  status = directDraw->CreateSurface(&desc, &primarySurface, nullptr);
  if (status != DD_OK) return ReportInitFailure(window, status, "CreateSurface FAILED");

  DDSCAPS caps = {DDSCAPS_BACKBUFFER};
  status = primarySurface->GetAttachedSurface(&caps, &backBuffer);
  if (status != DD_OK) return ReportInitFailure(window, status, "GetAttachedSurface FAILED");

  desc = EmptySurfaceDesc();
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  desc.dwWidth = kScreenWidth;
  desc.dwHeight = kScreenHeight;
  status = directDraw->CreateSurface(&desc, &workSurface, nullptr);
  if (status != DD_OK) return ReportInitFailure(window, status, "CreateSurface FAILED");

  logoSurface = LoadBitmapSurface(kLogoFile, 320, 240);
  if (!logoSurface) return ReportInitFailure(window, 0, "DDLoadBitmap FAILED");
  backgroundSurface = LoadBitmapSurface(kBackgroundFile, kScreenWidth, kScreenHeight);
  if (!backgroundSurface) return ReportInitFailure(window, 0, "DDLoadBitmap FAILED");

  DDSetSourceColorKey(logoSurface, RGB(255, 255, 255));
  hasMMX = DetectMMX();
  if (!DetectPixelFormat(backgroundSurface, &pixelFormat)) {
    // No blender can work on this display: end quietly, leaving nothing behind.
    ReleaseAllObjects();
    DestroyWindow(window);
    return E_FAIL;
  }
  return 0;
}

int WinMain(HINSTANCE instance, HINSTANCE, char*, int showCommand) {
  if (InitApplication(instance, showCommand) != 0) return 0;
  StartBenchmark();
  for (;;) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      CountTurnEnd();
      if (!GetMessage(&msg, nullptr, 0, 0)) {
        WriteMethodCosts();
        return static_cast<int>(msg.wParam);
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else if (isActive) {
      CountTurnStart();
      StepBenchmark();
      UpdateFrame();
      thisTime = timeGetTime();
      if (thisTime - lastTime > 1000) {
        fps = (frameCount - lastFrameCount) * 1000 / (thisTime - lastTime);
        lastTime = thisTime;
        lastFrameCount = frameCount;
      }
      frameCount++;
    } else {
      CountTurnEnd();
      WaitMessage();
    }
  }
}
