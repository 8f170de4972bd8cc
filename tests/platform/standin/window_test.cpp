// The window manager: the message queue, the default window procedure, activation and
// the cursor, on the headless host.
#include "platform/api/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/host/headless/headless_host.h"
#include "platform/host/host.h"
#include "platform/standin/diagnostics.h"

namespace {

// One entry for each call of RecordingProc. The lParam is not kept, so tests can check only the
// window, the message and its wParam.
struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
};

// At file scope because a window procedure is a plain function with no access to the fixture.
// SetUp empties it, so each test counts from zero.
std::vector<Received> received;
// What the recording procedure does with WM_SETCURSOR: leave it to the default procedure
// (the class cursor), hide the cursor by setting none, or answer it setting nothing.
enum class CursorChoice { Default, Hide, Keep };
// Read by RecordingProc at each WM_SETCURSOR. SetUp puts it back to Default, so one test's choice
// doesn't carry over into the next.
CursorChoice cursorChoice = CursorChoice::Default;

// Records the message before acting on it, so a message sent while another is being handled is
// listed after the one that caused it: WM_CLOSE comes before the WM_DESTROY it leads to.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back(Received{window, message, wParam});
  if (message == WM_SETCURSOR && cursorChoice != CursorChoice::Default) {
    if (cursorChoice == CursorChoice::Hide) SetCursor(nullptr);
    // Hide and Keep both end here without reaching DefWindowProc, which would otherwise set the
    // class cursor and undo the choice.
    return 1;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    received.clear();
    cursorChoice = CursorChoice::Default;
    // The host has to be in place before the window is created, because creation passes the
    // window's title on to it.
    host_ = std::make_unique<platform::HeadlessHost>();
    platform::SetHost(host_.get());
    WNDCLASS windowClass = {};
    windowClass.lpfnWndProc = RecordingProc;
    // This class cursor is what the default procedure shows on WM_SETCURSOR; the cursor tests
    // depend on it.
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "WindowTest";
    ASSERT_NE(RegisterClass(&windowClass), 0);
    window_ = CreateWindowEx(WS_EX_TOPMOST, "WindowTest", "title", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    // The reset lets the next SetUp register "WindowTest" again; a name still registered would
    // make RegisterClass return 0 and fail its assertion.
    platform::ResetPlatformForTest();
    // The platform was given only a raw pointer, and host_ is destroyed with the fixture after
    // TearDown, so the pointer is dropped first.
    platform::SetHost(nullptr);
  }

  // Reduces the record to message numbers, so that one comparison checks content, count and order
  // together.
  std::vector<UINT> ReceivedMessages() const {
    std::vector<UINT> messages;
    for (const Received& r : received) messages.push_back(r.message);
    return messages;
  }

  std::unique_ptr<platform::HeadlessHost> host_;
  HWND window_ = nullptr;
};

TEST_F(WindowTest, ClassesAndWindows) {
  WNDCLASS windowClass = {};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.lpszClassName = "WindowTest";
  EXPECT_EQ(RegisterClass(&windowClass), 0) << "registered twice";
  windowClass.lpszClassName = "Second";
  EXPECT_NE(RegisterClass(&windowClass), 0);
  EXPECT_EQ(CreateWindowEx(0, "Unknown", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  // "Second" is registered by now, so the null handle below comes from the forced failure and not
  // from an unknown class.
  platform::FailWindowCreation();
  EXPECT_EQ(CreateWindowEx(0, "Second", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr)
      << "creation made to fail";
  platform::ClearFaults();
  HWND second = CreateWindowEx(0, "Second", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(host_->windowTitle(), "title") << "the first window's title names the display";
  EXPECT_NE(second, window_);
  EXPECT_TRUE(IsWindow(second));
  EXPECT_FALSE(IsWindow(nullptr));
  // SetFocus returns the window that had the focus before: none at first, then window_.
  EXPECT_EQ(SetFocus(window_), nullptr);
  EXPECT_EQ(SetFocus(second), window_);
  EXPECT_EQ(SendMessage(second, WM_KEYDOWN, VK_F8, 0), 0);
  // The count of one also shows that neither creating the windows nor moving the focus reached the
  // procedure.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].window, second);
}

TEST_F(WindowTest, QueueKeepsOrderPeekCanLeaveMessagesInPlace) {
  ASSERT_TRUE(PostMessage(window_, WM_KEYDOWN, VK_F1, 0));
  ASSERT_TRUE(PostMessage(window_, WM_KEYDOWN, VK_F2, 0));
  ASSERT_TRUE(PostMessage(window_, WM_CLOSE, 0, 0));
  MSG msg = {};
  // Two passes, because a peek that removed the message would still pass the first and show VK_F2
  // on the second.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    EXPECT_EQ(msg.wParam, VK_F1);
    EXPECT_EQ(msg.hwnd, window_);
  }
  const std::pair<UINT, WPARAM> expected[] = {{WM_KEYDOWN, VK_F1}, {WM_KEYDOWN, VK_F2}, {WM_CLOSE, 0}};
  for (const auto& [message, wParam] : expected) {
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, message);
    EXPECT_EQ(msg.wParam, wParam);
  }
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(received.empty()) << "peeking dispatches nothing";
}

TEST_F(WindowTest, GetMessageAnswersZeroForQuitWithItsCode) {
  // Posted ahead of the quit, so the key has to come out first.
  PostMessage(window_, WM_KEYDOWN, VK_F3, 0);
  PostQuitMessage(7);
  MSG msg = {};
  EXPECT_NE(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_TRUE(TranslateMessage(&msg));
  DispatchMessage(&msg);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wParam, VK_F3);

  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "the quit message is seen like any other";
  EXPECT_EQ(msg.message, WM_QUIT);
  // The peek above left the quit message queued, so GetMessage still finds it; its zero result is
  // what ends a message loop.
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  DispatchMessage(&msg);
  EXPECT_EQ(received.size(), 1u) << "a quit message has no window to go to";
}

TEST_F(WindowTest, CloseThroughTheDefaultProcedureDestroysTheWindow) {
  // Queued ahead of WM_CLOSE, so the filtered peek has to pass over it, and it is still waiting
  // when the window is destroyed.
  PostMessage(window_, WM_KEYDOWN, VK_F4, 0);
  PostMessage(window_, WM_CLOSE, 0, 0);
  MSG msg = {};
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "filtered to WM_CLOSE";
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(window_));
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "its queued key went with it";
  // From here on the handle is stale: posting and destroying fail, sending gives 0, and the count
  // stays at the two messages from closing.
  EXPECT_FALSE(PostMessage(window_, WM_KEYDOWN, VK_F5, 0));
  EXPECT_EQ(SendMessage(window_, WM_KEYDOWN, VK_F5, 0), 0);
  EXPECT_FALSE(DestroyWindow(window_));
  EXPECT_EQ(received.size(), 2u);

  // With no window left, input goes nowhere and waiting ends at once.
  platform::DeliverKeyDown(VK_F6);
  platform::DeliverClose();
  platform::DeliverMouseMove();
  platform::DeliverActivation(true);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // -1 is not zero, so a loop that tests only for a nonzero result would not stop on it.
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), -1);
  EXPECT_FALSE(WaitMessage());
}

