/*
 * Makes a 640 x 480 popup window whose procedure hands each message to DefWindowProc. Registration
 * is attempted on every call and its result ignored, so no flag has to record it.
 */
#include "tests/support/test_window.h"

namespace testing_support {
namespace {

constexpr const char* kClassName = "TestWindow";

LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

HWND CreateTestWindow() {
  WNDCLASS windowClass = {};
  windowClass.lpfnWndProc = DefaultProc;
  windowClass.lpszClassName = kClassName;
  RegisterClass(&windowClass);  // fails harmlessly once registered
  return CreateWindowEx(0, kClassName, "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace testing_support
