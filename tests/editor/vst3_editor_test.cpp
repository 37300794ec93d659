// The built Tolvanel.vst3's editor view through the SDK interfaces: attached
// to a parent window of the test's own under Xvfb, with a host frame that
// offers a Linux run loop (or none); sizes and pixels at each zoom, many
// openings while audio runs, a gesture from the window thread reaching the
// component handler on the host's thread, and a machine without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "editor/stopped_host.h"
#include "editor/vst3_frame.h"
#include "editor/window_fixture.h"
#include "support/plugin_log.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "vst3_host/host.h"

namespace vst3_host {
namespace {

using tolvanel::test::eventually;
using tolvanel::test::host_id;
using tolvanel::test::HostDisplay;
using tolvanel::test::kFxTab;
using tolvanel::test::kKeyC4;
using tolvanel::test::kPageProbe;
using tolvanel::test::kZoomList;
using tolvanel::test::kZoomMenu125;

// The shared object inside the built bundle's Linux folder; the directory prefix comes from the
// TOLVANEL_BUNDLE_DIR macro given at build time.
constexpr const char* kBundle = TOLVANEL_BUNDLE_DIR "/Tolvanel.vst3/Contents/x86_64-linux/Tolvanel.so";
// Sixteen characters and the string's terminator; the characters are handed to Instance as the raw
// bytes of the class id, through a cast to int8.
constexpr char kClassId[17] = "quillmere_tolvan";
// The gesture tests set this to "name=value" just before attached() and unset it right after, so
// only that one opening of the view sees it.
constexpr const char* kGestureVariable = "TOLVANEL_EDITOR_TEST_GESTURE";

// A component handler that records the edits and the thread each came on.
class EditRecorder final : public IComponentHandler {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    return answer_interface(this, iid, IComponentHandler_iid, obj);
  }
  VST3_HOST_REFCOUNT

  tresult PLUGIN_API beginEdit(ParamID id) override { return add("begin " + std::to_string(id)); }
  // std::to_string prints six decimals, so a value of 0.25 is recorded as "perform <id> 0.250000",
  // the exact text the gesture test expects.
  tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
    return add("perform " + std::to_string(id) + " " + std::to_string(value));
  }
  tresult PLUGIN_API endEdit(ParamID id) override { return add("end " + std::to_string(id)); }
  // Accepted but not recorded, so edits() holds only the begin/perform/end gestures.
  tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

  // Returns a copy taken under the lock, so the test thread can read while the window thread may
  // still be appending.
  std::vector<std::string> edits() {
    std::lock_guard lock(mutex_);
    return edits_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  // Appends the edit and its thread under one lock, so index i of edits_ and threads_ always
  // describe the same call.
  tresult add(std::string edit) {
    std::lock_guard lock(mutex_);
    edits_.push_back(std::move(edit));
    threads_.push_back(std::this_thread::get_id());
    return kResultOk;
  }
  std::mutex mutex_;
  std::vector<std::string> edits_;
  std::vector<std::thread::id> threads_;
};

// An X11 window id is an integer, and the VST 3 API takes the parent as void*, so the id travels
// in the pointer's value; as_parent(0x400001) points at no memory.
void* as_parent(xcb_window_t window) { return reinterpret_cast<void*>(std::uintptr_t(window)); }

ViewRect size_of(IPlugView& view) {
  ViewRect rect;
  // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
  // value; on failure the caller still gets a rect to compare.
  EXPECT_EQ(view.getSize(&rect), kResultOk);
  return rect;
}

// Compares only width and height, so a rect with a nonzero origin still matches.
bool same_size(const ViewRect& rect, int32 w, int32 h) { return rect.getWidth() == w && rect.getHeight() == h; }

// The bundle's path, once the log is pointed at this process's file.
std::string bundle() {
  // Called before any Module is constructed, so the plug-in's log goes to this process's file,
  // which the no-display test reads at its end.
  tolvanel::test::plugin_log_path("vst3-editor-test");
  return kBundle;
}

class Vst3EditorBase {
 protected:
  std::unique_ptr<Instance> make() {
    auto instance = std::make_unique<Instance>(module.factory(), reinterpret_cast<const int8*>(kClassId));
    // The failure is reported but the instance is still returned; a caller that goes on to use a
    // broken instance fails at its next assertion.
    EXPECT_TRUE(instance->ok());
    return instance;
  }
  static IPlugView* view_of(Instance& instance) { return instance.controller->createView(ViewType::kEditor); }
  // Takes an attached view down as a host closing its editor would.
  static void close(IPlugView*& view) {
    // Lets TearDown call this after a test has already closed the view and set its pointer to
    // null.
    if (view == nullptr) return;
    // Reverses attach: removed() before the frame is dropped and before the last reference goes.
    view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
  }

