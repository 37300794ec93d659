// The delay display: its repeats, its time span, its handles (which shift
// when a synced delay has no echo point), what their drags edit, the loop
// curves against the running loop filter, what a redraw records again, and
// pixels.

#include <gtest/gtest.h>

#include <set>

#include "fernhook/effects/cut_filter.h"
#include "fernhook/params/fx.h"
#include "palewick/metrics.h"
#include "palewick/widgets/delay_taps.h"
#include "support.h"
#include "support/canvas.h"
#include "support/tone_analysis.h"

namespace palewick::widgets {
namespace {

namespace fx = fernhook::effects;
using tolvanel::test::LeafHarness;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;
using Handle = DelayTapsView::Handle;

const toolkit::Rectangle kBounds{0, 0, 416, 316};  // plot 400 x 300: taps 174 high, baseline at 182

TEST(DelayTapsGeometry, RepeatsFadeOnAFortyEightDecibelScale) {
  struct Case {
    const char* name;
    float time_s, feedback, span_s;
    std::size_t repeats;
  };
  const Case cases[] = {
      {"no feedback: only the dry tap", 0.25f, 0, 2, 0},
      {"0.95: stops at the right edge, the 8th on it", 0.25f, 0.95f, 2, 8},
      {"0.5: the 8th (-48.2 dB) is not drawn", 0.1f, 0.5f, 2, 7},
      {"NaN feedback", 0.25f, NAN, 2, 0},
  };
  for (const Case& c : cases) {
    const DelayTapsLayout l = delay_taps_layout(kBounds, c.span_s);
    const std::vector<DelayRepeat> r = delay_repeats(l, c.time_s, c.feedback, ACCENT, 0.12f);
    EXPECT_EQ(r.size(), c.repeats) << c.name;
    if (c.repeats == 8) {
      EXPECT_FLOAT_EQ(r.back().top.x, l.plot.right()) << c.name;
    }
  }
  const DelayTapsLayout l = delay_taps_layout(kBounds, 2);
  EXPECT_FLOAT_EQ(l.taps_height, 174);
  EXPECT_FLOAT_EQ(l.baseline, 182);
  const std::vector<DelayRepeat> half = delay_repeats(l, 0.1f, 0.5f, ACCENT, 0.12f);
  // The first repeat's level is 1 - 6.0206 / 48 ≈ 0.875, and the second loses twice as many dB.
  EXPECT_NEAR(half[0].level, 1 - 6.0206f / 48, 1e-4f);  // -6 dB
  EXPECT_NEAR(half[1].level, 1 - 12.0412f / 48, 1e-4f);
  EXPECT_FLOAT_EQ(echo_level(1), 1);
  EXPECT_FLOAT_EQ(echo_level(0), 0);
  // An amplitude of 0.001 is 60 dB down, past the 48 dB floor, so it draws at 0.
  EXPECT_FLOAT_EQ(echo_level(0.001f), 0);  // -60 dB
  // Cuts at 20 Hz and 20 kHz give a darkness of 0.12, the same value these tests pass to
  // delay_repeats; a low cut above the high cut gives 0.62.
  EXPECT_FLOAT_EQ(loop_darkness(20, 20000), 0.12f);
  EXPECT_FLOAT_EQ(loop_darkness(2000, 1000), 0.62f);
}

struct DelayFixture : ::testing::Test {
  fernhook::params::DelayParams d{fx::kInitFxSettings};
  // Builds a view on the fixture's cut parameters. With free_time it also receives the time and
  // feedback parameters as echo_params, which adds the echo handle; a synced view leaves them
  // unset.
  DelayTapsView view(bool free_time, float time_s, float feedback) {
    DelayTapsView v(d.lcut, d.hcut, ACCENT);
    if (free_time) v.echo_params = DelayEchoParams{&d.time, &d.fb};
    v.time_s = time_s;
    v.feedback = feedback;
    return v;
  }
};

TEST_F(DelayFixture, TimeSpanAndHandlesShiftWhenTheDelayIsSynced) {
  d.lcut.set_plain_value(200);
  d.hcut.set_plain_value(5000);
  const DelayTapsView free = view(true, 0.5f, 0.5f), synced = view(false, 0.5f, 0.5f);
  // At a time of 0.5 s the free delay spans 2 s; a synced delay's span depends on its time, as the
  // next three cases show.
  EXPECT_FLOAT_EQ(delay_span_s(free.echo_params, 0.5f), 2.0f);  // the longest Delay Time
  EXPECT_FLOAT_EQ(delay_span_s(std::nullopt, 0.5f), 3.25f);
  EXPECT_FLOAT_EQ(delay_span_s(std::nullopt, 0.01f), 0.6f);
  EXPECT_FLOAT_EQ(delay_span_s(std::nullopt, 4), 8);

  EXPECT_EQ(free.handle_kinds(), (std::vector{Handle::Echo, Handle::LowCut, Handle::HighCut}));
  EXPECT_EQ(synced.handle_kinds(), (std::vector{Handle::LowCut, Handle::HighCut}));
  const DelayTapsLayout lf = delay_taps_layout(kBounds, 2.0f), ls = delay_taps_layout(kBounds, 3.25f);
  const std::vector<toolkit::Point> hf = free.handles(lf), hs = synced.handles(ls);
  EXPECT_EQ(hf[1], hs[0]);  // the loop points do not depend on the time span
  EXPECT_EQ(hf[2], hs[1]);
  // The echo handle, traced: x = 8 + 0.5 s / 2 s × 400 = 108, and y = 182 - 0.875 × 174 × 0.9 for
  // feedback 0.5, which is 6.02 dB down.
  EXPECT_NEAR(hf[0].x, 8 + 0.25f * 400, 1e-3f);
  EXPECT_NEAR(hf[0].y, 182 - (1 - 6.0206f / 48) * 174 * 0.9f, 1e-3f);
  EXPECT_NEAR(hf[1].x, 8 + freq_to_unit(200) * 400, 1e-3f);
  // The free delay's echo handle edits time and then feedback. A synced view's first handle edits
  // the low cut, and an index past its two handles edits nothing.
  EXPECT_EQ(free.handle_params(0).list()[1], &d.fb);
  EXPECT_EQ(synced.handle_params(0).list()[0], &d.lcut);
  EXPECT_TRUE(synced.handle_params(2).empty());
  // No feedback: the echo point rests 1 px above the baseline.
  EXPECT_FLOAT_EQ(echo_point(lf, 0.5f, 0).y, 181);
}

TEST_F(DelayFixture, EchoDragSetsTimeAcrossAndFeedbackUp) {
  d.time.set_plain_value(0.5f);
  d.fb.set_plain_value(0.25f);
  LeafHarness<ParamEdit> h(view(true, 0.5f, 0.25f), kBounds);
  const DelayTapsLayout l = delay_taps_layout(kBounds, 2);
  const toolkit::Point echo = echo_point(l, 0.5f, 0.25f);
  h.send(move(echo.x, echo.y));
  h.send(press());
  h.send(move(8 + 400 * 0.6f, 182 - 0.9f * 174 * 0.75f));  // 1.2 s; a level of 0.75: -12 dB
  h.send(release());
  // There are two messages of each kind, one per parameter, and the third and fourth carry the new
  // normalized time and feedback.
  ASSERT_EQ(tags(h.messages), "BBSSEE");
  // The drag ended at x = 248, 0.6 of the plot, so the time is 0.6 × 2 s = 1.2 s. Its height gives
  // a level of 0.75, 48 × 0.25 = 12 dB down, so the feedback is 10^(-12/20) ≈ 0.251.
  EXPECT_NEAR(d.time.preview_plain(h.messages[2].normalized), 1.2f, 1e-3f);
  EXPECT_NEAR(d.fb.preview_plain(h.messages[3].normalized), std::pow(10.0f, -12.0f / 20), 1e-3f);
  // Below the baseline the feedback holds at the floor, since 10^-2.4 is exactly 48 dB down; far
  // to the left of the plot, the time holds at 0.
  EXPECT_FLOAT_EQ(echo_feedback_at(l, l.baseline + 40), std::pow(10.0f, -2.4f));
  EXPECT_FLOAT_EQ(echo_time_at(l, -100), 0);
}

TEST_F(DelayFixture, ASyncedDelaysFirstHandleIsTheLowCut) {
  d.lcut.set_plain_value(200);
  d.hcut.set_plain_value(5000);
  LeafHarness<ParamEdit> h(view(false, 0.5f, 0.5f), kBounds);
  const toolkit::Point low = view(false, 0.5f, 0.5f).handles(delay_taps_layout(kBounds, 3.25f))[0];
  h.send(move(low.x, low.y));
  h.send(press());
  // The drag also moves 30 px down, yet only the low cut changes, to 400 Hz within half a hertz.
  h.send(move(8 + 400 * freq_to_unit(400), low.y + 30));  // across to 400 Hz; up and down is ignored
  h.send(release());
  ASSERT_EQ(tags(h.messages), "BSE");
  EXPECT_EQ(h.messages[1].param.param, &d.lcut);
  EXPECT_NEAR(d.lcut.preview_plain(h.messages[1].normalized), 400, 0.5f);
}

TEST_F(DelayFixture, DoubleClickOnTheEchoResetsTimeAndFeedback) {
  d.time.set_plain_value(1.5f);
  d.fb.set_plain_value(0.8f);
  LeafHarness<ParamEdit> h(view(true, 1.5f, 0.8f), kBounds);
  const toolkit::Point echo = echo_point(delay_taps_layout(kBounds, 2), 1.5f, 0.8f);
  h.send(move(echo.x, echo.y));
  for (int i = 0; i < 2; ++i) {
    h.send(press());
    h.send(release());
  }
  // The first click grabs both echo parameters without changing them. The second click resets each
  // in turn: time in messages 4 to 6, feedback in messages 7 to 9.
  EXPECT_EQ(tags(h.messages), "BBEEBSEBSE");
  EXPECT_EQ(h.messages[5].param.param, &d.time);
  EXPECT_EQ(h.messages[8].param.param, &d.fb);
}

TEST(DelayTapsGeometry, LoopCurvesFollowTheRunningLoopFilter) {
  const float lc = 300, hc = 3000;
  const DelayTapsLayout l = delay_taps_layout({0, 0, 316, 400}, 2);  // a 300 px loop plot: 200 Hz at column 100
  // For 1 and 3 passes, a sine at 200 Hz and at 2 kHz is run through that many filters in series
  // at DISPLAY_RATE. Its measured gain, brought back to a single pass by the passes-th root, must
  // place the curve point within 0.1 px.
  for (int passes : {1, 3}) {
    const std::vector<toolkit::Point> curve = loop_curve(l, lc, hc, passes);
    ASSERT_EQ(curve.size(), 300u);
    for (const auto& [column, hz] : {std::pair{100, 200.0}, std::pair{200, 2000.0}}) {
      std::vector<fx::CutFilter> loop(static_cast<std::size_t>(passes));
      const fx::CutCoefs c = fx::cut_coefs(lc, hc, DISPLAY_RATE);
      const std::vector<float> in = tolvanel::test::sine(24000, DISPLAY_RATE, hz, 0.5);
      std::vector<float> out;
      for (float x : in) {
        for (fx::CutFilter& f : loop) x = f.step(x, c);
        out.push_back(x);
      }
      // Only the last 4800 of the 24000 samples are measured, after the filters' start-up has
      // passed.
      const std::span<const float> tail_in(in.end() - 4800, in.end()), tail_out(out.end() - 4800, out.end());
      const double gain = tolvanel::test::bin_amplitude(tail_out, DISPLAY_RATE, hz) /
                          tolvanel::test::bin_amplitude(tail_in, DISPLAY_RATE, hz);
      const float expected = l.loop.y + filter_plot_level(float(std::pow(gain, 1.0 / passes)), float(passes)) *
                                            l.loop.height;
      EXPECT_NEAR(curve[std::size_t(column)].y, expected, 0.1f) << passes << " passes at " << hz << " Hz";
    }
  }
  // Both cuts off: flat on the 0 dB line, 1/7 down the plot.
  for (const toolkit::Point& p : loop_curve(l, 20, 20000, 3)) EXPECT_NEAR(p.y, l.loop.y + l.loop.height / 7, 1e-3f);
}

// The geometry a frame draws, by the recording that holds it.
std::set<const toolkit::geometry::GeometryData*> drawn_geometry(const toolkit::render::DisplayList& list) {
  // Collects the geometry of each Geometry command in a display list; a pointer found in two lists
  // means that drawing was kept rather than recorded again.
  std::set<const toolkit::geometry::GeometryData*> drawn;
  for (const toolkit::render::Command& c : list.commands) {
    if (const auto* g = std::get_if<toolkit::render::cmd::Geometry>(&c)) drawn.insert(g->geometry.data());
  }
  return drawn;
}

TEST_F(DelayFixture, ATimeThatMovesRecordsTheTapsAgainAndKeepsTheLoopsCurves) {
  // The frames are kept, so that no drawing of one can take the address of one before it.
  LeafHarness<ParamEdit> h(view(true, 0.4f, 0.6f), kBounds);
  const toolkit::render::DisplayList first = h.draw();
  h.rebuild(view(true, 0.45f, 0.6f));
  const toolkit::render::DisplayList second = h.draw();
  const auto before = drawn_geometry(first), after = drawn_geometry(second);
  const float baseline = delay_taps_layout(kBounds, 2).baseline;
  std::size_t kept = 0;
  // A piece found in both frames was reused. After the time moves from 0.4 s to 0.45 s, each
  // reused piece must lie below the baseline, in the loop's plot.
  for (const toolkit::geometry::GeometryData* g : after) {
    if (!before.count(g)) continue;
    ++kept;
    EXPECT_GT(g->bounds.y, baseline) << "a kept drawing above the loop's plot";
  }
  EXPECT_GT(kept, 0u);
  // A cut that moves changes both: the loop's curves and the repeats' shades.
  d.lcut.set_plain_value(400);
  h.rebuild(view(true, 0.45f, 0.6f));
  const toolkit::render::DisplayList third = h.draw();
  // Once the low cut moves to 400 Hz, no geometry from the previous frame may appear again.
  for (const toolkit::geometry::GeometryData* g : drawn_geometry(third)) EXPECT_FALSE(after.count(g));
}

TEST_F(DelayFixture, PixelsOfTheDryTapARepeatAndTheEchoPoint) {
  LeafHarness<ParamEdit> h(view(true, 0.4f, 0.6f), kBounds);
  tolvanel::test::Canvas canvas(int(kBounds.width), int(kBounds.height));
  canvas.paint(h.draw());
  const DelayTapsLayout l = delay_taps_layout(kBounds, 2);
  EXPECT_TRUE(tolvanel::test::near(canvas.at(8, 100), {0x9A, 0xA0, 0xA8}));  // the dry tap in TEXT_DIM
  const toolkit::Point echo = echo_point(l, 0.4f, 0.6f);
  EXPECT_TRUE(tolvanel::test::near(canvas.at(int(echo.x), int(echo.y)), {0xFF, 0x8A, 0x3D}));
  const DelayRepeat second = delay_repeats(l, 0.4f, 0.6f, ACCENT, 0.12f)[1];
  // Sampled 4 px above the baseline, the second repeat's bar has a red channel above 120, while 20
  // px to its right the picture is near black, with a luma under 30.
  const tolvanel::test::Rgb bar = canvas.at(int(second.top.x), int(l.baseline - 4));
  EXPECT_GT(bar.r, 120);  // an amber bar, a little faded
  EXPECT_LT(tolvanel::test::luma(canvas.at(int(second.top.x + 20), int(l.baseline - 4))), 30);
}

}  // namespace
}  // namespace palewick::widgets
