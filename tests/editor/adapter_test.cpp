// The toolkit editor adapter with an application of the test's own: the
// refresh flag turned into one window-moved event at (0, 0) per setting, the
// persisted zoom taken when the window opens, the context's scale changes
// resizing the window and asking the host to follow, the sizes a host may
// choose, and the keys a host passes on. The window tests run under a private
// Xvfb server.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/log.h"
#include "framework/editor/toolkit_editor.h"
#include "editor/window_fixture.h"
#include "toolkit/widgets/space.h"

namespace framework::editor {
namespace {

using namespace std::chrono_literals;
using tolvanel::test::HostDisplay;

// What the application reports from the window thread.
struct Inbox {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> messages;

  void push(std::string m) {
    {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(m));
    }
    cv.notify_all();
  }
  int count(const std::string& m) {
    std::lock_guard lock(mutex);
    return int(std::count(messages.begin(), messages.end(), m));
  }
  bool wait_for_count(const std::string& m, int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 5s, [&] { return std::count(messages.begin(), messages.end(), m) >= n; });
  }
};

struct ProbeApp {
  using Message = std::string;
  std::shared_ptr<Inbox> inbox;
  std::shared_ptr<GuiContext> context;

  void update(Message m) {
    if (m.rfind("zoom ", 0) == 0) context->set_scale_factor(std::stof(m.substr(5)));
    if (m == "record") context->record_window_state();
    inbox->push(std::move(m));
  }
  toolkit::Element<Message> view() {
    return toolkit::Element<Message>(toolkit::Space<Message>(toolkit::Length::fill(), toolkit::Length::fill()));
  }
  toolkit::Subscription<Message> subscription() {
    return toolkit::Subscription<Message>::on_event([](const toolkit::Event& e, toolkit::Status) -> std::optional<Message> {
      if (auto* m = toolkit::event_as<toolkit::window::Moved>(e); m && m->position == toolkit::Point{0, 0}) {
        return "refresh";
      }
      if (auto* k = toolkit::event_as<toolkit::keyboard::KeyPressed>(e)) return "key " + k->text;
      return std::nullopt;
    });
  }
};

struct RecordingHost final : EditorHost {
  std::mutex mutex;
  std::vector<PhysicalSize> resizes;
  std::atomic<bool> refuse{false};  // a host that keeps its window's size

  void begin_set_parameter(ParamRef) override {}
  void set_parameter_normalized(ParamRef, float) override {}
  void end_set_parameter(ParamRef) override {}
  bool request_resize(PhysicalSize size) override {
    std::lock_guard lock(mutex);
    resizes.push_back(size);
    return !refuse;
  }
};

constexpr float kZooms[] = {0.5f, 0.75f, 0.9f, 1.0f, 1.25f};

// An editor whose application reports to `inbox` and takes messages from `mailbox`.
struct ProbeEditor {
  ProbeEditor() {
    handles.window_state = std::make_shared<EditorWindowState>(1100.0, 700.0, 1.0f);
    handles.refresh = std::make_shared<std::atomic<bool>>(true);
    handles.persisted_zoom = [this] { return zoom_cell.load(); };
    handles.store_zoom = [this](float z) { zoom_cell.store(z); };
    WindowSettings settings;
    settings.zoom_choices.assign(std::begin(kZooms), std::end(kZooms));
    editor = create_toolkit_editor(handles, settings, [this](std::shared_ptr<GuiContext> context) {
      return toolkit::make_program<ProbeApp>([this, context] { return ProbeApp{inbox, context}; }, mailbox);
    });
  }

  std::atomic<float> zoom_cell{1.0f};
  EditorHandles handles;
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  std::shared_ptr<toolkit::Mailbox<std::string>> mailbox = std::make_shared<toolkit::Mailbox<std::string>>();
  std::unique_ptr<Editor> editor;
};

class AdapterTest : public ::testing::Test, protected ProbeEditor {};

TEST_F(AdapterTest, PersistedZoomCountsOnlyWhenUsableAndChanged) {
  struct Case {
    float zoom;
    PhysicalSize size;
  };
  // The cell starts at 1.0; a value that cannot be a scale leaves the last one.
  const Case cases[] = {{1.25f, {1375, 875}}, {NAN, {1375, 875}}, {0.0f, {1375, 875}}, {-1.0f, {1375, 875}},
                        {5.0f, {1375, 875}},  {INFINITY, {1375, 875}}, {0.25f, {275, 175}}, {4.0f, {4400, 2800}}};
  for (const Case& c : cases) {
    zoom_cell = c.zoom;
    EXPECT_EQ(editor->size(), c.size) << c.zoom;
  }
  // A size the host picks stays until the persisted zoom changes again.
  EXPECT_TRUE(editor->set_size({825, 525}));
  EXPECT_EQ(editor->size(), (PhysicalSize{825, 525}));
  zoom_cell = 0.9f;
  EXPECT_EQ(editor->size(), (PhysicalSize{990, 630}));
}

