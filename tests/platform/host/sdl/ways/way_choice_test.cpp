// The choice of a way without a display server: the request read from the environment,
// the order it gives a table of rows, the first row that opens and why those before it
// were passed over, said on standard error when asked; the presenter giving a way that
// fails the next one; and SDL's window surface on its offscreen driver, plain memory.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/sdl/presenter.h"
#include "platform/host/sdl/ways/way.h"

namespace {

using platform::FrameFormat;
using platform::Opening;
using platform::Shown;
using platform::Way;
using platform::WayKind;
using platform::WayRequest;
using platform::WayRow;

// No display server is reached here, whatever the environment the tests run in.
class NoDisplay : public ::testing::Environment {
 public:
  // gtest runs this before the first test of the program, so SDL and the ways find neither
  // variable when a test reaches them.
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
};
// Registration has to happen before the tests are run, and a call at namespace scope needs a
// variable to initialise. gtest takes ownership of the environment, so nothing here deletes it.
const auto* const kNoDisplay = ::testing::AddGlobalTestEnvironment(new NoDisplay);

// What the fake ways were asked: the ways opened, and each frame shown (the way's name,
// the frame's first pixel).
std::vector<std::string> opened;
// Both lists are global because the ways are made inside the code under test, by open functions
// that receive nothing from the test. They keep growing until WayEnvironmentTest's TearDown or the
// test itself empties them.
std::vector<std::pair<std::string, std::uint16_t>> shown;

// A way that gives the same answer to every frame, so a test picks success, failure or a wait by
// picking a row.
class FakeWay : public Way {
 public:
  FakeWay(const char* name, Shown answer) : name_(name), answer_(answer) {}
  std::string Name() const override { return name_; }
  Shown Show(const std::uint8_t* frame, long, int, int) override {
    // Only the first two bytes are read, as one 16-bit pixel. Tests therefore tell frames apart by
    // their first pixel, and a frame must hold at least one.
    shown.emplace_back(name_, *reinterpret_cast<const std::uint16_t*>(frame));
    return answer_;
  }
  // Records nothing, so the list of shown frames counts calls of Show alone.
  void ShowAgain() override {}

