// The built Tolvanel.clap's editor through a CLAP host's gui calls: the
// window embedded in a parent window of the test's own under Xvfb, its sizes
// at each zoom, its pixels, many openings and closings while audio runs, two
// instances at once, a gesture from the window thread arriving as output
// events, and a machine without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "editor/clap_gui.h"
#include "editor/window_fixture.h"
#include "framework/clap/state_stream.h"
#include "support/clap_gestures.h"
#include "support/plugin_log.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

using tolvanel::test::eventually;
using tolvanel::test::gestures;
using tolvanel::test::host_id;
using tolvanel::test::HostDisplay;
using tolvanel::test::kFxTab;
using tolvanel::test::kKeyC4;
using tolvanel::test::kPageProbe;
using tolvanel::test::kZoomList;
using tolvanel::test::kZoomMenu125;

// Plug-in id passed to Plugin::create; the tests below create every instance through this one id,
// whether here or inside the fixture's make().
constexpr const char* kPluginId = "com.quillmere.tolvanel";
// Environment variable read while the editor opens: a value such as "gain=0.25" makes the window
// thread perform one gesture on that parameter. Each test sets it just before open_in and unsets
// it right after.
constexpr const char* kGestureVariable = "TOLVANEL_EDITOR_TEST_GESTURE";

std::shared_ptr<Library> open_library() { return open_tolvanel("clap-editor-test"); }

// A state document with only the persisted zoom, framed as the CLAP state is.
std::vector<std::uint8_t> zoom_state(std::string_view zoom) {
  // Builds e.g. {"params":{},"fields":{"ui-zoom":"1.25"}} for zoom "1.25". No parameter values are
  // included, so loading this state should change only the stored zoom.
  const std::string document = std::string(R"({"params":{},"fields":{"ui-zoom":")") + std::string(zoom) + "\"}}";
  // framed_state wraps the JSON in the same framing the plug-in's own saved state carries, so
  // load_state accepts it.
  return framework::clap::framed_state(document);
}

struct Size {
  std::uint32_t width = 0, height = 0;
  // The defaulted equality lets EXPECT_EQ compare whole sizes and print both sides on failure.
  bool operator==(const Size&) const = default;
};
Size size_of(Plugin& plugin) {
  Size s;
  // If get_size fails, the EXPECT reports it and the size stays {0, 0}, so the caller's size
  // comparison fails too.
  EXPECT_TRUE(gui_of(plugin).get_size(plugin.clap(), &s.width, &s.height));
  return s;
}

// Covers the gui extension's answers without any window: only embedded X11 is offered, the editor
// cannot be resized freely, and only whole zoom sizes are accepted.
TEST(ClapEditorExtension, AnEmbeddedX11EditorOfTheZoomSizes) {
  auto library = open_library();
  Host host;
  auto plugin = Plugin::create(library, host, kPluginId);
  ASSERT_NE(plugin, nullptr);
  const clap_plugin_gui_t& gui = gui_of(*plugin);
  const clap_plugin_t* p = plugin->clap();
  EXPECT_TRUE(gui.is_api_supported(p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui.is_api_supported(p, CLAP_WINDOW_API_X11, true));
  EXPECT_FALSE(gui.is_api_supported(p, CLAP_WINDOW_API_WAYLAND, false));
  EXPECT_FALSE(gui.is_api_supported(p, nullptr, false));
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui.get_preferred_api(p, &api, &floating));
  EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
  EXPECT_FALSE(floating);
  // A floating window is refused even though X11 itself is supported.
  EXPECT_FALSE(gui.create(p, CLAP_WINDOW_API_X11, true));
  ASSERT_TRUE(gui.create(p, CLAP_WINDOW_API_X11, false));
  EXPECT_FALSE(gui.can_resize(p));
  clap_gui_resize_hints_t hints{};
  ASSERT_TRUE(gui.get_resize_hints(p, &hints));
  EXPECT_FALSE(hints.can_resize_horizontally || hints.can_resize_vertically);
  // Returns false because the editor only embeds, so there is no transient window to set.
  EXPECT_FALSE(gui.set_transient(p, nullptr));
  gui.suggest_title(p, "Tolvanel");

  // At zoom 1.0 the editor is 1100 x 700; zoom 1.25 gives 1375 x 875.
  EXPECT_EQ(size_of(*plugin), (Size{1100, 700}));
  EXPECT_TRUE(gui.set_size(p, 1375, 875));
  EXPECT_EQ(size_of(*plugin), (Size{1375, 875}));
  // 1200 x 800 matches no zoom, so set_size rejects it. adjust_size then moves 1200 x 800 to 1100
  // x 700.
  EXPECT_FALSE(gui.set_size(p, 1200, 800));
  std::uint32_t w = 1200, h = 800;
  ASSERT_TRUE(gui.adjust_size(p, &w, &h));
  EXPECT_EQ((Size{w, h}), (Size{1100, 700}));
  // Goes back to zoom 1.0 so the scale check below starts from 1100 x 700.
  EXPECT_TRUE(gui.set_size(p, 1100, 700));
  EXPECT_TRUE(gui.set_scale(p, 2.0));  // a HiDPI host
  // Scale 2.0 doubles the zoom size: 1100 x 700 becomes 2200 x 1400.
  EXPECT_EQ(size_of(*plugin), (Size{2200, 1400}));
  // A zero scale is refused.
  EXPECT_FALSE(gui.set_scale(p, 0.0));
  gui.destroy(p);
}

