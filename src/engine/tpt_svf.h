#pragma once
// The analogue prototypes of the state-variable filters in the organ's voicings
// (the Continental's low cut and the Compact's formants, which run on
// fernhook::effects::SvfFilter), for the editor's response plots.

namespace tolvanel::engine {

// The filter's analogue prototype at a frequency, for a corner fc and damping
// k: with t = hz / fc, the band-pass t / sqrt((1 - t^2)^2 + (k t)^2), whose
// peak at the corner is 1 / k, and the high-pass t^2 / sqrt(...), 1 / k at
// the corner and 1 far above it. fc at or below 0 and NaN give NaN.
double svf_band_magnitude(double hz, double fc, double k);
double svf_high_magnitude(double hz, double fc, double k);

}  // namespace tolvanel::engine
