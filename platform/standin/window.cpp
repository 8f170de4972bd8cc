// The window manager: registered classes, windows with their procedures, one message
// queue for the program's single thread, the default window procedure, the cursor,
// focus, screen metrics and message boxes.
#include "platform/api/window.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/kernel.h"
#include "platform/host/host.h"
#include "platform/standin/call_hooks.h"
#include "platform/standin/run_settings.h"
#include "platform/standin/window.h"

// An HWND is the address of one of these.
struct Window {
  WNDPROC proc = nullptr;
  HCURSOR classCursor = nullptr;
  bool visible = false;
  // Set while WM_DESTROY is being handled: the window still receives messages but no longer counts
  // as the program's window.
  bool destroying = false;
};

struct Cursor {};

const char* const IDC_ARROW = "arrow";

namespace platform {
namespace {

// Hit test "client area" in the low word and the mouse message in the high word, as a
// cursor moving over the window reports them.
constexpr LPARAM kClientAreaMouseMove = 1 | (0x0200 << 16);

// Only its address matters: a non-null cursor handle means a visible cursor.
Cursor arrowCursor;

struct WindowClassEntry {
  WNDPROC proc;
  HCURSOR cursor;
};

struct WindowManager {
  std::map<std::string, WindowClassEntry> classes;
  ATOM lastAtom = 0;
  // Kept in creation order, which ProgramWindow relies on. Each window has its own allocation, so
  // handles stay valid when the vector grows or closes a gap.
  std::vector<std::unique_ptr<Window>> windows;
  std::deque<MSG> queue;
  HWND focus = nullptr;
  HCURSOR cursor = &arrowCursor;
  bool activated = false;
};

WindowManager& Manager() {
  static WindowManager manager;
  return manager;
}

// Compares addresses without dereferencing the handle, so one whose window is gone yields null. A
// window being destroyed is still found, which lets WM_DESTROY reach its procedure.
Window* Live(HWND window) {
  if (!window) return nullptr;
  for (const std::unique_ptr<Window>& w : Manager().windows) {
    if (w.get() == window) return w.get();
  }
  return nullptr;
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
  // WM_QUIT passes whatever the filters are, so a loop that reads one window or one range still
  // ends.
  if (msg.message == WM_QUIT) return true;
  if (window && msg.hwnd != window) return false;
  return (filterMin == 0 && filterMax == 0) || (msg.message >= filterMin && msg.message <= filterMax);
}

// Takes (or, with remove false, copies) the first queued message that passes the filters.
bool TakeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  std::deque<MSG>& queue = Manager().queue;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (!Matches(*it, window, filterMin, filterMax)) continue;
    *msg = *it;
    // Erasing invalidates the iterator, so the loop must not go on after this.
    if (remove) queue.erase(it);
    return true;
  }
  return false;
}

void Queue(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The time is that of queueing, not of reading, and the position is always 0,0.
  Manager().queue.push_back(MSG{window, message, wParam, lParam, timeGetTime(), POINT{0, 0}});
}

void TellHostCursor() {
  if (Host* host = CurrentHost()) host->SetCursorVisible(Manager().cursor != nullptr);
}

}  // namespace

HWND ProgramWindow() {
  for (const std::unique_ptr<Window>& w : Manager().windows) {
    // Skipping a window under destruction lets a message loop run from its WM_DESTROY handler see
    // that no window is left to wait for.
    if (!w->destroying) return w.get();
  }
  return nullptr;
}

bool MessageWaiting() {
  return !Manager().queue.empty();
}

// The window decides the cursor with SetCursor; a procedure that sets none keeps the one
// there was.
void SendSetCursor(HWND window) {
  SendMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), kClientAreaMouseMove);
}

void SetActivated(bool active) {
  Manager().activated = active;
}

void ResetWindowManager() {
  // Every handle given out before becomes stale, and the host is not told of the cursor going back
  // to the arrow.
  Manager() = WindowManager{};
}

}  // namespace platform

using platform::Live;
using platform::Manager;

ATOM RegisterClass(const WNDCLASS* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
  auto& classes = Manager().classes;
  // A name already registered is refused and keeps its first procedure. Atoms count up from 1,
  // leaving 0 to mean failure.
  if (classes.count(windowClass->lpszClassName) != 0) return 0;
  classes[windowClass->lpszClassName] =
      platform::WindowClassEntry{windowClass->lpfnWndProc, windowClass->hCursor};
  return ++Manager().lastAtom;
}

HWND CreateWindowEx(DWORD, const char* className, const char* windowName, DWORD, int, int, int, int, HWND,
                    HMENU, HINSTANCE, void*) {
  if (!className || !platform::WindowCreationAllowed()) return nullptr;
  auto found = Manager().classes.find(className);
  if (found == Manager().classes.end()) return nullptr;
  // The program's window (the first one) lends its title to the host's.
  platform::Host* host = platform::CurrentHost();
  // Must come before the new window joins the list, or ProgramWindow would find it and the title
  // would never be set.
  if (host && !platform::ProgramWindow()) host->SetWindowTitle(windowName ? windowName : "");
  auto window = std::make_unique<Window>();
  // Procedure and cursor are copied from the class, and the procedure gets no message during
  // creation.
  window->proc = found->second.proc;
  window->classCursor = found->second.cursor;
  Manager().windows.push_back(std::move(window));
  return Manager().windows.back().get();
}