class ClapEditor : public TolvanelEditorTest {
 protected:
  // Passes the same name that open_library hands to open_tolvanel.
  ClapEditor() : TolvanelEditorTest("clap-editor-test") {}
};

TEST_F(ClapEditor, TheWindowHasItsZoomSizeAndTheBackgroundColour) {
  auto plugin = make();
  ASSERT_TRUE(open_in(*plugin, parent));
  // child_geometry is given the expected size, presumably to wait for it. The width and height are
  // still checked explicitly below.
  HostDisplay::Geometry g = child_geometry(parent, 1100, 700);
  EXPECT_EQ(g.width, 1100);
  EXPECT_EQ(g.height, 700);
  EXPECT_TRUE(shows_editor(parent, 1100, 700));

  const clap_plugin_gui_t& gui = gui_of(*plugin);
  EXPECT_TRUE(gui.show(plugin->clap()));
  // Resizing to the 1.25 size must move the real child window and change what get_size reports.
  ASSERT_TRUE(gui.set_size(plugin->clap(), 1375, 875));
  g = child_geometry(parent, 1375, 875);
  EXPECT_EQ(g.width, 1375);
  EXPECT_EQ(g.height, 875);
  EXPECT_EQ(size_of(*plugin), (Size{1375, 875}));
  EXPECT_TRUE(shows_editor(parent, 1375, 875));
  EXPECT_TRUE(gui.hide(plugin->clap()));

  gui.destroy(plugin->clap());
  // After destroy, the editor's child window is gone from the parent.
  EXPECT_TRUE(display->children(parent).empty());
  // The host recorded no calls that broke its rules during the whole open, resize, hide and
  // destroy sequence.
  EXPECT_TRUE(host.calls().violations.empty());
}

TEST_F(ClapEditor, AZoomLoadedFromAStateAfterCreationReachesTheWindow) {
  auto plugin = make();
  // The state is loaded before create, so the zoom must be applied when the window is built rather
  // than when the state arrives.
  ASSERT_TRUE(plugin->load_state(zoom_state("1.25")));
  ASSERT_TRUE(gui_of(*plugin).create(plugin->clap(), CLAP_WINDOW_API_X11, false));
  EXPECT_EQ(size_of(*plugin), (Size{1375, 875}));
  ASSERT_TRUE(open_in(*plugin, parent));
  const HostDisplay::Geometry g = child_geometry(parent, 1375, 875);
  EXPECT_EQ(g.width, 1375);
  EXPECT_EQ(g.height, 875);
  gui_of(*plugin).destroy(plugin->clap());

  // A zoom the editor cannot show leaves the last one.
  ASSERT_TRUE(plugin->load_state(zoom_state("0.9")));
  // "0.9" is accepted, but "100" is not a zoom the editor shows. Size 990 x 630 (0.9 x 1100 by 0.9
  // x 700) proves the earlier zoom was kept.
  ASSERT_TRUE(plugin->load_state(zoom_state("100")));
  ASSERT_TRUE(gui_of(*plugin).create(plugin->clap(), CLAP_WINDOW_API_X11, false));
  EXPECT_EQ(size_of(*plugin), (Size{990, 630}));
  gui_of(*plugin).destroy(plugin->clap());
}