 private:
  // Not owned: it points at a string literal in kName, which outlives every way.
  const char* name_;
  Shown answer_;
};

// The values index both kName and kRows, so the three must keep the same order: tests take
// &kRows[kBusy] and expect the row named "busy".
enum Id { kOnlyX11, kBroken, kFailing, kShows, kBusy, kRenders };
constexpr const char* kName[] = {"only-x11", "broken", "failing", "shows", "busy", "renders"};

// An open function gets only the window and the format, so the name and the answer are built in as
// template arguments, giving each row a function of its own.
template <int kId, Shown kAnswer>
Opening OpenFake(SDL_Window*, const FrameFormat&) {
  opened.push_back(kName[kId]);
  return {std::make_unique<FakeWay>(kName[kId], kAnswer)};
}
Opening OpenBroken(SDL_Window*, const FrameFormat&) {
  // Noted although the opening fails, which lets a test tell a row that was tried in vain from one
  // passed over unopened.
  opened.push_back(kName[kBroken]);
  return {nullptr, "it does not open here"};
}

// The third field names the video driver a row needs, and null lets it open under any. The order
// matters: tests without a request expect rows to be tried from the top, and the one renderer
// stands last so that asking for its kind visibly moves it.
constexpr WayRow kRows[] = {
    {kName[kOnlyX11], WayKind::kFramebuffer, "x11", OpenFake<kOnlyX11, Shown::kShown>},
    {kName[kBroken], WayKind::kFramebuffer, nullptr, OpenBroken},
    {kName[kFailing], WayKind::kFramebuffer, nullptr, OpenFake<kFailing, Shown::kFailed>},
    {kName[kShows], WayKind::kFramebuffer, nullptr, OpenFake<kShows, Shown::kShown>},
    {kName[kBusy], WayKind::kFramebuffer, nullptr, OpenFake<kBusy, Shown::kNotYet>},
    {kName[kRenders], WayKind::kRenderer, nullptr, OpenFake<kRenders, Shown::kShown>},
};

// Turns rows into names so that orders are compared by content and a failed comparison prints
// something readable.
std::vector<std::string> Names(const std::vector<const WayRow*>& rows) {
  std::vector<std::string> names;
  for (const WayRow* row : rows) names.push_back(row->name);
  return names;
}

// The variables a test sets, unset again after it.
class WayEnvironmentTest : public ::testing::Test {
 protected:
  // Clears before the test as well as after it, since the shell that started the tests may have
  // set these variables itself.
  void SetUp() override { Clear(); }
  void TearDown() override {
    Clear();
    opened.clear();
    shown.clear();
  }
  // A null value leaves the variable as it is, so it means "unset" only after Clear. An empty
  // string does set the variable, which is a case of its own.
  static void Set(const char* variable, const char* value) {
    if (value) setenv(variable, value, 1);
  }
  static void Clear() {
    // Each variable that a test passes to Set must be listed here, or its value would leak into
    // later tests.
    for (const char* variable :
         {"ALPHABLEND_WAY", "ALPHABLEND_VERBOSE", "SDL_FRAMEBUFFER_ACCELERATION", "SDL_RENDER_DRIVER"})
      unsetenv(variable);
  }
};

// A row appears once even when two rules pick it. With "shows" named and renderers asked for,
// "shows" leads, "renders" follows as the renderer, and the other four keep the table's order.
// With "renders" named as well as its kind, it is not repeated.
TEST(WayOrder, TheNamedRowComesFirstThenTheKindAskedForThenTheOthers) {
  struct Case {
    WayRequest request;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {{}, {"only-x11", "broken", "failing", "shows", "busy", "renders"}},
      {{.first = WayKind::kRenderer}, {"renders", "only-x11", "broken", "failing", "shows", "busy"}},
      {{.named = &kRows[kBusy]}, {"busy", "only-x11", "broken", "failing", "shows", "renders"}},
      {{.named = &kRows[kShows], .first = WayKind::kRenderer},
       {"shows", "renders", "only-x11", "broken", "failing", "busy"}},
      {{.named = &kRows[kRenders], .first = WayKind::kRenderer},
       {"renders", "only-x11", "broken", "failing", "shows", "busy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.front());
    EXPECT_EQ(Names(platform::WaysInOrder(kRows, c.request)), c.order);
  }
}

// Rows skipped are not opened, a row for another video driver is passed over unopened,
// one that does not open says why; the first that opens is the way.
TEST_F(WayEnvironmentTest, TheFirstRowThatOpensIsTheWayAndThoseBeforeItSayWhyNot) {
  struct Case {
    const char* videoDriver;
    // Skipped rows leave no trace: they are missing from passedOver as well as from the rows
    // opened, as the last case shows, where only "broken" is reported.
    std::vector<std::string> skip;
    const char* chosen;  // null: none
    std::vector<platform::PassedOver> passedOver;
    std::vector<std::string> opened;
  };
  const platform::PassedOver x11{"only-x11", "needs the x11 video driver"};
  const platform::PassedOver broken{"broken", "it does not open here"};
  const Case cases[] = {
      {"x11", {}, "only-x11", {}, {"only-x11"}},
      {"wayland", {}, "failing", {x11, broken}, {"broken", "failing"}},
      {nullptr, {"broken", "failing"}, "shows", {x11}, {"shows"}},
      {"x11", {"only-x11", "failing", "shows", "busy", "renders"}, nullptr, {broken}, {"broken"}},
  };
  const std::vector<const WayRow*> order = platform::WaysInOrder(kRows, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen ? c.chosen : "none");
    // The list outlives a case, and TearDown empties it only after the whole test.
    opened.clear();
    // The fakes ignore their window and format, so a null window and an empty format are enough.
    const platform::Chosen chosen = platform::OpenFirst(order, c.videoDriver, nullptr, {}, c.skip);
    EXPECT_EQ(chosen.way ? chosen.way->Name() : "none", c.chosen ? c.chosen : "none");
    // One side is made a std::string so that the texts are compared, not the addresses of two
    // literals.
    EXPECT_EQ(std::string(chosen.row ? chosen.row->name : "none"), c.chosen ? c.chosen : "none");
    EXPECT_EQ(chosen.passedOver, c.passedOver);
    EXPECT_EQ(opened, c.opened);
  }
}

// Names match whatever their case ("SHOWS"), and an empty acceleration counts as unset. "0" and
// "false" ask for a framebuffer, "1" for a renderer, and "software" for a renderer with that
// driver first. The cases with a driver expected need an SDL built with "opengles2" and
// "software".
TEST_F(WayEnvironmentTest, TheVariablesAskForAWayOrAKindAndARenderDriver) {
  struct Case {
    const char* way;           // ALPHABLEND_WAY
    const char* acceleration;  // SDL_FRAMEBUFFER_ACCELERATION
    const char* renderDriver;  // SDL_RENDER_DRIVER
    const char* named;         // the row asked for, or null
    WayKind first;
    const char* driverFirst;  // the render driver to try first, null for SDL's own choice
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, WayKind::kFramebuffer, "opengles2"},
      {nullptr, "", nullptr, nullptr, WayKind::kFramebuffer, "opengles2"},
      {"SHOWS", nullptr, nullptr, "shows", WayKind::kFramebuffer, nullptr},
      {"renders", nullptr, nullptr, "renders", WayKind::kFramebuffer, nullptr},
      {nullptr, "0", nullptr, nullptr, WayKind::kFramebuffer, nullptr},
      {nullptr, "false", nullptr, nullptr, WayKind::kFramebuffer, nullptr},
      {nullptr, "1", nullptr, nullptr, WayKind::kRenderer, nullptr},
      {nullptr, "software", nullptr, nullptr, WayKind::kRenderer, "software"},
      {nullptr, nullptr, "software", nullptr, WayKind::kRenderer, nullptr},
      {"busy", "1", nullptr, "busy", WayKind::kRenderer, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ALPHABLEND_WAY " << (c.way ? c.way : "unset") << ", acceleration "
                                    << (c.acceleration ? c.acceleration : "unset") << ", render driver "
                                    << (c.renderDriver ? c.renderDriver : "unset"));
    // Needed in each round, because Set skips null values and would otherwise leave the previous
    // case's variables standing.
    Clear();
    Set("ALPHABLEND_WAY", c.way);
    Set("SDL_FRAMEBUFFER_ACCELERATION", c.acceleration);
    Set("SDL_RENDER_DRIVER", c.renderDriver);
    const WayRequest request = platform::RequestedWay(kRows);
    EXPECT_EQ(std::string(request.named ? request.named->name : "none"), c.named ? c.named : "none");
    EXPECT_EQ(request.first, c.first);
    // An acceleration of "0" counts as the user's choice although it leads to the same kind as no
    // request at all; an empty one does not.
    EXPECT_EQ(request.userChose, c.way || (c.acceleration && *c.acceleration) || c.renderDriver);
    SDL_RendererInfo info;
    // The request holds an index into SDL's list of render drivers, negative for none. The list
    // depends on how SDL was built, so names are compared instead, and info is read only when SDL
    // has filled it.
    const bool driver =
        request.renderDriver >= 0 && SDL_GetRenderDriverInfo(request.renderDriver, &info) == 0;
    EXPECT_EQ(std::string(driver ? info.name : "none"), c.driverFirst ? c.driverFirst : "none");
  }
}

TEST_F(WayEnvironmentTest, AWayOfNoRowsNameIsSaidOnceWithTheNamesAndTheHostChooses) {
  Set("ALPHABLEND_WAY", "no-such-way");
  // One capture spans both calls while the expected text holds the message once, so the second
  // call must stay silent and still give the same answer.
  testing::internal::CaptureStderr();
  const WayRequest first = platform::RequestedWay(kRows);
  const WayRequest again = platform::RequestedWay(kRows);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "sdl host: ALPHABLEND_WAY=no-such-way names no way (the ways: only-x11, broken, failing, shows, busy, "
      "renders); the host chooses\n");
  EXPECT_EQ(first.named, nullptr);
  EXPECT_FALSE(first.userChose);
  EXPECT_EQ(again.named, nullptr);
}

