// The chorus display: where the voice traces run for a time and a setting,
// the sweep held as the effect holds it, the voices' colours, what it writes,
// its animation from the clock, and a few pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "fernhook/effects/lfo.h"
#include "palewick/widgets/chorus_view.h"
#include "support.h"
#include "support/canvas.h"
#include "support/frozen_clock.h"

namespace palewick::widgets {
namespace {

using tolvanel::test::LeafHarness;

// A 300 x 200 plot: a trace point every 3 px, 101 of them, the last at "now".
const toolkit::Rectangle kPlot{0, 0, 300, 200};
const toolkit::Rectangle kBounds{0, 0, 350, 238};  // the bounds with that plot

float delay_at(float y) { return 40.0f * (1.0f - y / kPlot.height); }  // ms

using tolvanel::test::frozen_now;
using tolvanel::test::set_frozen_clock;

ChorusView view(std::uint8_t voices, float rate_hz, float depth_ms, float delay_ms) {
  ChorusView v;
  v.voices = voices;
  v.rate_hz = rate_hz;
  v.depth_ms = depth_ms;
  v.delay_ms = delay_ms;
  v.clock(&frozen_now);
  return v;
}

TEST(ChorusViewGeometry, LayoutOfThePlot) {
  EXPECT_EQ(chorus_layout(kBounds).plot, kPlot.translated({38, 22}));
  EXPECT_EQ(chorus_layout({0, 0, 40, 30}).plot.size(), (toolkit::Size{1, 1}));  // held at 1 x 1
}

// The time a point of a trace stands for at `elapsed_s`: now at the plot's
// right edge, three seconds ago at its left edge.
double time_at(float x, double elapsed_s) { return elapsed_s - 3.0 * (1.0 - (x - kPlot.x) / kPlot.width); }

TEST(ChorusViewGeometry, TracesFollowEachVoicesLfo) {
  struct Case {
    const char* name;
    bool triangle;
    unsigned voice;
    double elapsed_s;
    float now_ms;
  };
  // 1 Hz, 4 ms around 12 ms, a quarter turn from voice to voice.
  const Case cases[] = {
      {"a quarter turn in: the top", false, 0, 0.25, 16},
      {"the next voice, half a turn in: the centre", false, 1, 0.25, 12},
      {"three voices on, a full turn in: the centre", false, 3, 0.25, 12},
      {"an eighth in", false, 0, 0.125, 12 + 4 * std::sqrt(0.5f)},
      {"the triangle an eighth in: half way up", true, 0, 0.125, 14},
      {"long into a session", false, 0, 36000.75, 8},
  };
  for (const Case& c : cases) {
    ChorusView v = view(4, 1, 4, 12);
    v.triangle = c.triangle;
    const std::vector<toolkit::Point> trace = chorus_voice_trace(v, c.voice, c.elapsed_s, kPlot);
    ASSERT_GE(trace.size(), 101u) << c.name;
    // From the left edge (or just before it) to now at the right edge, a point every 3 px.
    EXPECT_LE(trace.front().x, kPlot.x) << c.name;
    EXPECT_GT(trace.front().x, kPlot.x - 3) << c.name;
    EXPECT_FLOAT_EQ(trace.back().x, kPlot.right()) << c.name;
    EXPECT_NEAR(delay_at(trace.back().y), c.now_ms, 2e-3f) << c.name;
    // Every point at the delay its voice's LFO gave it at its time.
    for (const toolkit::Point& p : trace) {
      const double turns = time_at(p.x, c.elapsed_s) + 0.25 * c.voice;
      const float u = float(turns - std::floor(turns));
      const float lfo = c.triangle ? fernhook::effects::lfo_triangle(u) : std::sin(2 * 3.14159265f * u);
      ASSERT_NEAR(delay_at(p.y), 12 + 4 * lfo, 0.02f) << c.name << " at x " << p.x;
    }
  }
  EXPECT_TRUE(chorus_voice_trace(view(1, 1, 4, 12), 0, 0, {0, 0, NAN, 10}).empty());

  // A frame later the points have moved left, each keeping its delay.
  const std::vector<toolkit::Point> before = chorus_voice_trace(view(1, 1, 4, 12), 0, 2.0, kPlot);
  const std::vector<toolkit::Point> after = chorus_voice_trace(view(1, 1, 4, 12), 0, 2.0 + 1.0 / 60, kPlot);
  // (1/60 s is 1.67 px; the point that was 50th is 49th, as one step left the plot.)
  EXPECT_NEAR(before[50].x - after[49].x, 300.0f / 3 / 60, 1e-3f);
  EXPECT_EQ(before[50].y, after[49].y);

  // The triangle's corners fall between the points every 3 px: they are
  // drawn where they are, so every tip reaches the ends of the sweep.
  ChorusView triangle = view(1, 1.37f, 4, 12);
  triangle.triangle = true;
  int tips = 0;
  for (const toolkit::Point& p : chorus_voice_trace(triangle, 0, 1.1, kPlot)) tips += std::abs(delay_at(p.y) - 12) > 4 - 1e-3f;
  EXPECT_EQ(tips, 8);  // 4.1 turns in three seconds: eight corners
}

TEST(ChorusViewGeometry, TheSweepAndTheDriftAreTheEffects) {
  // The chorus reads its lines at least one sample back: a depth past the
  // delay sweeps down to 1/48 ms, not to some floor of the display's own.
  struct Case {
    const char* name;
    float delay_ms, depth_ms, drift;
    float depth, band;
  };
  const float sample = 1000.0f / 48000.0f;
  const Case cases[] = {
      {"room to spare", 12, 4, 1, 4, 1.6f},
      {"half the drift", 12, 4, 0.5f, 4, 0.8f},
      {"no drift, no band", 12, 4, 0, 4, 0},
      {"the drift held to the room the depth leaves", 5, 4, 1, 4, 1 - sample},
      {"depth past the delay: down to one sample, no room", 3, 10, 1, 3 - sample, 0},
      {"a delay of one sample: no sweep", sample, 5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    ChorusView v = view(1, 1, c.depth_ms, c.delay_ms);
    v.drift = c.drift;
    EXPECT_NEAR(chorus_sweep_ms(c.delay_ms, c.depth_ms).depth, c.depth, 1e-4f) << c.name;
    EXPECT_NEAR(chorus_drift_band_ms(v), c.band, 1e-4f) << c.name;
  }
  // The lowest point of a trace is one sample's delay.
  float lowest = 40;
  for (const toolkit::Point& p : chorus_voice_trace(view(1, 1, 10, 3), 0, 0.75, kPlot)) lowest = std::min(lowest, delay_at(p.y));
  EXPECT_NEAR(lowest, sample, 1e-3f);
}

bool same_colour(Color a, Color b) {
  return std::abs(a.r - b.r) < 1e-6f && std::abs(a.g - b.g) < 1e-6f && std::abs(a.b - b.b) < 1e-6f && a.a == b.a;
}

TEST(ChorusViewGeometry, VoiceCountsAndColours) {
  EXPECT_EQ(chorus_voices_drawn(0), 1u);
  EXPECT_EQ(chorus_voices_drawn(3), 3u);
  EXPECT_EQ(chorus_voices_drawn(9), 4u);
  ChorusView v = view(1, 1, 4, 12);
  EXPECT_TRUE(same_colour(chorus_voice_colour(v, 0), lerp_color(ACCENT, CYAN, 0.5f)));  // a single voice sits in the middle
  v.voices = 4;
  EXPECT_TRUE(same_colour(chorus_voice_colour(v, 0), ACCENT));
  EXPECT_TRUE(same_colour(chorus_voice_colour(v, 3), CYAN));
  v.spread = 0;
  EXPECT_TRUE(same_colour(chorus_voice_colour(v, 3), lerp_color(ACCENT, CYAN, 0.5f)));
}

TEST(ChorusView, LegendAndInset) {
  using tolvanel::test::texts;
  struct Case {
    std::uint8_t voices;
    float tone_hz;
    const char* legend;
    bool inset;
  };
  const Case cases[] = {{0, 20000, "1 voice", false}, {2, 5000, "2 voices", true}, {7, 19999, "4 voices", true}};
  for (const Case& c : cases) {
    ChorusView v = view(c.voices, 1, 4, 12);
    v.tone_hz = c.tone_hz;
    LeafHarness<ParamEdit> h(v, kBounds);
    const std::vector<std::string> t = texts(h.draw());
    EXPECT_EQ(std::count(t.begin(), t.end(), c.legend), 1) << c.legend;
    EXPECT_EQ(std::count(t.begin(), t.end(), "wet tone"), c.inset ? 1 : 0) << c.legend;
  }
}

TEST(ChorusView, MovesWithTheClockAndTakesNoInput) {
  set_frozen_clock(0);
  LeafHarness<ParamEdit> h(view(2, 1, 4, 12), kBounds);
  using tolvanel::test::Canvas;
  const auto head_at = [&](double seconds) {
    set_frozen_clock(seconds);
    Canvas canvas(int(kBounds.width), int(kBounds.height));
    canvas.paint(h.draw());
    // The first voice's dot at "now", where its sine has it at this instant.
    const toolkit::Rectangle plot = chorus_layout(kBounds).plot;
    const toolkit::Point head = chorus_voice_trace(view(2, 1, 4, 12), 0, seconds, plot).back();
    return std::pair{head, canvas.at(int(head.x), int(head.y))};
  };
  (void)head_at(0);  // the first frame starts the animation
  const auto [quarter, quarter_pixel] = head_at(0.25);
  const auto [three_quarters, three_quarters_pixel] = head_at(0.75);
  EXPECT_NEAR(three_quarters.y - quarter.y, 2 * 4 * 200 / 40.0f, 0.01f);  // the sine's top, then its bottom
  EXPECT_TRUE(tolvanel::test::near(quarter_pixel, {0xFF, 0x8A, 0x3D}));
  EXPECT_TRUE(tolvanel::test::near(three_quarters_pixel, {0xFF, 0x8A, 0x3D}));

  EXPECT_FALSE(h.send(tolvanel::test::press()).captured);
  EXPECT_TRUE(h.messages.empty());
  EXPECT_EQ(h.interaction(), toolkit::Interaction::None);
}

// The display keeps the finished pieces of its traces from frame to frame:
// after frames at 60 a second, and a change of what the traces show, a frame
// shows what a display drawn afresh at that instant shows.
TEST(ChorusView, KeptTracesMatchOnesDrawnAfresh) {
  const auto deeper = [](ChorusView& v) { v.depth_ms = 9; };
  const auto four = [](ChorusView& v) { v.voices = 4; };
  const auto triangle = [](ChorusView& v) { v.triangle = true, v.phase = 0.1f; };
  const auto same = [](ChorusView&) {};
  const struct {
    const char* what;
    void (*change)(ChorusView&);
  } cases[] = {{"nothing changes", same}, {"the depth", deeper}, {"the voices", four}, {"the shape and phase", triangle}};
  for (const auto& c : cases) {
    using tolvanel::test::Canvas;
    const auto paint = [](LeafHarness<ParamEdit>& h, Canvas& canvas) { canvas.paint(h.draw()); };
    set_frozen_clock(0);
    LeafHarness<ParamEdit> kept(view(2, 1.3f, 4, 12), kBounds);
    Canvas seen(int(kBounds.width), int(kBounds.height));
    for (int frame = 0; frame < 150; ++frame) {  // two and a half seconds
      set_frozen_clock(frame / 60.0);
      paint(kept, seen);
    }
    ChorusView changed = view(2, 1.3f, 4, 12);
    c.change(changed);
    kept.rebuild(changed);
    set_frozen_clock(0);
    LeafHarness<ParamEdit> fresh(changed, kBounds);
    Canvas expected(int(kBounds.width), int(kBounds.height));
    paint(fresh, expected);  // the first frame starts its animation
    for (const double t : {2.6, 3.9}) {
      set_frozen_clock(t);
      paint(kept, seen);
      paint(fresh, expected);
      int differing = 0;
      for (int y = 0; y < int(kBounds.height); ++y)
        for (int x = 0; x < int(kBounds.width); ++x) differing += !tolvanel::test::near(seen.at(x, y), expected.at(x, y), 0);
      EXPECT_EQ(differing, 0) << c.what << " at " << t << " s";
    }
  }
}

// The traces are drawn on ahead of now and back before three seconds ago:
// the plot's edges hide both, so beside the plot (the delay labels on the
// left, the margin right of the heads) nothing moves from frame to frame.
TEST(ChorusView, TracesStayInsideThePlot) {
  using tolvanel::test::Canvas;
  ChorusView steep = view(4, 6, 15, 25);
  steep.triangle = true;
  set_frozen_clock(0);
  LeafHarness<ParamEdit> h(steep, kBounds);
  const toolkit::Rectangle plot = chorus_layout(kBounds).plot;
  const auto paint_at = [&](Canvas& canvas, double seconds) {
    set_frozen_clock(seconds);
    canvas.paint(h.draw());
  };
  Canvas first(int(kBounds.width), int(kBounds.height)), later(int(kBounds.width), int(kBounds.height));
  paint_at(first, 0.5);
  for (const double t : {0.51, 0.77, 1.3, 2.9}) {
    paint_at(later, t);
    int moved = 0;
    for (int y = int(plot.y); y < int(plot.bottom()); ++y) {
      for (int x = 1; x < int(kBounds.right()) - 1; ++x) {
        const bool beside = x < int(plot.x) - 1 || x > int(plot.right()) + 4;  // the heads reach 3.5 px past now
        if (beside) moved += !tolvanel::test::near(first.at(x, y), later.at(x, y), 0);
      }
    }
    EXPECT_EQ(moved, 0) << "at " << t << " s";
  }
}

}  // namespace
}  // namespace palewick::widgets