TEST_F(ClapEditor, OpensAndClosesFiftyTimesWhileAudioRunsAndLeaksNothing) {
  auto plugin = make();
  // Activation at 48 kHz with block sizes from 1 to 256 frames. The third callback below renders a
  // 256-frame block while the windows open and close.
  ASSERT_TRUE(plugin->activate(48000, 1, 256));
  ASSERT_TRUE(plugin->start_processing());
  expect_openings_leak_nothing([&] { return open_in(*plugin, parent); },
                               [&] { gui_of(*plugin).destroy(plugin->clap()); }, [&] { plugin->process(256); });
  plugin->stop_processing();
}

TEST_F(ClapEditor, TwoInstancesShowTheirWindowsAtOnce) {
  auto first = make();
  auto second = make();
  // Second parent window at x 1400, 1150 x 750, large enough for an 1100 x 700 editor.
  const xcb_window_t other = display->make_parent(1400, 0, 1150, 750);
  // Only the first instance gets zoom 0.75 (825 x 525), so each window's size shows which instance
  // it belongs to.
  ASSERT_TRUE(first->load_state(zoom_state("0.75")));
  ASSERT_TRUE(open_in(*first, parent));
  ASSERT_TRUE(open_in(*second, other));
  EXPECT_EQ(child_geometry(parent, 825, 525).width, 825);
  EXPECT_EQ(child_geometry(other, 1100, 700).width, 1100);
  EXPECT_TRUE(shows_editor(parent, 825, 525));
  EXPECT_TRUE(shows_editor(other, 1100, 700));
  gui_of(*first).destroy(first->clap());
  // Closing the first editor must leave the second one drawn.
  EXPECT_TRUE(shows_editor(other, 1100, 700));
  gui_of(*second).destroy(second->clap());
}

TEST_F(ClapEditor, AGestureFromTheWindowThreadReachesTheHostInFlushAndInProcess) {
  const clap_id gain = host_id("gain");
  auto plugin = make();
  const clap_plugin_gui_t& gui = gui_of(*plugin);

  // Not processing: the plug-in asks for a flush and hands the gesture out there.
  setenv(kGestureVariable, "gain=0.25", 1);
  ASSERT_TRUE(open_in(*plugin, parent));
  // Unset right after opening so later openings do not repeat the gesture.
  unsetenv(kGestureVariable);
  // Outside processing, the plug-in must call the host's request_flush before the events can be
  // fetched.
  ASSERT_TRUE(eventually([&] { return host.calls().param_flush_requests > 0; }));
  EventList in, out;
  // The three gestures come in three requests; flush until the gesture has ended.
  std::vector<std::string> seen;
  // The begin, value and end gestures can arrive across several flushes, so the results are
  // accumulated until three have been seen.
  ASSERT_TRUE(eventually([&] {
    out.clear();
    plugin->flush_params(in, out);
    for (std::string& g : gestures(out)) seen.push_back(std::move(g));
    return seen.size() >= 3;
  }));
  const std::string id = std::to_string(gain);
  // The value is printed with six decimals, e.g. "value <id> 0.250000".
  EXPECT_EQ(seen, (std::vector<std::string>{"begin " + id, "value " + id + " 0.250000", "end " + id}));
  // The parameter took the value at once.
  EXPECT_NEAR(plugin->param_value(gain).value_or(-1.0), 0.25, 1e-6);
  gui.destroy(plugin->clap());

  // Processing: the next blocks carry it.
  ASSERT_TRUE(plugin->activate(48000, 1, 256));
  ASSERT_TRUE(plugin->start_processing());
  // A different value, 0.75, so this check cannot pass on the earlier 0.25.
  setenv(kGestureVariable, "gain=0.75", 1);
  ASSERT_TRUE(open_in(*plugin, parent));
  unsetenv(kGestureVariable);
  seen.clear();
  ASSERT_TRUE(eventually([&] {
    out.clear();
    // While processing, the gestures must come out in process's output events rather than through
    // a flush.
    plugin->process(256, in, out);
    for (std::string& g : gestures(out)) seen.push_back(std::move(g));
    return seen.size() >= 3;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"begin " + id, "value " + id + " 0.750000", "end " + id}));
  EXPECT_NEAR(plugin->param_value(gain).value_or(-1.0), 0.75, 1e-6);
  gui.destroy(plugin->clap());
  EXPECT_TRUE(host.calls().violations.empty());
}

