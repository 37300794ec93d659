// The X11 window under a private Xvfb server: embedding in a parent window,
// a real click reaching a widget, typing into a focused field, the per-frame
// hook, resizing, repeated opening and closing, frames repainted in part (with
// and without shared memory) and a screenshot.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <cairo.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>

#include "support/process.h"
#include "support/toolkit.h"
#include "support/xvfb.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/runtime/application.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_input.h"
#include "toolkit/window/window.h"

namespace toolkit::window {
namespace {

using namespace std::chrono_literals;
using M = std::string;

using tolvanel::test::on_path;
using tolvanel::test::Xvfb;

// What the application on the window's thread reports back to the test.
struct Inbox {
  // Guards messages: the window's thread pushes while the test thread waits, so both sides take
  // this lock and the condition variable waits on it.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<M> messages;
  // Frame hooks bump this without taking the mutex, and tests poll it, so it is atomic rather than
  // guarded by the lock.
  std::atomic<int> frames{0};
  Size last_size;

  void push(M m) {
    {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(m));
    }
    // Notifies after the lock is released, waking every waiter so each rechecks its own predicate.
    cv.notify_all();
  }
  // Counts occurrences, so a message posted repeatedly can be told apart: after the third "one
  // more" it needs n = 3. Returns false if the count is not reached within 5 s.
  bool wait_for_count(const M& m, int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return std::count(messages.begin(), messages.end(), m) >= n; });
  }
  // True as soon as m is anywhere in messages. Nothing is ever removed, so a message that arrived
  // before the call satisfies it at once.
  bool wait_for(const M& m, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, timeout, [&] { return std::find(messages.begin(), messages.end(), m) != messages.end(); });
  }
};

// The tests' coordinates follow from view(): the button spans x 100..300 and y 100..180. After 20
// px of spacing, the field starts at y = 200, 200 px wide.
struct ClickApp {
  using Message = M;
  std::shared_ptr<Inbox> inbox;
  std::string query;

  std::optional<Task> update(M m) {
    // Keeps the field's text in query by stripping the six-character "input:" prefix, so the
    // rebuilt TextInput shows what was typed.
    if (m.rfind("input:", 0) == 0) query = m.substr(6);
    // Decided before m is moved into the inbox, because m is empty-or-unspecified after the move.
    const bool focus = m == "focus the field";
    inbox->push(std::move(m));
    if (focus) return Task::focus_widget({"search"});
    return std::nullopt;
  }
  Element<M> view() {
    // One look for every ButtonStatus keeps the button's colour fixed, so the screenshot can check
    // it whether or not the button is hovered.
    ButtonLook look{Color::WHITE, Color{0.9f, 0.4f, 0.1f, 1}, {}, {}};
    Column<M> col;
    col.padding(Padding(100, 0, 0, 100)).spacing(20);
    col.push(Button<M>(Space<M>(px(200), px(80))).on_press("clicked").padding(0).look([look](ButtonStatus) { return look; }));
    col.push(TextInput<M>("Search", query).id({"search"}).width(px(200)).on_input([](std::string s) {
      return "input:" + s;
    }));
    return Element<M>(std::move(col));
  }
  Subscription<M> subscription() {
    // Turns window events into messages: a Moved to (0, 0) becomes "refresh", and a Resized
    // becomes "resized WxH" with its logical size truncated to whole numbers.
    return Subscription<M>::on_event([](const toolkit::Event& e, Status) -> std::optional<M> {
      if (auto* m = event_as<window::Moved>(e); m && m->position == Point{0, 0}) return "refresh";
      if (auto* r = event_as<window::Resized>(e))
        return "resized " + std::to_string(int(r->size.width)) + "x" + std::to_string(int(r->size.height));
      return std::nullopt;
    });
  }
};

