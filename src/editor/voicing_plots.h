#pragma once
// The frequency responses the organ page draws: how the voicing controls of the
// moment shape the tone, as levels in dB on the plots' 20 Hz - 20 kHz log grid.
//
// Every curve is the analogue response of the circuit the organ engine runs
// (the engine's own ladders, corners, clamps and constants, taken from
// src/engine), so a plot can never drift from the sound. Curves are computed
// whenever the page builds their plot again: when a value they read moves.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "palewick/widgets/tone_curves.h"
#include "src/engine/organ_settings.h"

namespace tolvanel::params {
class TolvanelParams;
}

namespace tolvanel::editor {

using palewick::widgets::ToneCurve;

// Points of every curve, equally spaced on the log axis.
inline constexpr std::size_t kCurvePoints = 240;
// Point i of the grid: 20 x 1000^(i / 239) Hz in 32-bit floats, so point 0 is
// 20 Hz and point 239 is 20 kHz.
float curve_frequency(std::size_t i);

// One rounding filter of the Compact's round voices (rows 0..5, higher rows
// use row 5) at a "Round Filter Scale", as a linear magnitude: 1 at 0 Hz, a
// third-order low-pass above its corner. A scale that is not a number draws
// the circuit at its base capacitance.
float voicing_magnitude(unsigned row, float scale, float hz);
std::vector<float> tone_curve_points(unsigned row, float scale);

// One formant band-pass of the sharp voices, its centre already moved: its
// peak at the centre has the gain (the gain clamped to -60..+24 dB, the Q to
// 0.5..10, as the voicing does).
std::vector<float> band_curve_points(float centre_hz, float q, float gain_db);

// The Continental's flute path (the two-stage ladder at "Flute Corner", -3 dB
// there) and reed path (the treble tilt above 2 kHz), each with the low cut's
// high-pass when "Low Cut" is 20 Hz or more, raised by a gain in dB.
std::vector<float> flute_curve_points(float corner_hz, float low_cut_hz, float gain_db);
std::vector<float> reed_curve_points(float tilt, float low_cut_hz, float gain_db);

// The level of the ~ and M paths at a slider value, in dB: the slider's gain
// (no sound at 0 or NaN, shown as -120 dB), the flute's with its fixed +19 dB.
float flute_gain_db(float slider);
float reed_gain_db(float slider);

// Legends and colours of the filter rows (C2 .. C7) and of the sharp voices.
inline constexpr std::array<std::string_view, 6> kFilterRowLegends{"C2", "C3", "C4", "C5", "C6", "C7"};
extern const std::array<palewick::Color, 6> kFilterRowColours;
inline constexpr std::array<std::string_view, 3> kSharpVoiceLegends{"Oboe", "Trumpet", "Strings"};
extern const std::array<palewick::Color, 3> kSharpVoiceColours;
// The reed path's red, also the handle colour of the ~ and M sliders.
inline constexpr palewick::Color REED_RED{0.72f, 0.22f, 0.18f, 1.0f};

// One curve per filter row first .. end - 1 (rows beyond 5 are left out).
std::vector<ToneCurve> octave_voicing_curves(float scale, const std::array<palewick::Color, 6>& colours,
                                             std::size_t first, std::size_t end);
// One curve per formant band first .. end - 1, each centre moved by the shift.
std::vector<ToneCurve> band_curves(const std::array<engine::Formant, 3>& bands, float shift,
                                   const std::array<palewick::Color, 3>& colours,
                                   const std::array<std::string_view, 3>& legends, std::size_t first, std::size_t end);

// The plots of the organ page, from the parameters' plain values: "~ flute" and
// "M reed"; the six filter rows; the three sharp voices.
std::vector<ToneCurve> continental_curves(const params::TolvanelParams& params);
std::vector<ToneCurve> filter_row_curves(const params::TolvanelParams& params);
std::vector<ToneCurve> sharp_voice_curves(const params::TolvanelParams& params);

}  // namespace tolvanel::editor