TEST_F(WayEnvironmentTest, TheWaysPassedOverAndTheOneChosenAreSaidOnceWhenAsked) {
  testing::internal::CaptureStderr();
  // Runs before the variable is set, to show also that a silent choice does not use up the one
  // time the ways are said.
  platform::ChooseWay(kRows, nullptr, {}, nullptr, {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "not asked";
  Set("ALPHABLEND_VERBOSE", "1");
  testing::internal::CaptureStderr();
  const platform::Chosen chosen = platform::ChooseWay(kRows, nullptr, {}, nullptr, {});
  platform::ChooseWay(kRows, nullptr, {}, nullptr, {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "sdl host: way only-x11 passed over: needs the x11 video driver\n"
            "sdl host: way broken passed over: it does not open here\n"
            "sdl host: way failing shows the frames (failing)\n");
  ASSERT_NE(chosen.row, nullptr);
  EXPECT_STREQ(chosen.row->name, "failing");
}

// Frames of 2 x 1 from a presenter with vertical sync: each flip is shown at once on a
// way that does not say when the display refreshes (after at most a refresh interval).
class PresenterFallbackTest : public WayEnvironmentTest {
 protected:
  // A frame is two 16-bit pixels, hence the pitch of 4 bytes; the first pixel marks the frame in
  // the list of those shown.
  void Present(platform::Presenter& presenter, std::uint16_t first) {
    frame_ = {first, 0};
    presenter.Present(reinterpret_cast<const std::uint8_t*>(frame_.data()), 4);
  }
  // A member, so that the pixels outlive the call to Present: a frame that waits may be shown
  // again later.
  std::vector<std::uint16_t> frame_;
};

// The frame 0x1234 is refused by "failing" and reaches "shows" within the same Present; 0x5678
// then goes straight to "shows", so a way that failed is not asked again. "Not yet" is no failure:
// "busy" stays the way and gets the same frame a second time.
TEST_F(PresenterFallbackTest, AWayThatFailsGivesTheFrameToTheNextAndOneNotYetReadyKeepsIt) {
  Set("ALPHABLEND_WAY", "failing");
  platform::Presenter presenter(true, kRows);
  ASSERT_TRUE(presenter.Open(nullptr, 2, 1));
  EXPECT_EQ(presenter.WayName(), "failing");
  Present(presenter, 0x1234);
  Present(presenter, 0x5678);
  const std::vector<std::pair<std::string, std::uint16_t>> failedThenShown = {
      {"failing", 0x1234}, {"shows", 0x1234}, {"shows", 0x5678}};
  EXPECT_EQ(shown, failedThenShown);
  EXPECT_EQ(presenter.WayName(), "shows");

  shown.clear();
  // The presenter already exists at this point, so the variable has to be read by Open and not by
  // the constructor.
  Set("ALPHABLEND_WAY", "busy");
  ASSERT_TRUE(presenter.Open(nullptr, 2, 1));
  Present(presenter, 0x9ABC);
  presenter.ShowIfDue();
  const std::vector<std::pair<std::string, std::uint16_t>> triedAgain = {{"busy", 0x9ABC}, {"busy", 0x9ABC}};
  EXPECT_EQ(shown, triedAgain);
  EXPECT_EQ(presenter.WayName(), "busy");
  EXPECT_TRUE(presenter.DueAt().has_value()) << "the frame waits";
}

TEST_F(PresenterFallbackTest, WhereNoWayIsLeftItIsSaidAndNothingWaits) {
  Set("ALPHABLEND_WAY", "failing");
  // A table of one row, so that its failure leaves nothing to fall back on.
  constexpr WayRow kOnlyFailing[] = {kRows[kFailing]};
  platform::Presenter presenter(false, kOnlyFailing);
  // Succeeds because "failing" does open; the failure comes only with the first frame.
  ASSERT_TRUE(presenter.Open(nullptr, 2, 1));
  testing::internal::CaptureStderr();
  Present(presenter, 0x1234);
  // Once the last way is gone, this call and the next must do nothing: the message is expected
  // once, and one Show is recorded in all.
  presenter.ShowIfDue();
  presenter.ShowAgain(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "sdl host: no way is left to show frames: nothing is shown\n");
  EXPECT_FALSE(presenter.IsOpen());
  EXPECT_FALSE(presenter.DueAt().has_value());
  EXPECT_EQ(shown.size(), 1u);
}

// A framebuffer over memory of its own, which hands out the memory, or none, and puts it
// or fails to, as told.
class MemoryFramebuffer : public platform::Framebuffer {
 public:
  // With a null screen Acquire hands out no memory, and none says whether that is a wait or a
  // failure. The ScreenBuffer stays the test's own and must outlive this object.
  MemoryFramebuffer(const platform::ScreenBuffer* screen, Shown none, bool posts)
      : memory_{screen, none}, posts_(posts) {}
  void ShowAgain() override {}

 protected:
  Memory Acquire() override { return memory_; }
  bool Post(const platform::PixelRect&) override { return posts_; }

 private:
  Memory memory_;
  bool posts_;
};

// The framebuffer's answer: shown when it had memory and put it; else why not.
TEST(FramebufferShow, TellsAFrameShownFromOneNotYetShownAndOneThatFailed) {
  std::uint32_t pixels[2] = {};
  // Two pixels of 4 bytes make the pitch of 8; the masks are those of 8-bit red, green and blue
  // below an unused top byte.
  const platform::ScreenBuffer xrgb = {
      reinterpret_cast<std::uint8_t*>(pixels), 8, 2, 1, 4, 0xFF0000, 0xFF00, 0xFF};
  // Overlapping masks describe a layout that no copy serves, so Show must answer kFailed and leave
  // the memory untouched, even though memory was handed out and Post would succeed.
  platform::ScreenBuffer noCopy = xrgb;
  noCopy.greenMask = 0xFFFF00;  // over red's field
  struct Case {
    const char* what;
    const platform::ScreenBuffer* memory;
    Shown none;
    bool posts;
    Shown answer;
  };
  const Case cases[] = {
      {"memory put", &xrgb, Shown::kNotYet, true, Shown::kShown},
      {"memory not put", &xrgb, Shown::kNotYet, false, Shown::kFailed},
      {"no memory yet", nullptr, Shown::kNotYet, true, Shown::kNotYet},
      {"no memory to be had", nullptr, Shown::kFailed, true, Shown::kFailed},
      {"memory in a layout without a copy", &noCopy, Shown::kNotYet, true, Shown::kFailed},
  };
  const std::uint16_t frame[2] = {0xFFFF, 0xF800};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Wiped for each case, or pixels copied by an earlier one would pass for this one's.
    pixels[0] = pixels[1] = 0;
    MemoryFramebuffer way(c.memory, c.none, c.posts);
    EXPECT_EQ(way.Show(reinterpret_cast<const std::uint8_t*>(frame), 4, 2, 1), c.answer);
    EXPECT_EQ(way.Name(), "framebuffer");
    // The second pixel, 0xF800, is full red in 5-6-5: its five bits of 31 widen to 0xFF, giving
    // 0xFF0000. It is expected even where Post fails, since the copy comes before the posting.
    EXPECT_EQ(pixels[1], c.memory == &xrgb ? 0xFF0000u : 0u) << "the frame copied into the memory";
  }
}

// SDL's window surface on the offscreen driver, memory of SDL's own: the frame's pixels
// land in it, each as the 5-6-5 value it was.
TEST(WindowSurfaceWay, AFrameLandsInTheSurfacePixelForPixel) {
  // Both hints go before the video subsystem starts, because SDL picks its driver then. The second
  // keeps SDL from putting the window surface on a renderer's texture.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  constexpr int kWidth = 5, kHeight = 3;
  SDL_Window* window = SDL_CreateWindow("ways", 0, 0, kWidth, kHeight, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  const WayRow* row = nullptr;
  for (const WayRow& r : platform::WayTable()) {
    if (std::string(r.name) == "window-surface") row = &r;
  }
  ASSERT_NE(row, nullptr);
  Opening opening = row->open(window, {kWidth, kHeight});
  ASSERT_NE(opening.way, nullptr) << opening.whyNot;
  EXPECT_EQ(opening.way->Name(), "framebuffer");
  std::vector<std::uint16_t> frame(kWidth * kHeight);
  // The first pixels are 0x2084 and 0x38E7. From the eleventh on the sum passes 16 bits and the
  // cast wraps it, but an odd multiplier keeps all 15 values distinct, so a pixel landing in the
  // wrong place is noticed.
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint16_t>(0x1863 * (i + 1) + 0x0821);
  EXPECT_EQ(
      opening.way->Show(reinterpret_cast<const std::uint8_t*>(frame.data()), kWidth * 2, kWidth, kHeight),
      Shown::kShown);
  // SDL returns the window's same surface again as long as the window keeps its size, so this is
  // the memory the way has just written.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Starts at zero because the copy below fills only as many bytes as the surface has per
      // pixel, which may be fewer than four.
      std::uint32_t pixel = 0;
      // Rows are found by the surface's own pitch, which may be larger than the width times the
      // pixel size.
      const auto* at = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch +
                       x * surface->format->BytesPerPixel;
      std::memcpy(&pixel, at, surface->format->BytesPerPixel);
      Uint8 r, g, b;
      SDL_GetRGB(pixel, surface->format, &r, &g, &b);
      // Dropping the low bits undoes the widening to 8 bits. For 0x2084 each field is 4: red comes
      // back as 33 and green as 16, and 33 >> 3 and 16 >> 2 are both 4 again.
      EXPECT_EQ((r >> 3) << 11 | (g >> 2) << 5 | b >> 3, frame[y * kWidth + x]) << "at " << x << ", " << y;
    }
  // Taken down in the reverse order of making: the way goes while its window still exists, and the
  // window before the video subsystem.
  opening.way.reset();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