// The first time a window is shown the application becomes the active one, and the
// cursor over it is decided.
BOOL ShowWindow(HWND window, int showCommand) {
  Window* w = Live(window);
  if (!w) return FALSE;
  const BOOL wasVisible = w->visible ? TRUE : FALSE;
  w->visible = showCommand != SW_HIDE;
  if (w->visible && !Manager().activated) {
    // Set before sending, so a handler that calls ShowWindow does not activate a second time.
    Manager().activated = true;
    SendMessage(window, WM_ACTIVATEAPP, 1, 0);
    // The handler may have destroyed the window, leaving w dangling; hence the fresh lookup, and
    // the earlier copy in wasVisible.
    if (Live(window)) platform::SendSetCursor(window);
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND window) {
  return Live(window) ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
  // Null is accepted and clears the focus. A null result can mean a dead window or that nothing
  // had the focus.
  if (window && !Live(window)) return nullptr;
  HWND previous = Manager().focus;
  Manager().focus = window;
  return previous;
}

HWND GetFocus() {
  return Manager().focus;
}

BOOL DestroyWindow(HWND window) {
  Window* w = Live(window);
  if (!w || w->destroying) return FALSE;
  // Marked first, so a DestroyWindow from the WM_DESTROY handler returns FALSE instead of
  // recursing. The window stays in the list until the handler is done.
  w->destroying = true;
  SendMessage(window, WM_DESTROY, 0, 0);
  platform::WindowManager& manager = Manager();
  // Runs after the handler to catch messages it posted to its own window. A WM_QUIT it posted has
  // a null window and survives.
  std::erase_if(manager.queue, [window](const MSG& msg) { return msg.hwnd == window; });
  if (manager.focus == window) manager.focus = nullptr;
  std::erase_if(manager.windows, [window](const std::unique_ptr<Window>& p) { return p.get() == window; });
  return TRUE;
}

BOOL IsWindow(HWND window) {
  return Live(window) ? TRUE : FALSE;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
  platform::ActOnRunSettings();
  // Host events are pumped before the queue is read, so fresh input can be seen by this same call.
  if (platform::Host* host = platform::CurrentHost()) host->PumpEvents();
  if (!msg) return FALSE;
  return platform::TakeMessage(msg, window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0) ? TRUE
                                                                                                    : FALSE;
}

// Waits through the host until a message arrives. With no window nothing can ever
// arrive, so an empty queue then answers -1 instead of waiting for ever.
BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  while (!platform::TakeMessage(msg, window, filterMin, filterMax, true)) {
    platform::Host* host = platform::CurrentHost();
    if (!host || !platform::ProgramWindow()) return -1;
    platform::ActOnRunSettings();
    // Looks again in case the call above queued something, as waiting with a message already there
    // could stall.
    if (platform::TakeMessage(msg, window, filterMin, filterMax, true)) break;
    host->WaitEvents();
  }
  return msg->message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG* msg) {
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  Window* w = Live(msg->hwnd);
  // A message with no window, or for one destroyed since, is dropped with result 0.
  return w ? w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !Live(window)) return FALSE;
  platform::Queue(window, message, wParam, lParam);
  return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Live(window);
  // Calls the procedure directly, ahead of anything still queued.
  return w ? w->proc(window, message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
  // Takes its turn behind messages queued earlier; the exit code travels in wParam.
  platform::Queue(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL WaitMessage() {
  platform::ActOnRunSettings();
  // Any queued message counts, even one the caller's next filter would pass over.
  if (platform::MessageWaiting()) return TRUE;
  platform::Host* host = platform::CurrentHost();
  if (!host || !platform::ProgramWindow()) return FALSE;
  host->WaitEvents();
  return TRUE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SETCURSOR:
      // A class registered without a cursor passes null here, which hides the cursor.
      if (Window* w = Live(window)) SetCursor(w->classCursor);
      return TRUE;
    default:
      return 0;
  }
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  // The name is compared by its text, not its address.
  if (instance || !name || std::strcmp(name, IDC_ARROW) != 0) return nullptr;
  return &platform::arrowCursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = Manager().cursor;
  Manager().cursor = cursor;
  platform::TellHostCursor();
  return previous;
}

int GetSystemMetrics(int index) {
  platform::Host* host = platform::CurrentHost();
  switch (index) {
    case SM_CXSCREEN:
      // Without a host the screen counts as 640 by 480.
      return host ? host->ScreenWidth() : 640;
    case SM_CYSCREEN:
      return host ? host->ScreenHeight() : 480;
    default:
      return 0;
  }
}

int MessageBox(HWND, const char* text, const char* caption, UINT) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  if (platform::Host* host = platform::CurrentHost()) {
    host->ShowMessageBox(text, caption);
  } else {
    std::fprintf(stderr, "%s: %s\n", caption, text);
  }
  return IDOK;
}
