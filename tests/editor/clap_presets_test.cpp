// The preset bar, the preset browser and the organ page of the built
// Tolvanel.clap, used as a player would under Xvfb: the pointer and the keys
// come from xdotool, the sound from the plug-in's own process calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "editor/clap_gui.h"
#include "editor/window_fixture.h"
#include "support/plugin_log.h"
#include "support/tone_analysis.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

using tolvanel::test::eventually;
using tolvanel::test::host_id;
using tolvanel::test::kPresetName;
using tolvanel::test::kSlider8Handle;
using tolvanel::test::kSlider8Lower;

constexpr double kRate = 48000;

class ClapPresets : public tolvanel::test::XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped()) return;
    if (!tolvanel::test::on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    library = open_tolvanel("clap-presets-test");
    ASSERT_TRUE(library);
    plugin = playing_tolvanel(library, host, kRate);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(open_in(*plugin, parent));
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
  }
  void TearDown() override {
    release_button();
    if (plugin != nullptr) {
      gui_of(*plugin).destroy(plugin->clap());
      plugin->stop_processing();
    }
  }

  // One block with the given input events; the gestures and values it hands
  // out are added to `seen`.
  void process(EventList& in) {
    EventList out;
    ASSERT_NE(plugin->process(512, in, out), CLAP_PROCESS_ERROR);
    in.clear();
    for (std::size_t i = 0; i < out.size(); ++i) {
      const clap_event_header_t* e = out.get(i);
      if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
        seen.push_back("begin " + std::to_string(reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id));
      } else if (e->type == CLAP_EVENT_PARAM_GESTURE_END) {
        seen.push_back("end " + std::to_string(reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id));
      } else if (e->type == CLAP_EVENT_PARAM_VALUE) {
        seen.push_back("value " + std::to_string(reinterpret_cast<const clap_event_param_value_t*>(e)->param_id));
      }
    }
  }
  // Renders blocks, about twenty times faster than real time so the window's
  // thread keeps up, until `done` holds (false after 10 s).
  bool render_until(const std::function<bool()>& done) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + 10s;
    EventList in;
    while (steady_clock::now() < deadline) {
      for (int i = 0; i < 4; ++i) {
        process(in);
        if (done()) return true;
      }
      std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
  }
  // The held note's first six harmonics in dB, over a quarter second
  // rendered after half a second to settle.
  std::array<double, 6> harmonics_db() {
    EventList in;
    std::vector<float> left;
    for (int block = 0; block < 70; ++block) {
      process(in);
      if (block >= 47) {
        const auto out = plugin->output(0, 0);
        left.insert(left.end(), out.begin(), out.end());
      }
    }
    std::array<double, 6> db{};
    const double f0 = tolvanel::test::note_hz(60);
    for (std::size_t h = 0; h < db.size(); ++h) {
      db[h] = tolvanel::test::to_db(std::max(tolvanel::test::tone_amplitude(left, kRate, f0 * double(h + 1)), 1e-9));
    }
    return db;
  }
  // The preset the "Preset" parameter names, by its display text.
  std::string preset_name() {
    const clap_id id = host_id("preset");
    const auto value = plugin->param_value(id);
    return value ? plugin->value_to_text(id, *value).value_or("") : "";
  }

  std::shared_ptr<Library> library;
  Host host;
  std::unique_ptr<Plugin> plugin;
  std::vector<std::string> seen;
};

TEST_F(ClapPresets, TypeStepAuditionAndKeepAPresetFromTheBar) {
  EventList in;
  in.push(note_on(0, 60));
  process(in);
  const std::string first = preset_name();
  const std::array<double, 6> before = harmonics_db();

  // Open the browser from the bar; the search field has the keys at once.
  ASSERT_EQ(click(kPresetName), 0);
  ASSERT_TRUE(eventually([&] { return browser_shown(); })) << "the browser did not open";
  ASSERT_EQ(xdotool("type --delay 20 organ"), 0);
  // Stepping down auditions the first preset the query found.
  ASSERT_TRUE(render_until([&] { return true; }));
  ASSERT_EQ(xdotool("key Down"), 0);
  ASSERT_TRUE(render_until([&] { return preset_name() != first; })) << "stepping loaded nothing";
  const std::string auditioned = preset_name();
  EXPECT_NE(auditioned.find("Organ"), std::string::npos) << auditioned;
  const std::array<double, 6> after = harmonics_db();
  double change = 0;
  for (std::size_t h = 0; h < before.size(); ++h) change = std::max(change, std::abs(after[h] - before[h]));
  EXPECT_GT(change, 1.0) << "the audition sounds like the preset before it";

  // Enter keeps it: the browser closes on the same preset.
  ASSERT_EQ(xdotool("key Return"), 0);
  ASSERT_TRUE(eventually([&] { return !browser_shown(); })) << "the browser did not close";
  EXPECT_EQ(preset_name(), auditioned);
  EXPECT_EQ(accent_pixels_in_bar(), 0) << "a freshly loaded preset is not edited";
}

TEST_F(ClapPresets, EscapeGoesBackToThePresetTheBrowserOpenedOn) {
  const std::string first = preset_name();
  ASSERT_EQ(click(kPresetName), 0);
  ASSERT_TRUE(eventually([&] { return browser_shown(); }));
  ASSERT_EQ(xdotool("key Down"), 0);
  ASSERT_TRUE(render_until([&] { return preset_name() != first; }));
  ASSERT_EQ(xdotool("key Escape"), 0);
  ASSERT_TRUE(render_until([&] { return preset_name() == first && !browser_shown(); }));
}

TEST_F(ClapPresets, DraggingAFootageSliderMarksThePresetEditedAndTellsTheHost) {
  ASSERT_EQ(accent_pixels_in_bar(), 0);
  const std::string id = std::to_string(host_id("slider_2"));
  ASSERT_EQ(xdotool("mousemove " + std::to_string(kSlider8Handle.x) + " " + std::to_string(kSlider8Handle.y) +
                    " mousedown 1"),
            0);
  ASSERT_EQ(xdotool("mousemove " + std::to_string(kSlider8Lower.x) + " " + std::to_string(kSlider8Lower.y)), 0);
  ASSERT_EQ(release_button(), 0);
  ASSERT_TRUE(render_until([&] { return std::find(seen.begin(), seen.end(), "end " + id) != seen.end(); }))
      << "no gesture reached the host";
  EXPECT_EQ(seen.front(), "begin " + id);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "value " + id), seen.end());
  EXPECT_LT(plugin->param_value(host_id("slider_2")).value_or(8.0), 8.0);
  EXPECT_TRUE(render_until([&] { return accent_pixels_in_bar() > 0; })) << "the bar shows no edited mark";
}

}  // namespace
}  // namespace tools::clap_host
