// The EQ display: its five handles, which parameters a drag of each edits and
// which way, the lit handles, its curve against the running EQ, and pixels.

#include <gtest/gtest.h>

#include "fernhook/effects/eq.h"
#include "palewick/metrics.h"
#include "palewick/widgets/eq_curve.h"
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

// The plot insets the bounds by 8 px on each side: 416 - 16 = 400 wide, 216 - 16 = 200 high.
const toolkit::Rectangle kBounds{0, 0, 416, 216};
const toolkit::Rectangle kPlot{8, 8, 400, 200};

// Every handle gets a distinct frequency and gain so that no two handles overlap.
struct EqFixture : ::testing::Test {
  fernhook::params::EqParams eq{fx::kInitFxSettings};
  EqFixture() {
    eq.lcut.set_plain_value(40);
    eq.lfreq.set_plain_value(100);
    eq.lgain.set_plain_value(6);
    eq.mfreq.set_plain_value(1000);
    eq.mgain.set_plain_value(-12);
    eq.mq.set_plain_value(2);
    eq.hfreq.set_plain_value(8000);
    eq.hgain.set_plain_value(3);
    eq.hcut.set_plain_value(16000);
  }
  // Where handle k sits now.
  toolkit::Point handle(std::size_t k) const { return eq_handles(kPlot, eq_shown_values(eq))[k]; }
};

TEST_F(EqFixture, FiveHandlesAtTheirFrequenciesAndGains) {
  struct Case {
    const char* name;
    float hz, db;
  };
  const Case cases[] = {{"low cut", 40, 0},     {"low band", 100, 6},  {"mid band", 1000, -12},
                        {"high band", 8000, 3}, {"high cut", 16000, 0}};
  const auto handles = eq_handles(kPlot, eq_shown_values(eq));
  for (std::size_t k = 0; k < EQ_HANDLE_COUNT; ++k) {
    EXPECT_NEAR(handles[k].x, 8 + 400 * freq_to_unit(cases[k].hz), 0.01f) << cases[k].name;
    // The plot spans 48 dB with 0 dB in the middle. The low band at +6 dB lands at 8 + 200 * (0.5
    // - 0.125) = 83, and the cuts at 0 dB land at 108.
    EXPECT_NEAR(handles[k].y, 8 + 200 * (0.5f - cases[k].db / 48), 0.01f) << cases[k].name;
  }
  // Gains beyond the +-24 dB of the plot sit on its edges.
  fx::EqValues v = eq_shown_values(eq);
  v.lgain = 30;
  // +30 dB is held at the top edge, y 8, and a NaN gain lands on the 0 dB line at y 108.
  v.mgain = NAN;
  EXPECT_FLOAT_EQ(eq_handles(kPlot, v)[1].y, 8);
  EXPECT_FLOAT_EQ(eq_handles(kPlot, v)[2].y, 108);
}

