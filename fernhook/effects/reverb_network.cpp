/*
 * Turns a network's delay lengths and decay time into loop gains and a loudness-steadying output
 * gain, and sets the rotating oscillator's start and step.
 */
#include "fernhook/effects/reverb_network.h"

#include <cmath>

namespace fernhook::effects {

namespace {

// The gain of a loop of `delay` samples that falls by 60 dB in `seconds`.
float decay_gain(std::size_t delay, float seconds, float rate) {
  // Each pass covers delay / (seconds * rate) of the 60 dB fall, which is -3 in log10; 4410
  // samples at 44100 Hz over 1 s gives 10^-0.3, about 0.5.
  return std::pow(10.0f, -3.0f * float(delay) / (seconds * rate));
}

}  // namespace

std::size_t room_delay(float reference, float rate) { return scaled_delay(reference, kRoomReferenceRate, rate); }

LoopGains loop_gains_for(std::size_t delay, float seconds, float damping, float rate) {
  const float g = decay_gain(delay, seconds, rate);
  const float g2 = g * g;
  // The blend gain is g to the fourth power.
  return {g, g2 * g2, damping};
}

float normalised_gain(const LoopGains* gains, std::size_t count, float constant, bool tail_only, float rate) {
  float g = 0.0f;
  float e = 0.0f;
  float z = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    g += gains[i].gain;
    e += gains[i].blend;
    z += gains[i].damping;
  }
  g /= float(count);
  e /= float(count);
  z /= float(count);
  const float a = (1.0f - z) * (1.0f - e);

  const float top = 0.45f * rate;
  float sum = 0.0f;
  unsigned visited = 0;
  if (top > 31.25f) {
    // At 44100 Hz the ceiling is 19845 Hz, so the octaves 31.25, 62.5 .. 8000 Hz are visited, nine
    // in all.
    for (float f = 31.25f; visited == 0 || (f <= 8000.0f && f < top); f *= 2.0f) {
      const float w = 2.0f * kPi * f / rate;
      const float zs = z * std::sin(w);
      const float zc = 1.0f - z * std::cos(w);
      const float q = zs * zs + zc * zc;
      const float re = a * zc / q + e;
      const float im = a * zs / q;
      const float m = g * g * (re * re + im * im);
      sum += (tail_only ? m : 1.0f) / (1.0f - m);
      ++visited;
    }
  }
  // Only rates far below any host's reach visit no frequency at all.
  if (visited == 0) return constant;
  // The constant is divided by the square root of the mean recirculated energy over the visited
  // octaves.
  return constant / std::sqrt(sum / float(visited));
}

RotatingLfo RotatingLfo::make(float step_angle, float phase) {
  RotatingLfo lfo;
  lfo.sin = std::sin(phase);
  lfo.cos = std::cos(phase);
  lfo.step_sin = std::sin(step_angle);
  lfo.step_cos = std::cos(step_angle);
  return lfo;
}

}  // namespace fernhook::effects
