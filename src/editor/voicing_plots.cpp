/*
 * Draws the organ page's frequency responses by building the engine's own circuits and sampling
 * their analogue magnitude on one shared log grid. Those circuits are the round RC ladders,
 * formant band-passes, flute ladder, reed tilt and low cut. curve_of maps a level function over
 * the cached grid to kCurvePoints dB values. Each *_curve_points function supplies that level
 * function for one circuit. The *_curves functions pair those values with legends and colours,
 * read from the parameters or the fixed engine settings.
 */
#include "src/editor/voicing_plots.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "src/engine/compact_organ.h"
#include "src/engine/continental_organ.h"
#include "src/engine/derived_cache.h"
#include "src/engine/tpt_svf.h"
#include "src/params/tolvanel_params.h"

namespace tolvanel::editor {
namespace {

// Magnitudes are floored at 1e-9 so that a zero response shows as -180 dB instead of minus
// infinity.
float level_db(double magnitude) { return static_cast<float>(20.0 * std::log10(std::max(magnitude, 1e-9))); }

// The low cut's high-pass at a frequency, 1 when the low cut is off.
double low_cut_magnitude(float low_cut_hz, double hz) {
  // An empty corner means the low cut is off, so the curve is multiplied by 1 and stays flat.
  const std::optional<float> corner = engine::low_cut_corner_hz(low_cut_hz);
  return corner ? engine::svf_high_magnitude(hz, *corner, engine::kLowCutDamping) : 1.0;
}

// The grid's frequencies, worked out once.
const std::array<float, kCurvePoints>& curve_frequencies() {
  // The static is built on the first call only; every later call and every curve reuse the same
  // 240 frequencies.
  static const std::array<float, kCurvePoints> grid = [] {
    std::array<float, kCurvePoints> g{};
    for (std::size_t i = 0; i < kCurvePoints; ++i) g[i] = curve_frequency(i);
    return g;
  }();
  return grid;
}

// One level per grid point.
template <class F>
std::vector<float> curve_of(F&& level_at) {
  std::vector<float> levels(kCurvePoints);
  const std::array<float, kCurvePoints>& grid = curve_frequencies();
  // Each point is evaluated in double, so a curve's accuracy does not depend on float arithmetic
  // inside the level function.
  for (std::size_t i = 0; i < kCurvePoints; ++i) levels[i] = level_at(static_cast<double>(grid[i]));
  return levels;
}

// One rounding filter, built as the engine builds its circuits: at the base
// capacitance first, so that a scale it would ignore leaves that.
engine::RcNetwork<3> round_circuit(unsigned row, float scale) {
  engine::RcNetwork<3> circuit;
  // The first wiring sets the capacitors at scale 1. With a NaN scale, the second wiring computes
  // a non-finite capacitance and keeps those values, so the curve shows the base circuit.
  engine::wire_round_circuit(circuit, row, 1.0f);
  engine::wire_round_circuit(circuit, row, scale);
  return circuit;
}

double round_magnitude(const engine::AnalogLadder<3>& circuit, double hz) {
  // Dividing by the ladder's 0 Hz gain (15 kOhm over 143 kOhm) puts every round curve at 1, or 0
  // dB, at DC.
  return circuit.magnitude(hz) / static_cast<double>(engine::CompactOrgan::kRoundDcGain);
}

}  // namespace

const std::array<palewick::Color, 6> kFilterRowColours{{{0.45f, 0.65f, 0.95f, 1.0f},
                                                       {0.40f, 0.75f, 0.85f, 1.0f},
                                                       {0.40f, 0.80f, 0.65f, 1.0f},
                                                       {0.75f, 0.80f, 0.40f, 1.0f},
                                                       {0.95f, 0.70f, 0.35f, 1.0f},
                                                       {0.95f, 0.50f, 0.40f, 1.0f}}};
const std::array<palewick::Color, 3> kSharpVoiceColours{palewick::ACCENT, REED_RED, {0.95f, 0.76f, 0.30f, 1.0f}};

float curve_frequency(std::size_t i) {
  constexpr float kLow = 20.0f, kHigh = 20000.0f;
  // With 240 points the span is 239, so i = 239 gives 20 x 1000 = 20000 Hz. The max keeps the
  // divisor at 1 or more if the point count drops below 2.
  const float span = static_cast<float>(std::max<std::size_t>(kCurvePoints, 2) - 1);
  return kLow * std::pow(kHigh / kLow, static_cast<float>(i) / span);
}

float voicing_magnitude(unsigned row, float scale, float hz) {
  return static_cast<float>(round_magnitude(round_circuit(row, scale).analog_ladder(), static_cast<double>(hz)));
}

std::vector<float> tone_curve_points(unsigned row, float scale) {
  const engine::AnalogLadder<3> circuit = round_circuit(row, scale).analog_ladder();
  return curve_of([&](double hz) { return level_db(static_cast<float>(round_magnitude(circuit, hz))); });
}

std::vector<float> band_curve_points(float centre_hz, float q, float gain_db) {
  const float q_used = engine::formant_q(q);
  // For a Q inside 0.5..10 the damping is 1 / Q; for example Q = 2 gives 2 x (1 - 0.75) = 0.5.
  const float k = engine::formant_damping(q_used);
  const double gain = engine::db_to_gain(gain_db, -60.0f, 24.0f, 1.0f);
  // The voicing takes the band output over Q: a peak of 1 at the centre.
  return curve_of([&](double hz) {
    // The centre is held at 1 Hz or more so that the band-pass is always evaluated at a positive
    // frequency.
    return level_db(gain * engine::svf_band_magnitude(hz, std::max(centre_hz, 1.0f), k) / q_used);
  });
}

std::vector<float> flute_curve_points(float corner_hz, float low_cut_hz, float gain_db) {
  engine::RcNetwork<2> ladder;
  engine::wire_flute_network(ladder, 150.0f);
  // The ladder is wired at 150 Hz first and then at the corner, the same two-step order
  // round_circuit uses.
  engine::wire_flute_network(ladder, corner_hz);
  const engine::AnalogLadder<2> network = ladder.analog_ladder();
  // A gain of 0 dB gives a factor of 1; -6 dB gives about 0.5.
  const double gain = std::pow(10.0f, gain_db / 20.0f);
  return curve_of([&](double hz) {
    return level_db(gain * network.magnitude(hz) * low_cut_magnitude(low_cut_hz, hz));
  });
}

std::vector<float> reed_curve_points(float tilt, float low_cut_hz, float gain_db) {
  const float t = engine::reed_tilt_amount(tilt);
  const double gain = std::pow(10.0f, gain_db / 20.0f);
  return curve_of([&](double hz) {
    return level_db(gain * std::abs(engine::reed_tilt_response(t, hz)) * low_cut_magnitude(low_cut_hz, hz));
  });
}

float flute_gain_db(float slider) {
  const engine::ContinentalSettings fixed;
  // The flute level is the reed's slider level plus the settings' fixed flute offset, so the two
  // curves move together with their sliders.
  return reed_gain_db(slider) + fixed.flute_gain_db;
}

float reed_gain_db(float slider) {
  const engine::ContinentalSettings fixed;
  // A slider gain of 0 is floored at 1e-6, which shows as -120 dB.
  return 20.0f * std::log10(std::max(engine::slider_gain(slider, fixed.taper), 1e-6f));
}

std::vector<ToneCurve> octave_voicing_curves(float scale, const std::array<palewick::Color, 6>& colours,
                                             std::size_t first, std::size_t end) {
  std::vector<ToneCurve> curves;
  // The bound is min(end, 6), so rows past 5 are skipped, and first >= end returns no curves.
  for (std::size_t row = first; row < std::min<std::size_t>(end, colours.size()); ++row) {
    curves.push_back({tone_curve_points(static_cast<unsigned>(row), scale), std::string(kFilterRowLegends[row]),
                      colours[row]});
  }
  return curves;
}

std::vector<ToneCurve> band_curves(const std::array<engine::Formant, 3>& bands, float shift,
                                   const std::array<palewick::Color, 3>& colours,
                                   const std::array<std::string_view, 3>& legends, std::size_t first,
                                   std::size_t end) {
  std::vector<ToneCurve> curves;
  for (std::size_t b = first; b < std::min<std::size_t>(end, bands.size()); ++b) {
    const engine::Formant& f = bands[b];
    curves.push_back({band_curve_points(engine::formant_centre_hz(shift, f.centre_hz), f.q, f.gain_db),
                      std::string(legends[b]), colours[b]});
  }
  return curves;
}

std::vector<ToneCurve> continental_curves(const params::TolvanelParams& p) {
  const float low_cut = p.low_cut.value();
  return {
      {flute_curve_points(p.flute_hz.value(), low_cut, flute_gain_db(p.sliders[4].value())), "~ flute",
       palewick::ACCENT},
      {reed_curve_points(p.reed_tilt.value(), low_cut, reed_gain_db(p.sliders[5].value())), "M reed", REED_RED},
  };
}

std::vector<ToneCurve> filter_row_curves(const params::TolvanelParams& p) {
  // All six rows use the single round scale parameter.
  return octave_voicing_curves(p.c_round.value(), kFilterRowColours, 0, 6);
}

std::vector<ToneCurve> sharp_voice_curves(const params::TolvanelParams& p) {
  const engine::CompactSettings fixed;
  // The formants come from a default CompactSettings, so only the shift parameter moves these
  // curves.
  return band_curves(fixed.formants, p.c_sharp_shift.value(), kSharpVoiceColours, kSharpVoiceLegends, 0, 3);
}

}  // namespace tolvanel::editor