TEST_F(EqFixture, EachHandleDragsItsOwnParametersTheRightWay) {
  struct Case {
    std::size_t handle;
    const framework::FloatParam* freq;
    const framework::FloatParam* gain;  // none for a cut
  };
  const Case cases[] = {{0, &eq.lcut, nullptr}, {1, &eq.lfreq, &eq.lgain}, {2, &eq.mfreq, &eq.mgain},
                        {3, &eq.hfreq, &eq.hgain}, {4, &eq.hcut, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    // These values are read before the drag, so they can serve as the baseline for the direction
    // of each set.
    const float freq_before = c.freq->unmodulated_normalized_value();
    const float gain_before = c.gain ? c.gain->unmodulated_normalized_value() : 0;
    LeafHarness<ParamEdit> h(EqCurveView(eq, ACCENT), kBounds);
    const toolkit::Point p = handle(c.handle);
    h.send(move(p.x, p.y));
    h.send(press());
    // Moving 12 px left lowers the frequency and moving 10 px up raises the gain.
    h.send(move(p.x - 12, p.y - 10));  // lower and louder
    h.send(release());
    // A band opens two gestures (frequency, then gain), sets both, and ends both, with the gain's
    // end last. A cut has only its frequency.
    ASSERT_EQ(tags(h.messages), c.gain ? "BBSSEE" : "BSE");
    EXPECT_EQ(h.messages[0].param.param, c.freq);
    EXPECT_LT(h.messages[c.gain ? 2 : 1].normalized, freq_before);
    if (c.gain) {
      EXPECT_EQ(h.messages[1].param.param, c.gain);
      EXPECT_GT(h.messages[3].normalized, gain_before);
      EXPECT_EQ(h.messages[5].param.param, c.gain);
    }
  }
}

TEST_F(EqFixture, TiesGoToTheEarlierHandleAndTheTopAsksForTwentyFourDecibels) {
  // At 100 Hz and 0 dB the low band's handle lies exactly on the low cut's handle.
  eq.lcut.set_plain_value(100);
  eq.lgain.set_plain_value(0);  // the low band now sits on the low cut
  LeafHarness<ParamEdit> h(EqCurveView(eq, ACCENT), kBounds);
  // A press 2 px below the shared point, with no movement, gives only a begin and an end on handle
  // 0.
  h.send(move(handle(0).x, handle(0).y + 2));
  h.send(press());
  h.send(release());
  // take() empties the messages, so the second gesture below is checked on its own.
  EXPECT_EQ(tags(h.take()), "BE");
  EXPECT_EQ(h.state<EqCurveState>().drag.hovered, 0u);

  const toolkit::Point mid = handle(2);
  h.send(move(mid.x, mid.y));
  h.send(press());
  // y -50 is past the plot's +24 dB top. The mid gain tops out at +18 dB, so its set clamps to
  // normalized 1.0.
  h.send(move(mid.x, -50));  // above the plot: +24 dB, past the gain's +18
  h.send(release());
  const std::vector<ParamEdit> edits = h.take();
  const auto gain_set = std::find_if(edits.begin(), edits.end(), [&](const ParamEdit& e) {
    return e.tag == ParamEdit::Tag::Set && e.param.param == &eq.mgain;
  });
  ASSERT_NE(gain_set, edits.end());
  EXPECT_FLOAT_EQ(gain_set->normalized, 1.0f);
}

TEST_F(EqFixture, HandlesAreLitWhileTheirSectionIsOn) {
  struct Case {
    const char* name;
    std::size_t handle;
    void (*set)(fernhook::params::EqParams&);
    bool lit;
  };
  // A band is lit once its gain is at +-0.02 dB but not at +0.005 dB. The cuts are off only at 20
  // Hz and 20 kHz.
  const Case cases[] = {
      {"band at +0.005 dB", 1, [](auto& e) { e.lgain.set_plain_value(0.005f); }, false},
      {"band at +0.02 dB", 1, [](auto& e) { e.lgain.set_plain_value(0.02f); }, true},
      {"band at -0.02 dB", 2, [](auto& e) { e.mgain.set_plain_value(-0.02f); }, true},
      {"low cut off at 20 Hz", 0, [](auto& e) { e.lcut.set_plain_value(20); }, false},
      {"low cut at 21 Hz", 0, [](auto& e) { e.lcut.set_plain_value(21); }, true},
      {"high cut off at 20 kHz", 4, [](auto& e) { e.hcut.set_plain_value(20000); }, false},
      // The far ends of the cuts' ranges still cut.
      {"low cut at the top of its range", 0, [](auto& e) { e.lcut.set_plain_value(1000); }, true},
      {"high cut at the bottom of its range", 4, [](auto& e) { e.hcut.set_plain_value(1000); }, true},
  };
  for (const Case& c : cases) {
    // Each case builds fresh parameters so that no setting carries over from an earlier case.
    fernhook::params::EqParams params{fx::kInitFxSettings};
    c.set(params);
    EXPECT_EQ(eq_handle_lit(params, c.handle), c.lit) << c.name;
    // The handles are the last five quads drawn, in order.
    LeafHarness<ParamEdit> h(EqCurveView(params, ACCENT), kBounds);
    const auto quads = tolvanel::test::commands_of<toolkit::render::cmd::Quad>(h.draw());
    // Counting from the end, handle k is quads[size - 5 + k].
    const auto& dot = quads[quads.size() - EQ_HANDLE_COUNT + c.handle];
    EXPECT_EQ(std::get<Color>(dot.background), c.lit ? ACCENT : TRACK) << c.name;
  }
}

TEST_F(EqFixture, CurveFollowsTheRunningEq) {
  // A 300 px plot puts 200 Hz at column 100 and 2 kHz at column 200.
  const toolkit::Rectangle plot{0, 0, 300, 96};
  const fx::EqValues v = eq_shown_values(eq);
  const std::vector<toolkit::Point> curve = eq_curve(plot, v);
  // One curve point is drawn per column of the 300 px plot.
  ASSERT_EQ(curve.size(), 300u);
  fx::FxSettings s = fx::kInitFxSettings;
  s.eq_lcut = v.lcut, s.eq_lfreq = v.lfreq, s.eq_lgain = v.lgain, s.eq_mfreq = v.mfreq, s.eq_mgain = v.mgain;
  // The shown values are copied into the running EQ's settings with mix 1, so the output is fully
  // processed.
  s.eq_mq = v.mq, s.eq_hfreq = v.hfreq, s.eq_hgain = v.hgain, s.eq_hcut = v.hcut, s.eq_mix = 1;
  for (const auto& [column, hz] : {std::pair{100, 200.0}, std::pair{200, 2000.0}}) {
    fx::EqFx running(DISPLAY_RATE);
    const std::vector<float> in = tolvanel::test::sine(24000, DISPLAY_RATE, hz, 0.5);
    std::vector<float> out;
    for (float x : in) out.push_back(running.process({x, x}, s).left);
    // Only the last 4800 of 24000 samples are compared, after the filters have settled. The
    // measured gain is the output's amplitude at the tone's bin divided by the input's.
    const std::span<const float> tail_in(in.end() - 4800, in.end()), tail_out(out.end() - 4800, out.end());
    const double db = tolvanel::test::to_db(tolvanel::test::bin_amplitude(tail_out, DISPLAY_RATE, hz) /
                                            tolvanel::test::bin_amplitude(tail_in, DISPLAY_RATE, hz));
    // eq_level turns the measured dB into a fraction of the plot height, and the curve must match
    // it within 0.1 px.
    EXPECT_NEAR(curve[std::size_t(column)].y, eq_level(float(db)) * plot.height, 0.1f) << hz << " Hz";
  }
}

TEST_F(EqFixture, PixelsOfTheCutAndTheBoostedBand) {
  // A +12 dB boost gives the tint under the low band a visible height.
  eq.lgain.set_plain_value(12);
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    LeafHarness<ParamEdit> h(EqCurveView(eq, ACCENT), kBounds);
    // At scale 2 the canvas has twice the pixel density, and at() scales the logical points to
    // match.
    tolvanel::test::Canvas canvas(int(kBounds.width * scale), int(kBounds.height * scale), scale);
    canvas.paint(h.draw());
    const auto at = [&](toolkit::Point p) { return canvas.at(int(p.x * scale), int(p.y * scale)); };
    EXPECT_TRUE(tolvanel::test::near(at(handle(1)), {0xFF, 0x8A, 0x3D}));
    // The boost's tint reaches from the curve down to the 0 dB line: just above the line it is tinted.
    const toolkit::Point tinted{handle(1).x - 40, kPlot.y + kPlot.height / 2 - 3};
    const toolkit::Point clear{handle(1).x - 40, kPlot.y + 20};
    EXPECT_GT(tolvanel::test::luma(at(tinted)), tolvanel::test::luma(at(clear)) + 8);
  }
}

}  // namespace
}  // namespace palewick::widgets