TEST_F(WindowTest, FirstShowActivatesAndDecidesTheCursor) {
  // ShowWindow returns whether the window was visible before, hence false here and true for the
  // second show.
  EXPECT_FALSE(ShowWindow(window_, SW_SHOWNORMAL));
  ASSERT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_ACTIVATEAPP, WM_SETCURSOR}));
  EXPECT_EQ(received[0].wParam, 1u);
  EXPECT_TRUE(host_->cursorVisible()) << "the default procedure sets the class cursor";
  EXPECT_TRUE(UpdateWindow(window_));
  EXPECT_TRUE(ShowWindow(window_, SW_SHOW));
  EXPECT_EQ(received.size(), 2u) << "only the first show activates";
}

TEST_F(WindowTest, SetCursorMessageLeavesTheCursorToTheProcedure) {
  struct Case {
    CursorChoice choice;
    bool visible;
  };
  // A procedure that sets no cursor keeps the one there was, shown or hidden.
  const Case cases[] = {{CursorChoice::Hide, false},
                        {CursorChoice::Keep, false},
                        {CursorChoice::Default, true},
                        {CursorChoice::Keep, true},
                        {CursorChoice::Hide, false}};
  // The order of the cases matters, as each starts from the cursor the last one left. Keep appears
  // twice with opposite results: hidden after Hide in case 1, shown after Default in case 3.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    cursorChoice = cases[i].choice;
    platform::DeliverMouseMove();
    EXPECT_EQ(host_->cursorVisible(), cases[i].visible) << "case " << i;
  }
  EXPECT_EQ(received.back().message, WM_SETCURSOR);
  EXPECT_EQ(received.back().wParam, reinterpret_cast<WPARAM>(window_));
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  // The last case hid the cursor, so the previous one returned here is null.
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_TRUE(host_->cursorVisible());
  EXPECT_EQ(SetCursor(nullptr), arrow);
  EXPECT_FALSE(host_->cursorVisible());
}

TEST_F(WindowTest, HostInputBecomesMessages) {
  platform::DeliverKeyDown(VK_ESCAPE);
  platform::DeliverClose();
  // Delivered last but recorded first: activation goes straight to the procedure, while the key
  // and the close wait in the queue until GetMessage takes them below.
  platform::DeliverActivation(false);
  ASSERT_EQ(ReceivedMessages(), (std::vector<UINT>{WM_ACTIVATEAPP})) << "activation is sent at once";
  EXPECT_EQ(received[0].wParam, 0u);
  MSG msg = {};
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_KEYDOWN);
  EXPECT_EQ(msg.wParam, VK_ESCAPE);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_CLOSE);
}

TEST_F(WindowTest, ScreenMetricsAndMessageBoxes) {
  platform::HeadlessHost::Options options;
  options.screenWidth = 800;
  options.screenHeight = 600;
  platform::HeadlessHost host(options);
  // Replaces the fixture's host with a local one, which must be detached again before it goes out
  // of scope at the end of the test.
  platform::SetHost(&host);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  EXPECT_EQ(MessageBox(window_, "Something FAILED", "Caption", MB_OK), IDOK);
  EXPECT_EQ(host.messageBoxes(), (std::vector<std::string>{"Caption: Something FAILED"}));
  platform::SetHost(nullptr);
  // With no host set, the metrics fall back to 640 by 480 and a message box still answers IDOK.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_EQ(MessageBox(window_, "to standard error", "Caption", MB_OK), IDOK);
}

}  // namespace
