// The flanger display: its comb against the running flanger, the delays the
// sweep draws, the note, its animation from the clock, a few pixels, and its
// frames painted only where they changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "fernhook/effects/flanger.h"
#include "palewick/widgets/flanger_view.h"
#include "support.h"
#include "support/canvas.h"
#include "support/frozen_clock.h"
#include "support/tone_analysis.h"
#include "toolkit/render/damage.h"

namespace palewick::widgets {
namespace fx = fernhook::effects;
namespace {

using tolvanel::test::LeafHarness;

// A plot 500 px wide puts 20 Hz in each column, and a point every other column.
const toolkit::Rectangle kPlot{0, 0, 500, 216};
float db_at(float y) { return 18.0f - 54.0f * y / kPlot.height; }

using tolvanel::test::frozen_now;

FlangerView view(float depth_ms, float delay_ms, float feedback, float mix) {
  FlangerView v;
  v.depth_ms = depth_ms;
  v.delay_ms = delay_ms;
  v.feedback = feedback;
  v.mix = mix;
  v.clock(&frozen_now);
  return v;
}

TEST(FlangerViewGeometry, CurveIsTheRunningFlangersComb) {
  struct Case {
    const char* name;
    float feedback, mix, damp_hz;
  };
  const Case cases[] = {{"feedback 0.7", 0.7f, 0.5f, 20000}, {"feedback -0.6, mix 1", -0.6f, 1, 20000},
                        {"damped at 2 kHz", 0.8f, 0.7f, 2000}};
  for (const Case& c : cases) {
    // A still sweep (no depth) reads the line 144 samples back: 3 ms.
    FlangerView v = view(0, 3, c.feedback, c.mix);
    v.damp_hz = c.damp_hz;
    const float delay = flanger_delays(v, 0).left;
    ASSERT_FLOAT_EQ(delay, 144) << c.name;
    const std::vector<toolkit::Point> curve = flanger_curve_points(kPlot, flanger_comb(v), delay);
    ASSERT_EQ(curve.size(), 251u) << c.name;
    for (const int column : {50, 124, 370}) {
      const double hz = 20.0 * column;
      fx::FlangerFx flanger(48000);
      fx::FxSettings s = fx::kInitFxSettings;
      s.flanger_rate = 0;
      s.flanger_depth = 0;
      s.flanger_delay = 3;
      s.flanger_fb = c.feedback;
      s.flanger_mix = c.mix;
      s.flanger_damp = c.damp_hz;
      const std::vector<float> in = tolvanel::test::sine(48000, 48000, hz, 0.25);
      std::vector<float> out;
      for (float x : in) out.push_back(flanger.process({x, x}, s).left);
      // A whole number of cycles once the loop has settled.
      const std::span<const float> tail_in(in.end() - 4800, in.end()), tail_out(out.end() - 4800, out.end());
      const double gain_db = tolvanel::test::to_db(tolvanel::test::bin_amplitude(tail_out, 48000, hz) /
                                                   tolvanel::test::bin_amplitude(tail_in, 48000, hz));
      EXPECT_NEAR(db_at(curve[std::size_t(column / 2)].y), std::clamp(gain_db, -36.0, 18.0), 0.05)
          << c.name << " at " << hz << " Hz";
    }
  }
}

TEST(FlangerViewGeometry, DelaysOfTheSweep) {
  struct Case {
    const char* name;
    float depth_ms, delay_ms, phase;
    bool triangle;
    double elapsed_s;
    FlangerDelays delays;
  };
  // 1 Hz; 48 samples per ms.
  const Case cases[] = {
      {"a quarter turn: left at the top, right half a turn on at the bottom", 2, 5, 0.5f, false, 0.25, {336, 144, 144, 336}},
      {"the triangle, an eighth in", 2, 5, 0.125f, true, 0.125, {288, 336, 144, 336}},
      {"depth past the delay: the low end held at 1 sample", 7, 2, 0.5f, false, 0.75, {1, 432, 1, 432}},
  };
  for (const Case& c : cases) {
    FlangerView v = view(c.depth_ms, c.delay_ms, 0, 0.5f);
    v.rate_hz = 1;
    v.phase = c.phase;
    v.triangle = c.triangle;
    const FlangerDelays d = flanger_delays(v, c.elapsed_s);
    EXPECT_NEAR(d.left, c.delays.left, 1e-3f) << c.name;
    EXPECT_NEAR(d.right, c.delays.right, 1e-3f) << c.name;
    EXPECT_NEAR(d.low, c.delays.low, 1e-3f) << c.name;
    EXPECT_NEAR(d.high, c.delays.high, 1e-3f) << c.name;
  }
}

TEST(FlangerViewGeometry, MixZeroIsFlatAndSaysSo) {
  for (const toolkit::Point& p : flanger_curve_points(kPlot, flanger_comb(view(2, 3, 0.9f, 0)), 144)) {
    ASSERT_NEAR(db_at(p.y), 0, 1e-4f);
  }
  EXPECT_EQ(flanger_note(0, 144), "mix 0: dry, no comb");
  EXPECT_EQ(flanger_note(0.001f, 144), "mix 0: dry, no comb");
  EXPECT_EQ(flanger_note(0.5f, 144), "notches every 331 Hz");  // 48000 / 145: one sample more is heard
  EXPECT_TRUE(flanger_curve_points({0, 0, NAN, 10}, {}, 10).empty());
}

TEST(FlangerView, MovesWithTheClock) {
  // At a quarter turn the left channel reads 5 ms + 2 ms, at three quarters
  // 5 ms - 2 ms; the note and the lit curve follow.
  const toolkit::Rectangle bounds{0, 0, 400, 250};
  FlangerView v = view(2, 5, 0.5f, 1);
  v.rate_hz = 1;
  v.phase = 0;  // the right channel under the left one
  tolvanel::test::set_frozen_clock(0);
  LeafHarness<ParamEdit> h(v, bounds);
  (void)h.draw();
  const auto note_at = [&](double seconds) {
    tolvanel::test::set_frozen_clock(seconds);
    std::string note;
    for (const std::string& t : tolvanel::test::texts(h.draw()))
      if (t.starts_with("notches")) note = t;
    return note;
  };
  EXPECT_EQ(note_at(0.25), "notches every 142 Hz");  // 48000 / 337
  EXPECT_EQ(note_at(0.75), "notches every 331 Hz");  // 48000 / 145

  tolvanel::test::Canvas canvas(int(bounds.width), int(bounds.height));
  canvas.paint(h.draw());
  const toolkit::Rectangle plot = flanger_layout(bounds).plot;
  const std::vector<toolkit::Point> comb = flanger_curve_points(plot, flanger_comb(v), 144);
  // 350 px for 10 kHz: the third peak (993 Hz) by column 34, the notch after it (1159 Hz) by column 40.
  const toolkit::Point peak = comb[17], notch = comb[20];
  ASSERT_LT(peak.y + 20, notch.y);
  EXPECT_TRUE(tolvanel::test::near(canvas.at(int(peak.x), int(std::round(peak.y))), {0xFF, 0x8A, 0x3D}, 40));
  EXPECT_LT(canvas.at(int(notch.x), int(peak.y)).r, 100);  // over the notch: no amber, at most the sweep's grey ends
}

TEST(FlangerView, FramesPaintedWhereTheyChangedAreTheWholeFrames) {
  // The sweep moves the curves and the note from frame to frame; the still
  // parts and the note stay recorded until they change, and a window paints
  // only the damage over its last picture.
  const toolkit::Rectangle bounds{30, 40, 400, 250};  // in a window of 900 x 600, which it fills less than half of
  constexpr float kZoom = 1.25f;
  const int w = int(900 * kZoom), h = int(600 * kZoom);
  FlangerView v = view(2, 3, 0.6f, 0.5f);
  v.rate_hz = 1;
  LeafHarness<ParamEdit> harness(v, bounds);
  tolvanel::test::Canvas window(w, h, kZoom), whole(w, h, kZoom);
  toolkit::render::FrameDamage damage;
  int partial_frames = 0;
  for (int frame = 0; frame < 24; ++frame) {
    tolvanel::test::set_frozen_clock(frame / 30.0);
    if (frame == 12) {  // the feedback turns: the ends of the sweep are drawn afresh
      v.feedback = -0.7f;
      harness.rebuild(v);
    }
    damage.begin_frame() = harness.draw();
    damage.finish_frame(toolkit::testing::fonts(), kZoom, w, h);
    cairo_t* cr = cairo_create(window.surface());
    if (damage.whole()) {
      window.backend().render(damage.frame(), cr, kZoom, toolkit::Color::WHITE);
    } else {
      window.backend().render(damage.frame(), cr, kZoom, toolkit::Color::WHITE, damage.rects());
      ++partial_frames;
    }
    cairo_destroy(cr);
    cairo_surface_flush(window.surface());
    whole.paint(damage.frame());
    // Within a level or two: a blend put straight into the pixels rounds
    // apart from Cairo's. A part left unpainted, or painted stale, is far more.
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const tolvanel::test::Rgb a = window.at(x, y), b = whole.at(x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      }
    ASSERT_LE(worst, 2) << "frame " << frame;
  }
  EXPECT_EQ(partial_frames, 23);
}

}  // namespace
}  // namespace palewick::widgets