TEST_F(AdapterTest, HostsPickOnlyTheZoomSizes) {
  for (const float zoom : kZooms) {
    const PhysicalSize size{std::uint32_t(std::lround(1100 * zoom)), std::uint32_t(std::lround(700 * zoom))};
    EXPECT_TRUE(editor->set_size(size)) << zoom;
    EXPECT_EQ(editor->size(), size);
    EXPECT_EQ(handles.window_state->scale.load(), zoom);
  }
  EXPECT_FALSE(editor->set_size({1000, 700}));
  EXPECT_FALSE(editor->set_size({0, 0}));

  struct Case {
    PhysicalSize wanted, adjusted;
  };
  for (const Case& c : {Case{{1200, 800}, {1100, 700}}, Case{{5000, 5000}, {1375, 875}}, Case{{1375, 874}, {1100, 700}},
                        Case{{100, 100}, {550, 350}}, Case{{0, 0}, {550, 350}}}) {
    EXPECT_EQ(editor->adjust_size(c.wanted), c.adjusted) << c.wanted.width << "x" << c.wanted.height;
  }

  // The host's own scale multiplies in.
  EXPECT_TRUE(editor->set_size({1100, 700}));
  EXPECT_TRUE(editor->set_scale_factor(2.0f));
  EXPECT_EQ(editor->size(), (PhysicalSize{2200, 1400}));
  EXPECT_TRUE(editor->set_size({1100, 700}));  // 0.5 x 2
  EXPECT_EQ(handles.window_state->scale.load(), 0.5f);
  for (const float bad : {0.0f, -1.0f, NAN, INFINITY, 10.0f}) EXPECT_FALSE(editor->set_scale_factor(bad)) << bad;
}

