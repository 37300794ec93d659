// The built Tolvanel.clap's effects page under Xvfb, played with the pointer
// as a user would (xdotool): a rack row dragged to a new place changes the
// chain the organ sounds through, a panel knob's drag and a row's switch
// reach the host as gestures.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "editor/clap_gui.h"
#include "editor/window_fixture.h"
#include "support/clap_gestures.h"
#include "support/plugin_log.h"
#include "support/tone_analysis.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

using tolvanel::test::eventually;
using tolvanel::test::gestures;
using tolvanel::test::host_id;
using tolvanel::test::ScreenPoint;

constexpr double kRate = 48000;

// Places on the effects page at zoom 1.0. The Chain card's rows are 30 high,
// 3 apart, the first centred at y 140; a row's switch is at x 55 and its Mix
// knob at x 262. The Reverb panel (shown when the editor opens) has its Size
// knob's face at (600, 574).
constexpr int kFirstRowY = 140;
constexpr int kRowPitch = 33;
constexpr int kRowNameX = 120;
constexpr int kRowSwitchX = 55;
constexpr ScreenPoint kReverbSize{600, 574};

int row_y(int position) { return kFirstRowY + kRowPitch * position; }

class ClapFxPage : public tolvanel::test::XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped()) return;
    if (!tolvanel::test::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    library = open_tolvanel("clap-fx-page-test");
    ASSERT_TRUE(library);
    plugin = playing_tolvanel(library, host, kRate);
    ASSERT_NE(plugin, nullptr);
    setenv("SYNTH_PAGE", "1", 1);
    gui = plugin->extension<clap_plugin_gui_t>();
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->create(plugin->clap(), CLAP_WINDOW_API_X11, false));
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE(gui->set_parent(plugin->clap(), &window));
    unsetenv("SYNTH_PAGE");
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
  }
  void TearDown() override {
    release_button();
    if (plugin != nullptr) {
      gui->destroy(plugin->clap());
      plugin->stop_processing();
    }
  }

  // Renders blocks until the host has seen `what` among the gestures (or 10 s
  // have passed); every block's gestures go to `seen`, its left channel to `played`.
  bool render_until_seen(const std::string& what, std::size_t count = 1) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + 10s;
    while (steady_clock::now() < deadline) {
      render(512 * 4);
      if (this->count(what) >= count) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  void render(std::size_t samples, const EventList& in = EventList{}) {
    for (std::size_t done = 0; done < samples; done += 512) {
      EventList out;
      ASSERT_NE(plugin->process(512, done == 0 ? in : EventList{}, out), CLAP_PROCESS_ERROR);
      for (std::string& g : gestures(out)) seen.push_back(std::move(g));
      const auto left = plugin->output(0, 0);
      played.insert(played.end(), left.begin(), left.end());
    }
  }
  // The gestures seen that start with `what` ("end 1234", "value 1234").
  std::size_t count(const std::string& what) const {
    return std::size_t(std::count_if(seen.begin(), seen.end(), [&](const std::string& g) { return g.rfind(what + " ", 0) == 0 || g == what; }));
  }
  // A press at `from`, moves in 6 px steps to `to`, and the release there.
  int drag(ScreenPoint from, ScreenPoint to) {
    std::string moves = "mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) + " mousedown 1";
    const int steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) / 6 + 1;
    for (int i = 1; i <= steps; ++i) {
      moves += " mousemove " + std::to_string(from.x + (to.x - from.x) * i / steps) + " " +
               std::to_string(from.y + (to.y - from.y) * i / steps);
    }
    return xdotool(moves + " mouseup 1");
  }

  std::shared_ptr<Library> library;
  Host host;
  std::unique_ptr<Plugin> plugin;
  const clap_plugin_gui_t* gui = nullptr;
  std::vector<std::string> seen;
  std::vector<float> played;
};