  // Built when the fixture is constructed, with bundle() setting the log path first.
  Module module{bundle()};
};

class Vst3EditorView : public ::testing::Test, protected Vst3EditorBase {};

TEST_F(Vst3EditorView, OneX11EditorViewOfTheZoomSizes) {
  ASSERT_TRUE(module.loaded()) << module.error();
  auto instance = make();
  // Only ViewType::kEditor yields a view; another name or a null name gives none.
  EXPECT_EQ(instance->controller->createView("other"), nullptr);
  EXPECT_EQ(instance->controller->createView(nullptr), nullptr);
  IPlugView* view = view_of(*instance);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kResultFalse);
  EXPECT_EQ(view->canResize(), kResultFalse);
  // The editor's own size at zoom 1.0.
  EXPECT_TRUE(same_size(size_of(*view), 1100, 700));

  ViewRect wanted(0, 0, 1200, 800);
  EXPECT_EQ(view->checkSizeConstraint(&wanted), kResultTrue);
  // A free size is rewritten to the view's current size (1100 x 700 here) and the answer is still
  // true.
  EXPECT_TRUE(same_size(wanted, 1100, 700));
  // 1100 x 700 times 1.25 is 1375 x 875, one of the zoom sizes, so onSize takes it.
  ViewRect zoomed(0, 0, 1375, 875);
  EXPECT_EQ(view->onSize(&zoomed), kResultOk);
  EXPECT_TRUE(same_size(size_of(*view), 1375, 875));
  ViewRect odd(0, 0, 1000, 700);
  // 1000 x 700 is 0.909 times the width but 1.0 times the height, which matches no zoom, so it is
  // refused.
  EXPECT_EQ(view->onSize(&odd), kResultFalse);

  IPlugViewContentScaleSupport* scaling = nullptr;
  ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, reinterpret_cast<void**>(&scaling)), kResultOk);
  ViewRect normal(0, 0, 1100, 700);
  // Back to 1100 x 700 first, so that a scale factor of 2.0 gives exactly 2200 x 1400.
  EXPECT_EQ(view->onSize(&normal), kResultOk);
  EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultTrue);
  EXPECT_TRUE(same_size(size_of(*view), 2200, 1400));
  EXPECT_EQ(scaling->setContentScaleFactor(0.0f), kResultFalse);
  scaling->release();

  // Without a window the view has nothing to remove; a bad platform or parent attaches nothing.
  EXPECT_EQ(view->removed(), kResultFalse);
  EXPECT_EQ(view->attached(as_parent(0x400001), kPlatformTypeHWND), kResultFalse);
  EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
  // The test held the only reference, so this release brings the count to zero.
  EXPECT_EQ(view->release(), 0u);
}

// A fixture of an X server (`Server`) with the module loaded.
template <typename Server>
class Vst3With : public Server, protected Vst3EditorBase {
 protected:
  void SetUp() override {
    Server::SetUp();
    // Server::SetUp skips the test when there is no Xvfb; returning here keeps the module
    // assertion from running in a skipped test.
    if (this->IsSkipped()) return;
    ASSERT_TRUE(module.loaded()) << module.error();
  }
};