TEST_F(AdapterTest, WithoutADisplayNothingOpensAndALineIsLogged) {
  std::vector<std::string> lines;
  std::mutex mutex;
  set_log_sink([&](LogLevel, std::string_view, std::string_view message) {
    std::lock_guard lock(mutex);
    lines.emplace_back(message);
  });
  unsetenv("DISPLAY");
  EXPECT_EQ(editor->spawn(0x200001, std::make_shared<RecordingHost>()), nullptr);
  EXPECT_FALSE(handles.window_state->open.load());
  set_log_sink(nullptr);
  bool logged = false;
  for (const std::string& line : lines) logged |= line.find("could not open") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(HostKeys, BecomeTheWindowsKeyEvents) {
  using Named = HostKey::Named;
  struct Case {
    const char* what;
    HostKey key;
    std::optional<toolkit::keyboard::Named> named;
    std::string character, text;
  };
  const Case cases[] = {
      {"a letter", {true, Named::None, U'a'}, std::nullopt, "a", "a"},
      {"a shifted letter names its key in lower case", {true, Named::None, U'Q', true}, std::nullopt, "q", "Q"},
      {"ctrl types nothing", {true, Named::None, U'f', false, true}, std::nullopt, "f", ""},
      {"two bytes of UTF-8", {true, Named::None, U'\u00E9'}, std::nullopt, "\xC3\xA9", "\xC3\xA9"},
      {"a control character", {true, Named::None, U'\x08'}, std::nullopt, "", ""},
      {"escape", {true, Named::Escape}, toolkit::keyboard::Named::Escape, "", ""},
      {"space types a space", {true, Named::Space}, toolkit::keyboard::Named::Space, "", " "},
  };
  for (const Case& c : cases) {
    const toolkit::Event e = toolkit_key_event(c.key);
    const auto* k = toolkit::event_as<toolkit::keyboard::KeyPressed>(e);
    ASSERT_NE(k, nullptr) << c.what;
    EXPECT_EQ(k->key.named, c.named) << c.what;
    EXPECT_EQ(k->key.character, c.character) << c.what;
    EXPECT_EQ(k->text, c.text) << c.what;
    EXPECT_EQ(k->modifiers, (toolkit::Modifiers{c.key.shift, c.key.ctrl, c.key.alt, c.key.logo})) << c.what;
  }
  const toolkit::Event up = toolkit_key_event({false, Named::None, U'a'});
  ASSERT_NE(toolkit::event_as<toolkit::keyboard::KeyReleased>(up), nullptr);
  EXPECT_EQ(toolkit::event_as<toolkit::keyboard::KeyReleased>(up)->key.character, "a");
}

class AdapterWindowTest : public tolvanel::test::XServerTest, protected ProbeEditor {};

TEST_F(AdapterWindowTest, KeysTheHostPassesOnReachTheApplication) {
  auto window = editor->spawn(parent, std::make_shared<RecordingHost>());
  ASSERT_NE(window, nullptr);
  // No field has the focus: the host keeps the key for itself, the editor sees it too.
  EXPECT_FALSE(window->key({true, HostKey::Named::None, U'k'}));
  ASSERT_TRUE(inbox->wait_for_count("key k", 1));
}

TEST_F(AdapterWindowTest, EachSettingOfTheRefreshFlagIsOneMovedEventAtTheOrigin) {
  auto window = editor->spawn(parent, std::make_shared<RecordingHost>());
  ASSERT_NE(window, nullptr);
  // The flag starts set: the first frame refreshes once, later frames not again.
  ASSERT_TRUE(inbox->wait_for_count("refresh", 1));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(inbox->count("refresh"), 1);
  EXPECT_FALSE(handles.refresh->load());

  handles.refresh->store(true);  // as the audio thread does after a block
  ASSERT_TRUE(inbox->wait_for_count("refresh", 2));
  editor->param_values_changed();  // as the wrappers do when the host sets a value
  ASSERT_TRUE(inbox->wait_for_count("refresh", 3));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(inbox->count("refresh"), 3);
}

TEST_F(AdapterWindowTest, OpensAtThePersistedZoomAndFollowsTheContextsScale) {
  zoom_cell = 1.25f;  // as a state load after the editor was made
  auto host = std::make_shared<RecordingHost>();
  auto window = editor->spawn(parent, host);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(handles.window_state->open.load());
  EXPECT_EQ(handles.window_state->scale.load(), 1.25f);
  HostDisplay::Geometry g = child_geometry(parent, 1375, 875);
  EXPECT_EQ(g.width, 1375);
  EXPECT_EQ(g.height, 875);
  // One window per editor at a time.
  EXPECT_EQ(editor->spawn(parent, host), nullptr);

  mailbox->post("zoom 0.5");  // the zoom list, on the window thread
  ASSERT_TRUE(inbox->wait_for_count("zoom 0.5", 1));
  {
    std::lock_guard lock(host->mutex);
    ASSERT_EQ(host->resizes.size(), 1u);
    EXPECT_EQ(host->resizes[0], (PhysicalSize{550, 350}));
  }
  g = child_geometry(parent, 550, 350);
  EXPECT_EQ(g.width, 550);
  EXPECT_EQ(g.height, 350);
  EXPECT_EQ(editor->size(), (PhysicalSize{550, 350}));
  mailbox->post("zoom 9");  // not a scale: ignored
  mailbox->post("record");
  ASSERT_TRUE(inbox->wait_for_count("record", 1));
  EXPECT_EQ(handles.window_state->scale.load(), 0.5f);
  EXPECT_EQ(handles.window_state->width.load(), 1100.0);
  EXPECT_EQ(handles.window_state->height.load(), 700.0);

  // The host picks a size while the window is open.
  EXPECT_TRUE(editor->set_size({1100, 700}));
  g = child_geometry(parent, 1100, 700);
  EXPECT_EQ(g.width, 1100);

  window.reset();
  EXPECT_FALSE(handles.window_state->open.load());
  EXPECT_TRUE(display->children(parent).empty());
  EXPECT_NE(editor->spawn(parent, host), nullptr);  // and it opens again
}

TEST_F(AdapterWindowTest, AHostThatRefusesTheNewSizeLeavesTheWindowAndTheZoomAsTheyWere) {
  auto host = std::make_shared<RecordingHost>();
  host->refuse = true;
  auto window = editor->spawn(parent, host);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(child_geometry(parent, 1100, 700).width, 1100);
  mailbox->post("zoom 1.25");
  mailbox->post("record");
  ASSERT_TRUE(inbox->wait_for_count("record", 1));
  {
    std::lock_guard lock(host->mutex);
    ASSERT_EQ(host->resizes.size(), 1u);
    EXPECT_EQ(host->resizes[0], (PhysicalSize{1375, 875}));
  }
  EXPECT_EQ(child_geometry(parent, 1100, 700).width, 1100);
  EXPECT_EQ(handles.window_state->scale.load(), 1.0f);
  EXPECT_EQ(zoom_cell.load(), 1.0f);
  EXPECT_EQ(editor->size(), (PhysicalSize{1100, 700}));

  // A host that takes it: the persisted zoom follows the window.
  host->refuse = false;
  mailbox->post("zoom 0.75");
  ASSERT_EQ(child_geometry(parent, 825, 525).width, 825);
  EXPECT_EQ(zoom_cell.load(), 0.75f);
}

}  // namespace
}  // namespace framework::editor