// How bright the last 8192 samples played are: the level of their slope
// (each sample less the one before) against their own, about 2 pi f / 48000
// for a sine of f Hz, so the upper harmonics weigh most.
double brightness(const std::vector<float>& played) {
  const std::span<const float> tail(played.data() + played.size() - 8192, 8192);
  std::vector<float> slope(tail.size() - 1);
  for (std::size_t i = 1; i < tail.size(); ++i) slope[i - 1] = tail[i] - tail[i - 1];
  return tolvanel::test::rms(slope) / tolvanel::test::rms(tail);
}

TEST_F(ClapFxPage, DraggingTheFilterRowBelowTheDistortionDarkensTheNote) {
  // A resonant low-pass at 1 kHz and the distortion at full drive, nothing
  // else, on a loud chord: first the distortion shapes the filtered chord and
  // adds harmonics far above the filter; once the filter follows it, the
  // filter takes them away.
  EventList in;
  const std::pair<const char*, const char*> settings[] = {
      {"fx_filter_on", "On"},  {"fx_filter_mode", "Lowpass"}, {"fx_filter_cutoff", "1000"}, {"fx_filter_res", "0.5"},
      {"fx_filter_mix", "1"},  {"fx_dist_on", "On"},          {"fx_dist_drive", "20"},     {"fx_dist_mix", "1"},
      {"fx_dist_tone", "1"},   {"fx_dist_keep", "0"},
      {"fx_reverb_on", "Off"}, {"gain", "-24"},
  };
  for (const auto& [id, text] : settings) {
    const std::optional<double> value = plugin->text_to_value(host_id(id), text);
    ASSERT_TRUE(value) << id << " " << text;
    in.push(param_value(0, host_id(id), *value));
  }
  for (int i = 1; i <= 6; ++i) in.push(param_value(0, host_id("slider_" + std::to_string(i)), 1.0));  // all out
  for (const int note : {48, 55, 60, 64, 67, 72, 76, 79}) in.push(note_on(0, std::int16_t(note), 1.0));
  render(kRate / 2, in);
  const double before = brightness(played);

  ASSERT_EQ(drag({kRowNameX, row_y(0)}, {kRowNameX, row_y(1)}), 0);
  ASSERT_TRUE(render_until_seen("end " + std::to_string(host_id("fx_kind_8"))))
      << "the eight slot parameters, one gesture each";
  for (int slot = 1; slot <= 8; ++slot) {
    const std::string id = std::to_string(host_id("fx_kind_" + std::to_string(slot)));
    EXPECT_EQ(count("begin " + id), 1u) << slot;
    EXPECT_EQ(count("end " + id), 1u) << slot;
  }
  EXPECT_EQ(plugin->param_value(host_id("fx_kind_1")), 2.0) << "Distortion first";
  EXPECT_EQ(plugin->param_value(host_id("fx_kind_2")), 1.0) << "then Filter";
  played.clear();
  render(kRate / 2);
  const double after = brightness(played);
  EXPECT_LT(after, 0.85 * before) << "the filter now follows the distortion: " << before << " -> " << after;
}

TEST_F(ClapFxPage, APanelKnobDragAndARowsSwitchReachTheHostAsGestures) {
  const std::string size = std::to_string(host_id("fx_reverb_size"));
  ASSERT_EQ(drag(kReverbSize, {kReverbSize.x, kReverbSize.y - 40}), 0);
  ASSERT_TRUE(render_until_seen("end " + size));
  EXPECT_EQ(count("begin " + size), 1u);
  EXPECT_GE(count("value " + size), 1u);

  const std::string chorus_on = std::to_string(host_id("fx_chorus_on"));
  ASSERT_EQ(plugin->param_value(host_id("fx_chorus_on")), 0.0);
  ASSERT_EQ(click({kRowSwitchX, row_y(3)}), 0);  // Chorus, fourth in the default order
  ASSERT_TRUE(render_until_seen("end " + chorus_on));
  EXPECT_EQ(count("begin " + chorus_on), 1u);
  EXPECT_EQ(plugin->param_value(host_id("fx_chorus_on")), 1.0);
}

}  // namespace
}  // namespace tools::clap_host