// The loudest sample of the last block, both channels.
float block_peak(Plugin& plugin) {
  // Output port 0, both channels. The peak is the largest absolute sample, so a negative swing
  // counts as well.
  float peak = 0.0f;
  for (std::uint32_t c = 0; c < 2; ++c) {
    for (const float s : plugin.output(0, c)) peak = std::max(peak, std::abs(s));
  }
  return peak;
}

// Renders blocks, about twenty times faster than real time so the window's
// thread keeps up, until `done` holds for a block's peak (false after 10 s).
bool render_until(Plugin& plugin, const std::function<bool(float)>& done) {
  using namespace std::chrono;
  // Each pass renders 4 x 512 = 2048 samples, about 42.7 ms of audio at 48 kHz, then sleeps 2 ms.
  const auto deadline = steady_clock::now() + 10s;
  while (steady_clock::now() < deadline) {
    for (int i = 0; i < 4; ++i) {
      // A processing error ends the wait at once as a failure.
      if (plugin.process(512) == CLAP_PROCESS_ERROR) return false;
      // done is checked after every block, so the wait can end in the middle of a pass.
      if (done(block_peak(plugin))) return true;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return false;
}

class ClapEditorClicks : public ClapEditor {
 protected:
  void SetUp() override {
    ClapEditor::SetUp();
    // The base SetUp skips when no X server is available. In that case nothing is created, and
    // plugin stays null for TearDown.
    if (IsSkipped()) return;
    if (!tolvanel::test::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    plugin = make();
    // The maximum block of 512 frames matches the blocks render_until processes.
    ASSERT_TRUE(plugin->activate(48000, 1, 512));
    ASSERT_TRUE(plugin->start_processing());
    ASSERT_TRUE(open_in(*plugin, parent));
    // Waits until the editor is drawn, because clicks on a window that has not painted yet would
    // be lost.
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
  }
  void TearDown() override {
    // Releases the pointer button first so that a button left down by a failed test does not carry
    // into the next test.
    release_button();
    if (plugin != nullptr) {
      // The editor is destroyed before processing stops.
      gui_of(*plugin).destroy(plugin->clap());
      plugin->stop_processing();
    }
  }
  // Opens the zoom list and picks 125 %.
  void choose_zoom_125() {
    // The menu entry's pixel is sampled first. A change there is the sign that the list opened
    // before the entry is clicked.
    const std::uint32_t before = pixel(parent, kZoomMenu125);
    ASSERT_EQ(click(kZoomList), 0);
    ASSERT_TRUE(eventually([&] { return pixel(parent, kZoomMenu125) != before; })) << "the menu did not open";
    ASSERT_EQ(click(kZoomMenu125), 0);
  }
  std::string saved_state() {
    const auto bytes = plugin->save_state();
    // Returns an empty string when saving fails, so the searches for "ui-zoom" then fail or pass
    // without dereferencing.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  std::unique_ptr<Plugin> plugin;
};

TEST_F(ClapEditorClicks, AClickOnTheEffectsTabShowsTheEffectsPage) {
  // Before the click, the probe point shows something other than plain background. On the effects
  // page it shows the window background.
  EXPECT_FALSE(tolvanel::test::near_rgb(pixel(parent, kPageProbe), tolvanel::test::kWindowBackground));
  ASSERT_EQ(click(kFxTab), 0);
  EXPECT_TRUE(eventually(
      [&] { return tolvanel::test::near_rgb(pixel(parent, kPageProbe), tolvanel::test::kWindowBackground); }));
}

TEST_F(ClapEditorClicks, AnOnScreenKeySoundsWhileHeldAndStopsWhenReleased) {
  float peak = 0.0f;
  ASSERT_EQ(press_at(kKeyC4), 0);
  // peak keeps the loudest block heard so far. The key counts as sounding once a block's peak
  // exceeds 0.01.
  ASSERT_TRUE(render_until(*plugin, [&](float p) { return (peak = std::max(peak, p)) > 0.01f; }))
      << "the key did not sound";
  ASSERT_EQ(release_button(), 0);
  // Stopped means a block's peak falls below a thousandth of the loudest one, i.e. 60 dB down.
  EXPECT_TRUE(render_until(*plugin, [&](float p) { return p < peak * 1e-3f; })) << "the note did not stop";
}

TEST_F(ClapEditorClicks, ClosingTheWindowWithAKeyHeldLeavesNoNoteSounding) {
  float peak = 0.0f;
  ASSERT_EQ(press_at(kKeyC4), 0);
  ASSERT_TRUE(render_until(*plugin, [&](float p) { return (peak = std::max(peak, p)) > 0.01f; }));
  // The window closes while the button is still pressed, so the plug-in itself must end the note.
  gui_of(*plugin).destroy(plugin->clap());  // the button is still down
  EXPECT_TRUE(display->children(parent).empty());
  EXPECT_TRUE(render_until(*plugin, [&](float p) { return p < peak * 1e-3f; })) << "the note kept sounding";
}

TEST_F(ClapEditorClicks, TheZoomListResizesTheHostWindowAndTheStateKeepsTheZoom) {
  // Acts like a host that grants the request: it resizes the parent X window to the asked size and
  // flushes it to the server.
  host.set_resize_answer([this](std::uint32_t w, std::uint32_t h) {
    const std::uint32_t size[] = {w, h};
    xcb_configure_window(display->connection(), parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(display->connection());
    return true;
  });
  choose_zoom_125();
  const HostDisplay::Geometry g = child_geometry(parent, 1375, 875);
  EXPECT_EQ(g.width, 1375);
  EXPECT_EQ(g.height, 875);
  // Exactly one resize request is expected for one zoom change.
  ASSERT_EQ(host.calls().gui_resize_requests.size(), 1u);
  EXPECT_EQ(host.calls().gui_resize_requests[0].width, 1375u);
  EXPECT_EQ(host.calls().gui_resize_requests[0].height, 875u);
  EXPECT_EQ(display->geometry(parent).width, 1375);
  EXPECT_EQ(size_of(*plugin), (Size{1375, 875}));
  // The saved state must carry the new zoom.
  EXPECT_NE(saved_state().find(R"("ui-zoom":"1.25")"), std::string::npos) << saved_state();
  EXPECT_TRUE(shows_editor(parent, 1375, 875));
}

TEST_F(ClapEditorClicks, AHostThatRefusesTheSizeKeepsTheEditorAtItsOwn) {
  host.set_resize_answer([](std::uint32_t, std::uint32_t) { return false; });
  choose_zoom_125();
  // The refusal can only be checked once the request has arrived.
  ASSERT_TRUE(eventually([&] { return host.calls().gui_resize_requests.size() == 1; }));
  const HostDisplay::Geometry g = child_geometry(parent, 1100, 700);
  EXPECT_EQ(g.width, 1100);
  EXPECT_EQ(g.height, 700);
  EXPECT_EQ(size_of(*plugin), (Size{1100, 700}));
  // A refused size must not be stored in the state either.
  EXPECT_EQ(saved_state().find(R"("ui-zoom":"1.25")"), std::string::npos) << saved_state();
  // Still usable: the page tabs answer.
  ASSERT_EQ(click(kFxTab), 0);
  EXPECT_TRUE(eventually(
      [&] { return tolvanel::test::near_rgb(pixel(parent, kPageProbe), tolvanel::test::kWindowBackground); }));
}

// Under the thread sanitizer: the window thread plays keys and drags a knob
// while another thread renders and takes the gestures from its output events.
TEST_F(ClapEditorClicks, KeysAndAKnobPlayedWhileTheAudioThreadRenders) {
  const std::string gain = std::to_string(host_id("gain"));
  std::atomic<bool> stop{false};
  std::atomic<float> peak{0.0f};
  std::mutex mutex;
  std::vector<std::string> seen;
  // The audio thread renders continuously until stop is set, while the main thread drives the
  // window through xdotool.
  std::thread audio([&] {
    EventList in, out;
    while (!stop.load()) {
      out.clear();
      ASSERT_NE(plugin->process(512, in, out), CLAP_PROCESS_ERROR);
      peak.store(std::max(peak.load(), block_peak(*plugin)));
      // The lock guards seen, which count() reads from the main thread.
      std::lock_guard lock(mutex);
      for (std::string& g : gestures(out)) seen.push_back(std::move(g));
    }
  });
  // The Gain knob of the organ page's Output card, dragged 40 px up.
  const std::string knob_drag = "mousemove 722 558 mousedown 1 mousemove 722 540 mousemove 722 518 mouseup 1";
  // Three rounds of key presses and knob drags, so three Gain gestures are expected.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(press_at(kKeyC4), 0);
    ASSERT_EQ(xdotool("mousemove 473 690 mousemove 503 690"), 0);  // sliding over D4 to E4
    ASSERT_EQ(release_button(), 0);
    ASSERT_EQ(xdotool(knob_drag), 0);
  }
  const auto count = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    return std::count_if(seen.begin(), seen.end(), [&](const std::string& g) { return g.rfind(what, 0) == 0; });
  };
  // Each drag ends exactly one gesture. The value count is only bounded below because a drag may
  // send several values.
  EXPECT_TRUE(eventually([&] { return count("end " + gain) == 3; })) << "three drags of the Gain knob";
  EXPECT_EQ(count("begin " + gain), 3);
  EXPECT_GE(count("value " + gain), 3);
  EXPECT_GT(peak.load(), 0.01f) << "the keys sounded";
  // stop is set before join so that the render loop can exit.
  stop.store(true);
  audio.join();
}

// The host automates the model while the user drags a Continental footage
// slider: the Compact's page takes its place, and the host sees the slider's
// gesture end then, once, with the button still down.
TEST_F(ClapEditorClicks, AModelSwitchFromTheHostEndsTheFootageDragItCutsShort) {
  const std::string slider = std::to_string(host_id("slider_1"));
  std::vector<std::string> seen;
  EventList in, out;
  // One block; answers how many gesture events it carried out.
  const auto render = [&] {
    out.clear();
    EXPECT_NE(plugin->process(512, in, out), CLAP_PROCESS_ERROR);
    in.clear();
    std::vector<std::string> got = gestures(out);
    seen.insert(seen.end(), got.begin(), got.end());
    return got.size();
  };
  const auto render_until_seen = [&](const std::string& what) {
    return eventually([&] {
      render();
      return std::find(seen.begin(), seen.end(), what) != seen.end();
    });
  };
  // The 16' slider's track, above its label at (35, 427).
  ASSERT_EQ(xdotool("mousemove 35 370 mousedown 1 mousemove 35 350"), 0);
  // The drag has begun before the host changes the model.
  ASSERT_TRUE(render_until_seen("begin " + slider));
  // Model value 1.0 arrives at frame 0 of the next block.
  in.push(param_value(0, host_id("model"), 1.0));
  // The end must arrive while the button is still held; it is released only afterwards.
  ASSERT_TRUE(render_until_seen("end " + slider)) << "the gesture was left open";
  ASSERT_EQ(release_button(), 0);
  // Closing joins the window's thread: whatever else it sent is queued now.
  gui_of(*plugin).destroy(plugin->clap());
  // Renders until a block carries no gestures, so anything the window thread queued before closing
  // has been collected.
  while (render() != 0) {
  }
  // The slider's gesture ends once: releasing the button afterwards must not send a second end.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "end " + slider), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "begin " + slider), 1);
}

TEST(ClapEditorWithoutDisplay, ThePluginLoadsPlaysAndSavesAndTheWindowFailsCleanly) {
  // DISPLAY is removed before the library loads, so no X connection can be opened.
  unsetenv("DISPLAY");
  auto library = open_library();
  Host host;
  auto plugin = Plugin::create(library, host, kPluginId);
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(plugin->activate(48000, 1, 512));
  ASSERT_TRUE(plugin->start_processing());
  EventList in, out;
  // Note 60 is played at frame 0 of the first block.
  in.push(note_on(0, 60));
  ASSERT_NE(plugin->process(512, in, out), CLAP_PROCESS_ERROR);
  in.clear();
  float peak = 0.0f;
  // Eight further blocks are rendered, and the left channel's peak shows the note sounded without
  // any editor.
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(plugin->process(512, in, out), CLAP_PROCESS_ERROR);
    for (const float s : plugin->output(0, 0)) peak = std::max(peak, std::abs(s));
  }
  EXPECT_GT(peak, 1e-3f);
  const auto saved = plugin->save_state();
  ASSERT_TRUE(saved.has_value());
  // More than 100 bytes: the state was saved normally despite the missing display.
  EXPECT_GT(saved->size(), 100u);

  const clap_plugin_gui_t& gui = gui_of(*plugin);
  // create still succeeds without a display. The failure shows up only at set_parent and show.
  ASSERT_TRUE(gui.create(plugin->clap(), CLAP_WINDOW_API_X11, false));
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = 0x400001;
  EXPECT_FALSE(gui.set_parent(plugin->clap(), &window));
  EXPECT_FALSE(gui.show(plugin->clap()));
  gui.destroy(plugin->clap());
  // The failed connection is reported in the plug-in's log as "could not open".
  EXPECT_NE(tolvanel::test::read_plugin_log().find("could not open"), std::string::npos);
}

}  // namespace
}  // namespace tools::clap_host