// One Xvfb server is shared by every test in the suite. Each test gets its own xcb connection and
// a 1200x800 host window at the root's corner, into which the window under test is embedded.
class WindowTest : public ::testing::Test {
 protected:
  // Static, so a subclass can hide it and start the shared server with other arguments.
  static void SetUpTestSuite() { server_ = tolvanel::test::start_xvfb(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // Skips instead of failing when the suite's server could not be started.
    if (const char* why = tolvanel::test::without_xvfb(server_)) GTEST_SKIP() << why;
    conn_ = xcb_connect(server_->display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(conn_));
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    // The host's window: a plain top-level window at the screen's corner.
    parent_ = xcb_generate_id(conn_);
    // The values follow the bits of the mask, and the mask holds only XCB_CW_BACK_PIXEL, so one
    // value is enough.
    uint32_t values[] = {screen_->black_pixel};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, parent_, screen_->root, 0, 0, 1200, 800, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(conn_, parent_);
    // Flushes so the host window exists on the server before the window under test names it as its
    // parent over another connection.
    xcb_flush(conn_);
  }
  void TearDown() override {
    if (conn_) {
      xcb_destroy_window(conn_, parent_);
      xcb_disconnect(conn_);
    }
  }

  // Opens a ClickApp embedded in the host window. Passing a mailbox lets a test post messages into
  // the application from outside the window's thread.
  std::unique_ptr<Window> open(std::shared_ptr<Inbox> inbox, Size size = {1100, 700}, float scale = 1,
                               FrameHook hook = {}, std::shared_ptr<Mailbox<M>> mailbox = nullptr) {
    Settings s;
    s.parent = parent_;
    s.logical_size = size;
    s.scale = scale;
    s.background = Color{0.1f, 0.1f, 0.12f, 1};
    // The factory captures the shared inbox, so the application on the window's thread and the
    // test read the same Inbox.
    return Window::open(s, make_program<ClickApp>([inbox] { return ClickApp{inbox, ""}; }, mailbox), std::move(hook));
  }

  // A window in the host's window.
  Settings in_parent(Size logical, float scale = 1) const {
    Settings s;
    s.parent = parent_;
    s.logical_size = logical;
    s.scale = scale;
    return s;
  }

  xcb_window_t input_focus() {
    xcb_window_t w = 0;
    // Yields 0 when the reply fails. The reply is allocated by xcb and must be freed.
    if (auto* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)) {
      w = r->focus;
      free(r);
    }
    return w;
  }

  int xdotool(const std::string& args) {
    // Prefixing DISPLAY points xdotool at the private server. Output is discarded, and the shell's
    // exit status is returned, 0 on success.
    std::string cmd = "DISPLAY=" + server_->display() + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }

  // The window's pixels as 0xRRGGBB values, read back from the server.
  std::vector<uint32_t> screenshot(uint32_t window, int w, int h) {
    // A full plane mask and ZPixmap format return every pixel packed, one 4-byte word each at this
    // depth.
    auto* img = xcb_get_image_reply(
        conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(w), uint16_t(h), ~0u), nullptr);
    std::vector<uint32_t> px;
    if (!img) return px;
    const uint8_t* data = xcb_get_image_data(img);
    int len = xcb_get_image_data_length(img);
    // Each 4-byte pixel is read as little-endian and its fourth byte dropped. The bytes 1A 66 E6
    // xx become 0xE6661A.
    for (int i = 0; i + 3 < len; i += 4) px.push_back(uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16);
    free(img);
    return px;
  }

  // Frames repainted only where they changed show what a whole repaint shows
  // (CounterApp, after a few messages).
  void expect_partial_frames_to_match_whole_ones();

  // Owned by the suite. It is created in SetUpTestSuite and deleted in TearDownTestSuite, and it
  // is shared by the subclass below.
  static Xvfb* server_;
  xcb_connection_t* conn_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t parent_ = 0;
};
Xvfb* WindowTest::server_ = nullptr;

