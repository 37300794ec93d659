// The organ page's response curves against the sound: each curve, at a few
// grid points, matches the level the organ's own voicing renders for a sine at
// that frequency; and the curves' edges (clamps, NaN, the low cut's threshold).

#include "src/editor/voicing_plots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "src/engine/compact_organ.h"
#include "src/engine/continental_organ.h"
#include "support/tone_analysis.h"

namespace tolvanel::editor {
namespace {

using test::to_db;

// A rate well above the plotted band keeps the trapezoidal ladders close to
// their analogue models.
constexpr float kRate = 96000.0f;

// The level in dB at which a voicing, fed a unit sine on its input, renders
// that sine once every smoothed gain and filter has settled.
double rendered_db(const std::function<float(float)>& voice, double hz) {
  std::vector<float> out;
  for (std::size_t n = 0; n < 48000; ++n) {
    const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / kRate));
    const float y = voice(x);
    if (n >= 24000) out.push_back(y);
  }
  return to_db(test::tone_amplitude(out, kRate, hz));
}

// Grid points from 64 Hz to 2 kHz, where the rendered ladders follow the
// analogue ones to well within a tenth of a decibel.
constexpr std::size_t kProbes[] = {40, 80, 120, 160};

TEST(VoicingPlots, ContinentalCurvesMatchTheRenderedPaths) {
  struct Case {
    const char* name;
    std::array<float, 6> sliders;
    float corner_hz, tilt, low_cut_hz;
    double tolerance_db;
  };
  // The reed's 2 kHz low-pass is a one-pole whose phase trails the analogue
  // one's; where the tilt adds the mix and its high-passed part that shows as
  // a few tenths of a decibel around the corner.
  const Case cases[] = {
      {"flute at 400 Hz over the low cut", {0, 8, 0, 0, 8, 0}, 400.0f, 0.0f, 105.0f, 0.1},
      {"flute at 1500 Hz, no low cut", {0, 8, 0, 0, 8, 0}, 1500.0f, 0.0f, 0.0f, 0.1},
      {"reed with tilt over the low cut", {0, 8, 0, 0, 0, 8}, 150.0f, 0.66f, 105.0f, 0.4},
      {"reed at half level, full tilt", {0, 8, 0, 0, 0, 4}, 150.0f, 1.0f, 300.0f, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool flute = c.sliders[4] > 0;
    const std::vector<float> curve =
        flute ? flute_curve_points(c.corner_hz, c.low_cut_hz, flute_gain_db(c.sliders[4]))
              : reed_curve_points(c.tilt, c.low_cut_hz, reed_gain_db(c.sliders[5]));
    for (std::size_t i : kProbes) {
      engine::ContinentalOrgan organ(kRate);
      engine::ContinentalSettings s;
      s.sliders = c.sliders;
      s.flute_corner_hz = c.corner_hz;
      s.tilt = c.tilt;
      s.low_cut_hz = c.low_cut_hz;
      const auto voice = [&](float x) { return organ.voice(s, {0, x, 0, 0, 0, 0, 0}, 0); };
      // The path's fixed output scale of 0.015 is not part of the plot.
      EXPECT_NEAR(rendered_db(voice, curve_frequency(i)) - to_db(0.015), curve[i], c.tolerance_db)
          << curve_frequency(i) << " Hz";
    }
  }
}

TEST(VoicingPlots, FilterRowCurvesMatchTheRenderedRoundCircuits) {
  // MTB On with one booster footage feeds one bus into one circuit, without
  // the treble lift; each circuit has its own trim.
  struct Case {
    unsigned circuit;
    std::size_t bus;
    int footage;  // 0 16', 1 8', 2 4'
    float trim_db;
  };
  const Case cases[] = {{0, 0, 0, 3.95f}, {1, 4, 1, 4.04f}, {3, 9, 2, -4.94f}, {5, 11, 2, 0.0f}};
  for (const Case& c : cases) {
    for (float scale : {0.25f, 1.0f, 4.0f}) {
      SCOPED_TRACE(testing::Message() << "circuit " << c.circuit << " at scale " << scale);
      const std::vector<float> curve = tone_curve_points(c.circuit, scale);
      for (std::size_t i : kProbes) {
        engine::CompactOrgan organ(kRate);
        engine::CompactSettings s;
        s.tabs = {};
        s.mtb_on = true;
        s.booster_16 = c.footage == 0;
        s.booster_8 = c.footage == 1;
        s.booster_4 = c.footage == 2;
        s.round_scale = scale;
        const auto voice = [&](float x) {
          std::array<float, 12> buses{};
          buses[c.bus] = x;
          return organ.voice(s, buses, 0.0f, 0);
        };
        // Output scale 0.02 and the round path's -1.96 dB, then the trim.
        const double fixed_db = to_db(0.02) - 1.96 + c.trim_db;
        EXPECT_NEAR(rendered_db(voice, curve_frequency(i)) - fixed_db, curve[i], 0.1) << curve_frequency(i) << " Hz";
      }
    }
  }
}

TEST(VoicingPlots, SharpVoiceCurvesMatchTheRenderedFormants) {
  // One tab at a time reaches one formant: Oboe 8' and Trumpet 8' from the 8'
  // sum, Strings 4' from the 4' sum.
  struct Case {
    std::size_t tab, bus, band;
  };
  const Case cases[] = {{2, 4, 0}, {3, 5, 1}, {6, 8, 2}};
  for (const Case& c : cases) {
    for (float shift : {1.0f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << "band " << c.band << " shifted by " << shift);
      const engine::CompactSettings fixed;
      const std::vector<ToneCurve> curves =
          band_curves(fixed.formants, shift, kSharpVoiceColours, kSharpVoiceLegends, 0, 3);
      ASSERT_EQ(curves.size(), 3u);
      EXPECT_EQ(curves[c.band].name, kSharpVoiceLegends[c.band]);
      for (std::size_t i : {60, 100, 120, 140, 170}) {
        engine::CompactOrgan organ(kRate);
        engine::CompactSettings s;
        s.tabs = {};
        s.tabs[c.tab] = true;
        s.sharp_shift = shift;
        const auto voice = [&](float x) {
          std::array<float, 12> buses{};
          buses[c.bus] = x;
          return organ.voice(s, buses, 0.0f, 0);
        };
        EXPECT_NEAR(rendered_db(voice, curve_frequency(i)) - to_db(0.02), curves[c.band].values[i], 0.15)
            << curve_frequency(i) << " Hz";
      }
    }
  }
}

TEST(VoicingPlots, GridRunsFromTwentyHertzToTwentyKilohertz) {
  EXPECT_FLOAT_EQ(curve_frequency(0), 20.0f);
  EXPECT_NEAR(curve_frequency(kCurvePoints - 1), 20000.0f, 0.01f);
  EXPECT_EQ(tone_curve_points(0, 1.0f).size(), kCurvePoints);
  EXPECT_EQ(band_curve_points(689, 2.74f, 6.56f).size(), kCurvePoints);
}

TEST(VoicingPlots, RoundCircuitEdges) {
  // Unity far below every corner, even for the slowest circuit.
  for (unsigned row = 0; row < 6; ++row) {
    for (float scale : {0.25f, 1.0f, 4.0f}) {
      EXPECT_NEAR(to_db(voicing_magnitude(row, scale, 1.0f)), 0.0, 0.02) << row << " at " << scale;
    }
  }
  EXPECT_NEAR(to_db(voicing_magnitude(0, 1.0f, 1000.0f)), -34.3, 0.1);
  EXPECT_NEAR(to_db(voicing_magnitude(0, 1.0f, 20000.0f)), -109.4, 0.1);
  // The scale is clamped to 0.25..4 and rows past the last use the last.
  EXPECT_EQ(tone_curve_points(2, 0.1f), tone_curve_points(2, 0.25f));
  EXPECT_EQ(tone_curve_points(2, 9.0f), tone_curve_points(2, 4.0f));
  EXPECT_EQ(tone_curve_points(7, 1.0f), tone_curve_points(5, 1.0f));
  EXPECT_EQ(tone_curve_points(3, std::nanf("")), tone_curve_points(3, 1.0f));
  EXPECT_EQ(octave_voicing_curves(1.0f, kFilterRowColours, 4, 9).size(), 2u);
}

TEST(VoicingPlots, FormantPeakHasTheBandGainAtItsMovedCentre) {
  const std::size_t near_689 = 122;  // 683 Hz on the grid
  EXPECT_NEAR(band_curve_points(689.0f, 2.74f, 6.56f)[near_689], 6.56f, 0.05f);
  EXPECT_NEAR(band_curve_points(curve_frequency(near_689), 2.74f, 6.56f)[near_689], 6.56f, 1e-4f);
  const engine::CompactSettings fixed;
  const std::vector<ToneCurve> shifted =
      band_curves(fixed.formants, 2.0f, kSharpVoiceColours, kSharpVoiceLegends, 0, 1);
  ASSERT_EQ(shifted.size(), 1u);
  const auto peak = std::max_element(shifted[0].values.begin(), shifted[0].values.end()) - shifted[0].values.begin();
  EXPECT_NEAR(curve_frequency(static_cast<std::size_t>(peak)), 1378.0f, 1378.0f * 0.015f);
}

TEST(VoicingPlots, ContinentalPathEdges) {
  // The flute ladder is -3 dB at its corner and flat far below it.
  const std::size_t corner_point = 130;
  const std::vector<float> flute = flute_curve_points(curve_frequency(corner_point), 0.0f, 0.0f);
  EXPECT_NEAR(flute[corner_point], -3.0f, 0.02f);
  EXPECT_NEAR(flute_curve_points(1000.0f, 0.0f, 0.0f)[0], 0.0f, 0.01f);
  // The low cut starts at 20 Hz: just below it the curve has no high-pass.
  EXPECT_NEAR(reed_curve_points(0.0f, 19.9f, 0.0f)[0], 0.0f, 1e-4f);
  EXPECT_NEAR(reed_curve_points(0.0f, 20.0f, 0.0f)[0], -3.01f, 0.01f);
  // A tilt past 1 acts as 1: up to +9.54 dB in the treble.
  EXPECT_EQ(reed_curve_points(1.5f, 0.0f, 0.0f), reed_curve_points(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(reed_curve_points(1.0f, 0.0f, 0.0f).back(), 9.54f, 0.05f);
  // Slider gains: down or NaN puts the flute 101 dB down (the plot's bottom),
  // half way is 6.02 dB below full.
  EXPECT_FLOAT_EQ(flute_gain_db(0.0f), -101.0f);
  EXPECT_FLOAT_EQ(flute_gain_db(std::nanf("")), -101.0f);
  EXPECT_FLOAT_EQ(reed_gain_db(-1.0f), -120.0f);
  EXPECT_FLOAT_EQ(flute_gain_db(8.0f), 19.0f);
  EXPECT_NEAR(reed_gain_db(4.0f) - reed_gain_db(8.0f), -6.02f, 0.01f);
  EXPECT_FLOAT_EQ(reed_gain_db(12.0f), 0.0f);
}

}  // namespace
}  // namespace tolvanel::editor