using Vst3Editor = Vst3With<tolvanel::test::XServerTest>;

TEST_F(Vst3Editor, AttachedAtThePersistedZoomWithTheBackgroundColour) {
  auto instance = make();
  // A zoom that a state load brings after the editor was made.
  ASSERT_EQ(instance->load(R"({"params":{},"fields":{"ui-zoom":"1.25"}})"), kResultOk);
  IPlugView* view = view_of(*instance);
  ASSERT_NE(view, nullptr);
  // true makes the frame offer an IRunLoop, so the view can register its event handler, which
  // registered() checks after attaching.
  Frame frame(true);
  ASSERT_EQ(view->setFrame(&frame), kResultOk);
  EXPECT_TRUE(same_size(size_of(*view), 1375, 875));
  ASSERT_EQ(view->attached(as_parent(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_TRUE(frame.registered());
  HostDisplay::Geometry g = child_geometry(parent, 1375, 875);
  EXPECT_EQ(g.width, 1375);
  EXPECT_EQ(g.height, 875);
  EXPECT_TRUE(shows_editor(parent, 1375, 875));
  EXPECT_EQ(view->attached(as_parent(parent), kPlatformTypeX11EmbedWindowID), kResultFalse);  // once

  ViewRect normal(0, 0, 1100, 700);
  ASSERT_EQ(view->onSize(&normal), kResultOk);
  g = child_geometry(parent, 1100, 700);
  EXPECT_EQ(g.width, 1100);
  EXPECT_EQ(g.height, 700);
  EXPECT_TRUE(shows_editor(parent, 1100, 700));

  // A new host scale while attached: the window grows and the frame is asked to follow.
  IPlugViewContentScaleSupport* scaling = nullptr;
  ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, reinterpret_cast<void**>(&scaling)), kResultOk);
  EXPECT_EQ(scaling->setContentScaleFactor(1.25f), kResultTrue);
  scaling->release();
  {
    std::lock_guard lock(frame.mutex);
    // Exactly one request reaches the frame: the earlier onSize came from the test directly, not
    // through resizeView.
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_TRUE(same_size(frame.resizes[0], 1375, 875));
  }
  EXPECT_EQ(child_geometry(parent, 1375, 875).width, 1375);

  // removed() unregisters the event handler and takes the embedded window out of the parent.
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_FALSE(frame.registered());
  EXPECT_TRUE(display->children(parent).empty());
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
}

// The block lambda runs on the fixture's audio thread for the whole run, while open and close run
// here with a fresh view each round and one shared frame.
TEST_F(Vst3Editor, AttachesAndDetachesFiftyTimesWhileAudioRunsAndLeaksNothing) {
  auto instance = make();
  ASSERT_TRUE(instance->start(48000.0, 256));
  Frame frame(true);
  IPlugView* view = nullptr;
  expect_openings_leak_nothing(
      [&] {
        view = view_of(*instance);
        view->setFrame(&frame);
        return view->attached(as_parent(parent), kPlatformTypeX11EmbedWindowID) == kResultOk;
      },
      [&] {
        view->removed();
        view->setFrame(nullptr);
        view->release();
      },
      [&] { instance->process(256); });
  instance->stop();
}

TEST_F(Vst3Editor, AGestureReachesTheComponentHandlerOnTheRunLoopsThread) {
  auto instance = make();
  EditRecorder recorder;
  ASSERT_EQ(instance->controller->setComponentHandler(&recorder), kResultOk);
  const std::string gain = std::to_string(host_id("gain"));
  const std::vector<std::string> expected{"begin " + gain, "perform " + gain + " 0.250000", "end " + gain};

  IPlugView* view = view_of(*instance);
  Frame frame(true);
  view->setFrame(&frame);
  setenv(kGestureVariable, "gain=0.25", 1);
  ASSERT_EQ(view->attached(as_parent(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
  unsetenv(kGestureVariable);
  // With a run loop, the view's handler runs only inside pump(), so the edits can only arrive on
  // this thread.
  ASSERT_TRUE(eventually([&] {
    frame.pump(10);
    return recorder.edits().size() >= 3;
  }));
  EXPECT_EQ(recorder.edits(), expected);
  // Every recorded edit must have come on the test's own thread.
  for (const std::thread::id thread : recorder.threads()) EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_NEAR(instance->controller->getParamNormalized(host_id("gain")), 0.25, 1e-6);
  view->removed();
  view->setFrame(nullptr);
  view->release();

  // A host without a run loop gets them from the window thread itself.
  EditRecorder direct;
  ASSERT_EQ(instance->controller->setComponentHandler(&direct), kResultOk);
  view = view_of(*instance);
  // false: the frame offers no IRunLoop, so the view has no host thread to hand the gesture to.
  Frame bare(false);
  view->setFrame(&bare);
  setenv(kGestureVariable, "gain=0.25", 1);
  ASSERT_EQ(view->attached(as_parent(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
  unsetenv(kGestureVariable);
  ASSERT_TRUE(eventually([&] { return direct.edits().size() >= 3; }));
  EXPECT_EQ(direct.edits(), expected);
  // Here the edits must come from a thread other than the test's.
  for (const std::thread::id thread : direct.threads()) EXPECT_NE(thread, std::this_thread::get_id());
  view->removed();
  view->release();
  // Both recorders are locals that are destroyed before instance, so the controller is pointed
  // back at the instance's own handler first.
  instance->controller->setComponentHandler(&instance->handler);
}

// Clicks in the attached view of a started instance, whose frame has a run
// loop that the test pumps as the host's UI thread would.
class Vst3EditorClicks : public Vst3Editor {
 protected:
  void SetUp() override {
    Vst3Editor::SetUp();
    if (IsSkipped()) return;
    // Clicks are sent through xdotool, so without it the test is skipped rather than failed.
    if (!tolvanel::test::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    instance = make();
    // The instance is started, so the key test can hear notes through process().
    ASSERT_TRUE(instance->start(48000.0, 512));
    view = view_of(*instance);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(as_parent(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
  }
  void TearDown() override {
    // Lets go of any button that a failed test left held before the view is closed; close()
    // handles a view that is already null, and instance is null when SetUp skipped before make().
    release_button();
    close(view);
    if (instance != nullptr) instance->stop();
  }
  // Pumps the run loop and renders blocks (about twenty times faster than real
  // time) until `done` holds for a block's peak; false after 10 s.
  bool run_until(const std::function<bool(float)>& done) {
    // Each pass pumps the run loop once without waiting, renders 4 blocks of 512 (2048 samples,
    // about 42.7 ms at 48 kHz) and sleeps 2 ms, which is roughly twenty times real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      frame.pump(0);
      for (int i = 0; i < 4; ++i) {
        if (instance->process(512) != kResultOk) return false;
        float peak = 0.0f;
        // The peak is taken over the left channel of the block just rendered.
        for (const float x : instance->left) peak = std::max(peak, std::abs(x));
        if (done(peak)) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  void choose_zoom_125() {
    // The pixel under the menu's fifth row is read before the click; a change there shows that the
    // menu has opened, so the second click lands on the menu.
    const std::uint32_t before = pixel(parent, kZoomMenu125);
    ASSERT_EQ(click(kZoomList), 0);
    ASSERT_TRUE(eventually([&] { return pixel(parent, kZoomMenu125) != before; })) << "the menu did not open";
    ASSERT_EQ(click(kZoomMenu125), 0);
  }
  std::size_t resize_requests() {
    // resizes is guarded by the frame's mutex, like every access in Frame.
    std::lock_guard lock(frame.mutex);
    return frame.resizes.size();
  }

  std::unique_ptr<Instance> instance;
  Frame frame{true};
  IPlugView* view = nullptr;
};

TEST_F(Vst3EditorClicks, TheZoomListResizesTheHostFrameAndTheStateKeepsTheZoom) {
  // Resizes the host's parent window to the size asked for and accepts it, so Frame then calls the
  // view's onSize with the same rect.
  frame.resize_answer = [this](const ViewRect& r) {
    const std::uint32_t size[] = {std::uint32_t(r.getWidth()), std::uint32_t(r.getHeight())};
    xcb_configure_window(display->connection(), parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(display->connection());
    return true;
  };
  choose_zoom_125();
  // The click is handled only when run_until pumps the run loop; the peak is ignored.
  ASSERT_TRUE(run_until([&](float) { return resize_requests() == 1; }));
  {
    std::lock_guard lock(frame.mutex);
    EXPECT_TRUE(same_size(frame.resizes[0], 1375, 875));
  }
  EXPECT_EQ(child_geometry(parent, 1375, 875).width, 1375);
  // The parent follows, because the answer above reconfigured it.
  EXPECT_EQ(display->geometry(parent).width, 1375);
  EXPECT_TRUE(same_size(size_of(*view), 1375, 875));
  EXPECT_NE(instance->save().find(R"("ui-zoom":"1.25")"), std::string::npos);
}

TEST_F(Vst3EditorClicks, AFrameThatRefusesTheSizeKeepsTheEditorAtItsOwn) {
  // Refused, so Frame returns kResultFalse without calling onSize.
  frame.resize_answer = [](const ViewRect&) { return false; };
  choose_zoom_125();
  ASSERT_TRUE(run_until([&](float) { return resize_requests() == 1; }));
  EXPECT_EQ(child_geometry(parent, 1100, 700).width, 1100);
  EXPECT_TRUE(same_size(size_of(*view), 1100, 700));
  EXPECT_EQ(instance->save().find(R"("ui-zoom":"1.25")"), std::string::npos);
  // The effects page leaves the probe row as background, so a change there shows that the click
  // was handled.
  ASSERT_EQ(click(kFxTab), 0);  // and it still answers
  EXPECT_TRUE(eventually(
      [&] { return tolvanel::test::near_rgb(pixel(parent, kPageProbe), tolvanel::test::kWindowBackground); }));
}

TEST_F(Vst3EditorClicks, AKeySoundsUntilReleasedAndRemovingTheViewWithAKeyHeldEndsItsNote) {
  float peak = 0.0f;
  ASSERT_EQ(press_at(kKeyC4), 0);
  // The peak rises until the note passes 0.01 and is kept as the reference for the release.
  ASSERT_TRUE(run_until([&](float p) { return (peak = std::max(peak, p)) > 0.01f; })) << "the key did not sound";
  ASSERT_EQ(release_button(), 0);
  // The note has stopped once a block falls below a thousandth of that peak (-60 dB); for a peak
  // of 0.2 that is 0.0002.
  EXPECT_TRUE(run_until([&](float p) { return p < peak * 1e-3f; })) << "the note did not stop";

  peak = 0.0f;
  ASSERT_EQ(press_at(kKeyC4), 0);
  ASSERT_TRUE(run_until([&](float p) { return (peak = std::max(peak, p)) > 0.01f; }));
  // Removing the view while the key is held must end the note without a button release.
  EXPECT_EQ(view->removed(), kResultOk);  // the button is still down
  EXPECT_TRUE(run_until([&](float p) { return p < peak * 1e-3f; })) << "the note kept sounding";
  view->setFrame(nullptr);
  view->release();
  // Null, so TearDown's close() skips this view.
  view = nullptr;
}

// The view of an instance that is never started (a host with its transport
// stopped): the host sets parameters on the controller and pumps its run loop
// on the test's thread, and passes keys on with onKeyDown as well as leaving
// them to the X server.
class Vst3Stopped : public Vst3With<tolvanel::test::StoppedHostTest> {
 protected:
  void SetUp() override {
    Vst3With::SetUp();
    if (IsSkipped()) return;
    // Never started, so TearDown has no stop() to call.
    instance = make();
  }
  void TearDown() override {
    release_button();
    close(view);
  }

  bool open_editor() override {
    view = view_of(*instance);
    // Short-circuits: setFrame and attached are reached only when a view was created.
    return view != nullptr && view->setFrame(&frame) == kResultOk &&
           view->attached(as_parent(parent), kPlatformTypeX11EmbedWindowID) == kResultOk;
  }
  // These overrides let the shared scenarios read and set parameters through the controller, as a
  // host would.
  double host_value(std::string_view id) override { return instance->controller->getParamNormalized(host_id(id)); }
  void host_sets(std::string_view id, double normalized) override {
    ASSERT_EQ(instance->controller->setParamNormalized(host_id(id), normalized), kResultOk);
  }
  // Pumps without waiting; the run loop is only driven here, on the test's thread.
  void idle() override { frame.pump(0); }
  // A key the host passes on, pressed and released: whether the view took it.
  bool view_key(Key key) {
    // Any key other than Down is sent as Escape.
    const int16 code = key == Key::Down ? 14 : 6;  // VKEY_DOWN, VKEY_ESCAPE
    // kResultTrue means the view took the key; onKeyUp's answer is not checked.
    const bool taken = view->onKeyDown(0, code, 0) == kResultTrue;
    view->onKeyUp(0, code, 0);
    return taken;
  }

  std::unique_ptr<Instance> instance;
  Frame frame{true};
  IPlugView* view = nullptr;
};

TEST_F(Vst3Stopped, TheModelSwitchRepaintsTheKeyboard) { model_switch_repaints_the_keyboard(); }

TEST_F(Vst3Stopped, AFootageDragMarksThePresetEditedAndABrowserLoadClearsTheMark) {
  footage_drag_marks_the_preset_edited_and_a_load_clears_it();
}

TEST_F(Vst3Stopped, TheReverbDisplayFollowsAHostChange) { reverb_display_follows_a_host_change(); }

TEST_F(Vst3Stopped, TheOpenBrowserKeepsTheKeysFromTheServerWithThePointerAway) {
  // The same scenario as the next test, with the keys coming from the X server through xdotool
  // instead of through onKeyDown.
  browser_keeps_the_keys([this](Key key) { return press_x_key(key) == 0; });
}

TEST_F(Vst3Stopped, TheOpenBrowserTakesTheKeysTheHostPassesOn) {
  browser_keeps_the_keys([this](Key key) { return view_key(key); });
}

TEST(Vst3EditorWithoutDisplay, ThePluginLoadsPlaysAndSavesAndAttachingFailsCleanly) {
  // Removed before the module loads, so the plug-in finds no display.
  unsetenv("DISPLAY");
  Module module(bundle());
  ASSERT_TRUE(module.loaded()) << module.error();
  Instance instance(module.factory(), reinterpret_cast<const int8*>(kClassId));
  ASSERT_TRUE(instance.ok());
  ASSERT_TRUE(instance.start(48000.0, 512));
  EventList notes;
  // Note 60 at velocity 1.0 and sample offset 0 of the first block; the eight blocks after it must
  // carry sound.
  notes.note_on(0, 60, 1.0f);
  ASSERT_EQ(instance.process(512, nullptr, &notes), kResultOk);
  float peak = 0.0f;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(instance.process(512), kResultOk);
    for (const float s : instance.left) peak = std::max(peak, std::abs(s));
  }
  EXPECT_GT(peak, 1e-3f);
  // A saved state must still come out without a display.
  EXPECT_GT(instance.save().size(), 100u);

  IPlugView* view = instance.controller->createView(ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  // With no display, attaching fails for any parent, and the plug-in's log records that it could
  // not open one.
  EXPECT_EQ(view->attached(as_parent(0x400001), kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_EQ(view->removed(), kResultFalse);
  view->release();
  instance.stop();
  EXPECT_NE(tolvanel::test::read_plugin_log().find("could not open"), std::string::npos);
}

}  // namespace
}  // namespace vst3_host