TEST_F(WindowTest, ClickReachesTheWidgetAndTypingReachesTheFocusedField) {
  if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  auto inbox = std::make_shared<Inbox>();
  auto win = open(inbox);
  ASSERT_NE(win, nullptr);
  ASSERT_NE(win->id(), 0u);
  // Gives the window time to map before synthetic input arrives. A click before that would hit the
  // host window.
  std::this_thread::sleep_for(100ms);
  // (200, 140) lies inside the button, which spans x 100..300 and y 100..180.
  ASSERT_EQ(xdotool("mousemove 200 140 click 1"), 0);
  EXPECT_TRUE(inbox->wait_for("clicked"));

  // A press in the field focuses it and takes the keyboard into the embedded window.
  ASSERT_EQ(xdotool("mousemove 150 215 click 1"), 0);
  // Lets the focus change settle so the typed keys go to the embedded window.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(xdotool("type ok"), 0);
  EXPECT_TRUE(inbox->wait_for("input:ok"));
  win->close();
}

TEST_F(WindowTest, ATaskFocusingAFieldTakesTheKeyboardFromTheHostAtOnce) {
  if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  auto inbox = std::make_shared<Inbox>();
  auto mailbox = std::make_shared<Mailbox<M>>();
  auto win = open(inbox, {1100, 700}, 1, {}, mailbox);
  ASSERT_NE(win, nullptr);
  // Before the task, the keyboard is still with the host, and the window does not ask for it.
  EXPECT_NE(input_focus(), win->id());
  EXPECT_FALSE(win->wants_keyboard());
  mailbox->post("focus the field");  // no click: the application focuses the field itself
  // Polls for up to 500 × 10 ms = 5 s while the window's thread handles the message and its focus
  // task.
  for (int i = 0; i < 500 && input_focus() != win->id(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(input_focus(), win->id());
  ASSERT_EQ(xdotool("type ok"), 0);
  EXPECT_TRUE(inbox->wait_for("input:ok"));
  EXPECT_TRUE(win->wants_keyboard());

  // Keys a host passes on reach the field as well; Escape leaves it.
  keyboard::KeyPressed bang;
  bang.key.character = "!";
  bang.text = "!";
  // Delivered through the window's own API instead of the X server, as a host forwarding keys
  // would do.
  win->send_event(keyboard::Event{bang});
  EXPECT_TRUE(inbox->wait_for("input:ok!"));
  keyboard::KeyPressed escape;
  escape.key.named = keyboard::Named::Escape;
  win->send_event(keyboard::Event{escape});
  // The window gives the keyboard back asynchronously, so this polls up to 5 s.
  for (int i = 0; i < 500 && win->wants_keyboard(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(win->wants_keyboard());
  win->close();
}

// A view that shows a notice until its deadline, which only the clock ends.
struct NoticeApp {
  using Message = M;
  std::shared_ptr<Inbox> inbox;
  std::optional<Instant> deadline;

  // Any message sets a deadline 300 ms ahead and asks for a redraw at exactly that instant. That
  // redraw is what later builds the "after" view.
  std::optional<Task> update(M) {
    deadline = std::chrono::steady_clock::now() + 300ms;
    return Task::redraw_at(*deadline);
  }
  Element<M> view() {
    // Judged at build time, so a view rebuilt once the deadline has passed reports "built after
    // it".
    const bool showing = deadline && std::chrono::steady_clock::now() < *deadline;
    inbox->push(!deadline ? "built before it" : showing ? "built with the notice" : "built after it");
    ContainerLook look;
    // Blue before any message, red while the notice shows, green after it. The test looks for
    // 0x00FF00.
    look.background = !deadline ? Color{0, 0, 1, 1} : showing ? Color{1, 0, 0, 1} : Color{0, 1, 0, 1};
    return Element<M>(Container<M>(Space<M>(px(10), px(10))).width(Length::fill()).height(Length::fill()).look(look));
  }
};

TEST_F(WindowTest, ATimedRedrawRebuildsTheViewAtItsInstantWithNothingElseHappening) {
  auto inbox = std::make_shared<Inbox>();
  auto mailbox = std::make_shared<Mailbox<M>>();
  auto win = Window::open(in_parent({200, 100}), make_program<NoticeApp>([inbox] { return NoticeApp{inbox, {}}; }, mailbox));
  ASSERT_NE(win, nullptr);
  // The text is ignored; only the arrival of a message matters.
  mailbox->post("all slots in use");
  ASSERT_TRUE(inbox->wait_for("built with the notice"));
  ASSERT_TRUE(inbox->wait_for("built after it"));  // no frame hook, no events: the clock alone
  std::vector<uint32_t> px;
  for (int i = 0; i < 500; ++i) {
    px = screenshot(win->id(), 200, 100);
    // Checks the centre pixel, (100, 50), at index 50 × 200 + 100 = 10100.
    if (px.size() == 200u * 100u && px[50 * 200 + 100] == 0x00FF00) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(px.size(), 200u * 100u);
  EXPECT_EQ(px[50 * 200 + 100], 0x00FF00u);
  win->close();
}

// A view of which one small part changes with every message.
struct CounterApp {
  using Message = M;
  std::shared_ptr<Inbox> inbox;
  int count = 0;
  // Each message adds one, so after n posted messages the view shows n.
  void update(M m) {
    ++count;
    inbox->push(std::move(m));
  }
  Element<M> view() const {
    Column<M> col;
    col.padding(12).spacing(8);
    ContainerLook card;
    card.background = Gradient::vertical(Color::from_hex(0x262A30), Color::from_hex(0x1B1E22));
    card.border = {Color::from_hex(0x0A0B0C), 1, Radius(6)};
    card.shadow = {Color{0, 0, 0, 0.5f}, {0, 2}, 3};
    col.push(Container<M>(Text<M>("Count " + std::to_string(count)).size(13)).padding(8).look(card));
    Row<M> lamps;
    lamps.spacing(4);
    for (int i = 0; i < 10; ++i) {
      ContainerLook lamp;
      // The first count % 10 lamps are lit. With count = 3, lamps 0, 1 and 2 are orange and the
      // rest dark.
      lamp.background = i < count % 10 ? Color::from_hex(0xFF8A3D) : Color::from_hex(0x24282D);
      lamp.border = {Color::TRANSPARENT, 0, Radius(3)};
      lamps.push(Container<M>(Space<M>(px(14), px(14))).look(lamp));
    }
    col.push(std::move(lamps));
    return Element<M>(std::move(col));
  }
};

TEST_F(WindowTest, FramesRepaintedOnlyWhereTheyChangedShowWhatAWholeRepaintShows) {
  expect_partial_frames_to_match_whole_ones();
}

// A server without the MIT-SHM extension (a remote display, say): the window
// sends its pixels in PutImage requests.
class WindowWithoutSharedMemoryTest : public WindowTest {
 protected:
  // Hides the base suite's setup so this suite's server runs with the extension turned off. The
  // test below checks that it is absent.
  static void SetUpTestSuite() { server_ = tolvanel::test::start_xvfb({"-extension", "MIT-SHM"}); }
};

TEST_F(WindowWithoutSharedMemoryTest, FramesRepaintedOnlyWhereTheyChangedShowWhatAWholeRepaintShows) {
  const char name[] = "MIT-SHM";
  // sizeof counts the terminating NUL, so the length passed is 7.
  auto* ext = xcb_query_extension_reply(conn_, xcb_query_extension(conn_, sizeof name - 1, name), nullptr);
  ASSERT_NE(ext, nullptr);
  EXPECT_FALSE(ext->present);
  free(ext);
  expect_partial_frames_to_match_whole_ones();
}

void WindowTest::expect_partial_frames_to_match_whole_ones() {
  auto inbox = std::make_shared<Inbox>();
  auto mailbox = std::make_shared<Mailbox<M>>();
  // A logical 300x120 at scale 1.25 gives 375x150 device pixels, which are the w and h below.
  Settings s = in_parent({300, 120}, 1.25f);
  s.background = Color::from_hex(0x121417);
  auto win = Window::open(s, make_program<CounterApp>([inbox] { return CounterApp{inbox}; }, mailbox));
  ASSERT_NE(win, nullptr);
  const int w = 375, h = 150;
  // What the view with `count` looks like painted whole, away from the window.
  auto expected = [&](int count) {
    // Aggregate initialisation sets count, so the reference frame shows the same state the window
    // should reach.
    CounterApp app{inbox, count};
    Runtime<CounterApp> rt(std::move(app), testing::fonts(), {300, 120});
    render::DisplayList list;
    rt.draw(list, {});
    render::CairoBackend backend(testing::fonts());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    // Painted whole at the same scale and background as the window, so any pixel that partial
    // repaints missed or smeared shows as a difference.
    backend.render(list, cr, 1.25f, s.background);
    cairo_destroy(cr);
    auto px = testing::image_pixels(surface);
    cairo_surface_destroy(surface);
    return px;
  };
  for (int count = 0; count < 4; ++count) {
    if (count > 0) {
      mailbox->post("one more");
      // Waits for the count-th copy, not the first, because each round posts the same text.
      ASSERT_TRUE(inbox->wait_for_count("one more", count));
    }
    const auto want = expected(count);
    std::vector<uint32_t> got;
    // got starts empty, so at least one screenshot is taken. Polling stops on an exact match or
    // after about 5 s.
    for (int i = 0; i < 500 && got != want; ++i) {
      std::this_thread::sleep_for(10ms);
      got = screenshot(win->id(), w, h);
    }
    int wrong = 0;
    // Compares only the common prefix, so a short screenshot cannot overrun. The size is checked
    // separately.
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) wrong += got[i] != want[i];
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(wrong, 0) << "after " << count << " messages";
  }
  win->close();
}

TEST_F(WindowTest, FrameHookRunsOnTheWindowThreadAndResizeScalesThePixels) {
  auto inbox = std::make_shared<Inbox>();
  std::atomic<bool> inject{false};
  auto win = open(inbox, {1100, 700}, 1, [&](FrameContext& ctx) {
    inbox->frames++;
    // exchange(false) makes the injection happen in exactly one frame. The injected Moved at (0,
    // 0) becomes "refresh" through the subscription.
    if (inject.exchange(false)) ctx.inject(window::Event{window::Moved{{0, 0}}});
  });
  ASSERT_NE(win, nullptr);
  inject = true;
  EXPECT_TRUE(inbox->wait_for("refresh"));
  EXPECT_GT(inbox->frames.load(), 0);

  // 550x350 logical at scale 2 is still 1100x700 device pixels, so the X window's geometry is
  // unchanged while the logical size halves.
  win->resize({550, 350}, 2.0f);
  EXPECT_TRUE(inbox->wait_for("resized 550x350"));
  auto* g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, win->id()), nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 1100);
  EXPECT_EQ(g->height, 700);
  free(g);
  // The scale is applied on the window's thread, so this polls up to 1 s before reading it.
  for (int i = 0; i < 100 && win->scale() != 2.0f; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(win->logical_size(), (Size{550, 350}));
  EXPECT_EQ(win->scale(), 2.0f);
  win->close();
  win->close();  // a second close does nothing
}

TEST_F(WindowTest, OpensAndClosesFiftyTimesWithoutLeakingThreadsOrFiles) {
  using tolvanel::test::ProcessCounts;
  auto inbox = std::make_shared<Inbox>();
  // One round first, so the process-wide font set exists before counting.
  open(inbox)->close();
  const ProcessCounts before = ProcessCounts::settled();
  for (int i = 0; i < 50; ++i) {
    auto win = open(inbox);
    ASSERT_NE(win, nullptr) << "round " << i;
    // Rounds 0, 10, 20, 30 and 40 open a second window alongside the first.
    if (i % 10 == 0) {
      auto second = open(inbox);  // several windows at once
      ASSERT_NE(second, nullptr);
      second->close();
    }
    win->close();
  }
  const ProcessCounts after = ProcessCounts::settled();
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.files, before.files);
}

TEST_F(WindowTest, ScreenshotShowsTheDrawnView) {
  auto inbox = std::make_shared<Inbox>();
  auto win = open(inbox, {1100, 700}, 1, [&](FrameContext&) { inbox->frames++; });
  ASSERT_NE(win, nullptr);
  int start = inbox->frames.load();
  while (inbox->frames.load() < start + 5) std::this_thread::sleep_for(10ms);
  auto px = screenshot(win->id(), 1100, 700);
  ASSERT_EQ(px.size(), 1100u * 700u);
  auto near = [&](int x, int y, uint32_t rgb) {
    uint32_t p = px[size_t(y) * 1100 + size_t(x)];
    for (int shift : {0, 8, 16})
      if (std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  // 0.9, 0.4 and 0.1 of 255 round to E6, 66 and 1A. (200, 140) is inside the button.
  EXPECT_TRUE(near(200, 140, 0xE6661A));  // the button's colour (0.9, 0.4, 0.1)
  // (600, 500) is below and to the right of every widget. 0.1 and 0.12 of 255 round to 1A and 1F.
  EXPECT_TRUE(near(600, 500, 0x1A1A1F));  // the window's background (0.1, 0.1, 0.12)
  int text_pixels = 0;  // the field's placeholder text is there too
  // The band y 203..227, x 102..199 lies inside the field, which starts at y = 200 and x = 100.
  for (int y = 203; y < 228; ++y)
    for (int x = 102; x < 200; ++x) text_pixels += !near(x, y, 0x1A1A1F);
  EXPECT_GT(text_pixels, 30);
  win->close();
}

TEST_F(WindowTest, AnApplicationErrorStopsTheWindowNotTheProcess) {
  struct Throwing {
    using Message = M;
    void update(M) { throw std::runtime_error("boom"); }
    Element<M> view() { return Element<M>(Space<M>(px(10), px(10))); }
  };
  auto mailbox = std::make_shared<Mailbox<M>>();
  Settings s;
  s.parent = parent_;
  auto win = Window::open(s, make_program<Throwing>([] { return Throwing{}; }, mailbox));
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(win->is_open());
  mailbox->post("anything");
  // The exception ends the window's loop asynchronously, so this polls up to 2 s.
  for (int i = 0; i < 200 && win->is_open(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(win->is_open());
  // Closing a window that has already stopped must still return normally.
  win->close();
}

TEST_F(WindowTest, OpenFailsCleanlyForAParentThatDoesNotExist) {
  Settings s;
  // Names a window id that the test never created on the server.
  s.parent = 0x7FFFFFF;
  EXPECT_EQ(Window::open(s, make_program<ClickApp>([] { return ClickApp{std::make_shared<Inbox>(), ""}; })), nullptr);
}

TEST(WindowWithoutDisplay, OpenFailsCleanlyWhenNoServerAnswers) {
  const char* old = std::getenv("DISPLAY");
  std::string saved = old ? old : "";
  // Points DISPLAY at a display the test expects no server to answer. The old value is saved to
  // restore afterwards.
  setenv("DISPLAY", ":65000", 1);
  Settings s;
  auto win = Window::open(s, make_program<ClickApp>([] { return ClickApp{std::make_shared<Inbox>(), ""}; }));
  EXPECT_EQ(win, nullptr);
  // Restores the environment as it was, unsetting DISPLAY if it had no value before.
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

}  // namespace
}  // namespace toolkit::window
