// Rotary speaker: rotor speeds and ramps, the rotors heard through the
// microphones, the microphone geometry, balance, mix, reset and bad input.
//
// Rotation is heard as amplitude modulation: a tone in the horn's band
// (6 kHz) or the drum's band (400 Hz) swells each time the rotor faces a
// microphone. The envelope of each tone is its complex amplitude over blocks
// of 120 samples (a whole number of periods of both tones at 48 kHz).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "fernhook/effects/rotary.h"
#include "support/tone_analysis.h"

namespace fx = fernhook::effects;
namespace ts = tolvanel::test;

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 120;
constexpr double kEnvelopeRate = kRate / kBlock;
constexpr double kHornTone = 6000.0;
constexpr double kDrumTone = 400.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

fx::FxSettings rotary(fx::RotarySpeed speed, bool brake = false) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.rotary_speed = std::uint8_t(speed);
  s.rotary_brake = brake ? 1 : 0;
  s.rotary_mix = 1.0f;
  return s;
}

void run_silence(fx::RotaryFx& r, const fx::FxSettings& s, double seconds) {
  const auto n = std::size_t(seconds * r.sample_rate());
  for (std::size_t i = 0; i < n; ++i) r.process({0.0f, 0.0f}, s);
}

struct Recording {
  std::vector<float> left;
  std::vector<float> right;
};

// The effect's output for a mono input.
Recording record(fx::RotaryFx& r, const fx::FxSettings& s, const std::vector<float>& x) {
  Recording out{std::vector<float>(x.size()), std::vector<float>(x.size())};
  for (std::size_t i = 0; i < x.size(); ++i) {
    const fx::Stereo y = r.process({x[i], x[i]}, s);
    out.left[i] = y.left;
    out.right[i] = y.right;
  }
  return out;
}

// Equal-level 6 kHz and 400 Hz tones, one for each rotor.
std::vector<float> two_tones(double seconds) {
  const auto n = std::size_t(seconds * kRate);
  std::vector<float> x = ts::sine(n, kRate, kHornTone, 0.5);
  const std::vector<float> drum = ts::sine(n, kRate, kDrumTone, 0.5);
  for (std::size_t i = 0; i < n; ++i) x[i] += drum[i];
  return x;
}

// Amplitude of the tone at `carrier` over successive blocks.
std::vector<float> envelope(const std::vector<float>& y, double carrier) {
  const double w = ts::kTwoPi * carrier / kRate;
  std::vector<float> e;
  for (std::size_t b = 0; b + kBlock <= y.size(); b += kBlock) {
    std::complex<double> acc = 0.0;
    for (std::size_t i = b; i < b + kBlock; ++i) acc += double(y[i]) * std::polar(1.0, -w * double(i));
    e.push_back(float(std::abs(acc) * 2.0 / double(kBlock)));
  }
  return e;
}

// The strongest modulation frequency of an envelope between 0.3 and 10 Hz,
// found on a coarse grid and refined around the best point.
double modulation_peak(std::vector<float> e) {
  double mean = 0.0;
  for (const float v : e) mean += v;
  mean /= double(e.size());
  for (float& v : e) v = float(v - mean);
  double best = 0.3;
  double best_level = 0.0;
  const auto scan = [&](double lo, double hi, double step) {
    for (double f = lo; f <= hi; f += step) {
      const double level = ts::bin_amplitude(e, kEnvelopeRate, f);
      if (level > best_level) {
        best_level = level;
        best = f;
      }
    }
  };
  scan(0.3, 10.0, 0.01);
  scan(best - 0.01, best + 0.01, 0.0005);
  return best;
}

// Phase (degrees) by which the left envelope leads the right one at `freq`.
double envelope_lead_deg(const Recording& y, double carrier, double freq) {
  const std::complex<double> l = ts::bin(envelope(y.left, carrier), kEnvelopeRate, freq);
  const std::complex<double> r = ts::bin(envelope(y.right, carrier), kEnvelopeRate, freq);
  return std::arg(l / r) * 360.0 / ts::kTwoPi;
}

// Turns the horn and the drum moved through `samples` samples, unwrapped
// (the rotors turn far less than half a turn per sample). Every published
// phase must lie in 0..1.
std::array<double, 2> turns_moved(fx::RotaryFx& r, const fx::FxSettings& s, std::size_t samples) {
  std::array<double, 2> total{};
  std::array<double, 2> last = r.rotor_phases();
  for (std::size_t i = 0; i < samples; ++i) {
    r.process({0.0f, 0.0f}, s);
    const std::array<double, 2> p = r.rotor_phases();
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(p[k] >= 0.0 && p[k] < 1.0) << p[k];
      total[k] += (p[k] - last[k]) - std::round(p[k] - last[k]);
    }
    last = p;
  }
  return total;
}

TEST(RotaryTest, LineLengthsAndDirectivityTables) {
  const struct {
    float rate;
    std::size_t length;
  } lines[] = {
      {44100.0f, 1024}, {48000.0f, 1024}, {96000.0f, 2048}, {8000.0f, 256},
      {4000.0f, 256},   {0.0f, 256},      {-48000.0f, 256}, {kNaN, 256},
      {kInf, 256},      {1e30f, 16384},  // held to the highest rate the rack runs at
  };
  for (const auto& c : lines) {
    const fx::RotaryFx r(c.rate);
    EXPECT_EQ(r.line_length(), c.length) << c.rate;
  }

  // Gain from 0 dB facing the microphone to -8 dB facing away; the one-pole
  // corner falls from 16 kHz, and is held to 0.45 x rate at 8 kHz.
  const struct {
    std::size_t index;
    double gain_db;
    double corner_48k;
  } angles[] = {{0, 0.0, 16000.0}, {16, -2.0, 10556.0}, {32, -4.0, 6964.0}, {48, -6.0, 4595.0}, {64, -8.0, 3031.4}};
  const fx::RotaryFx r48(48000.0f);
  const fx::RotaryFx r8(8000.0f);
  const auto corner = [](const fx::RotaryFx& r, std::size_t k) {
    return -std::log(1.0 - double(r.directivity().coef[k])) * r.sample_rate() / ts::kTwoPi;
  };
  for (const auto& a : angles) {
    EXPECT_NEAR(ts::to_db(r48.directivity().gain[a.index]), a.gain_db, 1e-4) << a.index;
    EXPECT_NEAR(corner(r48, a.index), a.corner_48k, 0.5) << a.index;
    EXPECT_NEAR(corner(r8, a.index), std::fmin(a.corner_48k, 3600.0), 0.5) << a.index;
  }
}

// Rates after a long spin-up, measured from the published phases: the horn's
// phase grows, the drum's shrinks. A speed byte outside the list runs Slow.
TEST(RotaryTest, RotorSpeedsFromThePublishedPhases) {
  const struct {
    std::uint8_t speed;
    bool brake;
    double horn_hz;
    double drum_hz;
  } cases[] = {
      {0, false, 0.0, 0.0},  {1, false, 0.7333333333, -0.7}, {2, false, 6.7, -6.2},
      {3, false, 0.7333333333, -0.7}, {255, false, 0.7333333333, -0.7}, {2, true, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    fx::FxSettings s = rotary(fx::RotarySpeed::Slow, c.brake);
    s.rotary_speed = c.speed;
    fx::RotaryFx r(kRate);
    run_silence(r, s, 40.0);
    const std::array<double, 2> phases = r.rotor_phases();
    EXPECT_EQ(phases[0], r.horn().phase);
    EXPECT_EQ(phases[1], r.drum().phase);
    const std::array<double, 2> turns = turns_moved(r, s, std::size_t(kRate));
    EXPECT_NEAR(turns[0], c.horn_hz, 1e-6) << int(c.speed);
    EXPECT_NEAR(turns[1], c.drum_hz, 1e-6) << int(c.speed);
  }
}

// The same speeds heard through the microphones: each tone's envelope swells
// once per turn of its rotor.
TEST(RotaryTest, RotorSpeedsFromTheAmplitudeModulation) {
  const struct {
    fx::RotarySpeed speed;
    double horn_hz;
    double drum_hz;
    double tolerance;
  } cases[] = {
      {fx::RotarySpeed::Slow, 0.7333, 0.7, 0.01},  // the horn's leak into 400 Hz pulls the drum's peak a little
      {fx::RotarySpeed::Fast, 6.7, 6.2, 0.005},
  };
  const std::vector<float> x = two_tones(30.0);
  for (const auto& c : cases) {
    const fx::FxSettings s = rotary(c.speed);
    fx::RotaryFx r(kRate);
    run_silence(r, s, 40.0);
    const Recording y = record(r, s, x);
    EXPECT_NEAR(modulation_peak(envelope(y.left, kHornTone)), c.horn_hz, c.tolerance);
    EXPECT_NEAR(modulation_peak(envelope(y.left, kDrumTone)), c.drum_hz, c.tolerance);
  }
}

// Ramp times at 44.1 kHz: the time to cover 95 % of the way to the new rate,
// or, for a rotor heading for standstill, the time until it stops exactly;
// once stopped, it stays where it stands.
TEST(RotaryTest, SpeedRampsAndBrakeTimes) {
  using Speed = fx::RotarySpeed;
  const struct {
    const char* what;
    fx::FxSettings before;
    fx::FxSettings after;
    double horn_to, drum_to;  // Hz
    double horn_s, drum_s;
  } cases[] = {
      {"brake released, Fast", rotary(Speed::Fast, true), rotary(Speed::Fast), 6.7, -6.2, 1.8, 7.0},
      {"Slow to Fast", rotary(Speed::Slow), rotary(Speed::Fast), 6.7, -6.2, 1.8, 7.0},
      {"Fast to Slow", rotary(Speed::Fast), rotary(Speed::Slow), 0.7333333333, -0.7, 2.4, 5.5},
      {"brake during Fast", rotary(Speed::Fast), rotary(Speed::Fast, true), 0.0, 0.0, 1.303, 2.951},
      {"Stop from Slow", rotary(Speed::Slow), rotary(Speed::Stop), 0.0, 0.0, 3.441, 7.800},
  };
  constexpr float kRate44 = 44100.0f;
  for (const auto& c : cases) {
    fx::RotaryFx r(kRate44);
    run_silence(r, c.before, 40.0);
    const double from[2] = {r.horn().rate, r.drum().rate};
    const double to[2] = {c.horn_to, c.drum_to};
    double reached[2] = {-1.0, -1.0};
    for (std::size_t n = 1; n <= std::size_t(15.0 * kRate44) && (reached[0] < 0 || reached[1] < 0); ++n) {
      r.process({0.0f, 0.0f}, c.after);
      for (int k = 0; k < 2; ++k) {
        const double rate = k == 0 ? r.horn().rate : r.drum().rate;
        const bool done = to[k] == 0.0 ? rate == 0.0 : std::fabs(rate - from[k]) >= 0.95 * std::fabs(to[k] - from[k]);
        if (done && reached[k] < 0) reached[k] = double(n) / kRate44;
      }
    }
    EXPECT_NEAR(reached[0], c.horn_s, 0.001) << c.what;
    EXPECT_NEAR(reached[1], c.drum_s, 0.001) << c.what;
    if (c.horn_to == 0.0) {
      const std::array<double, 2> still = r.rotor_phases();
      run_silence(r, c.after, 0.5);
      EXPECT_EQ(r.rotor_phases(), still) << c.what;
    }
  }
}

// Stop from standstill: the rotors never move, and a steady input gives a
// steady output (both tones repeat every 120 samples, so must the output).
TEST(RotaryTest, StopFromStandstillIsAStaticCabinet) {
  const fx::FxSettings s = rotary(fx::RotarySpeed::Stop);
  fx::RotaryFx r(kRate);
  const Recording y = record(r, s, two_tones(2.0));
  EXPECT_EQ(r.horn().rate, 0.0);
  EXPECT_EQ(r.drum().rate, 0.0);
  EXPECT_EQ(r.rotor_phases(), (std::array<double, 2>{0.0, 0.0}));
  double largest = 0.0;
  double change = 0.0;
  for (std::size_t i = std::size_t(kRate); i + kBlock < y.left.size(); ++i) {
    largest = std::fmax(largest, std::fabs(y.left[i]));
    change = std::fmax(change, std::fabs(y.left[i + kBlock] - y.left[i]));
    change = std::fmax(change, std::fabs(y.right[i + kBlock] - y.right[i]));
  }
  EXPECT_GT(largest, 0.3);
  EXPECT_LT(change, 1e-5);
}

// The standing cabinet's response, both microphones at one point on the
// listener's axis: the three bands sum without a hole at either crossover,
// the horn adds its presence peak around 2 kHz and rolls off the top.
TEST(RotaryTest, StandingCabinetResponse) {
  const struct {
    double freq;
    double lo_db, hi_db;
  } cases[] = {
      {50.0, -1.5, 1.5},  {150.0, -1.5, 1.5}, {200.0, -1.5, 1.5},  {300.0, -1.5, 1.5},  {600.0, -1.5, 1.5},
      {800.0, -1.5, 1.5}, {1000.0, -1.5, 1.5}, {2000.0, 4.0, 7.0}, {12000.0, -30.0, -10.0},
  };
  fx::FxSettings s = rotary(fx::RotarySpeed::Stop);
  s.rotary_spread = 0.0f;
  for (const auto& c : cases) {
    fx::RotaryFx r(kRate);
    const std::vector<float> y = record(r, s, ts::sine(2 * std::size_t(kRate), kRate, c.freq)).left;
    const std::vector<float> settled(y.begin() + std::ptrdiff_t(kRate), y.end());
    const double db = ts::to_db(ts::bin_amplitude(settled, kRate, c.freq));
    EXPECT_GE(db, c.lo_db) << c.freq;
    EXPECT_LE(db, c.hi_db) << c.freq;
  }
}

// Spread places the microphones at +-spread/2 around the listener's axis, so
// each rotor passes one microphone a spread's angle after the other: the
// counter-clockwise horn reaches the right one first, the clockwise drum the
// left one (the horn's mirror source bends its figure a little). At spread 0
// the two microphones coincide.
TEST(RotaryTest, SpreadSetsTheAngleBetweenTheMicrophones) {
  const struct {
    float spread;
    double horn_lead_deg;  // of the left microphone over the right one
    double horn_tolerance;
  } cases[] = {{0.0f, 0.0, 0.01}, {90.0f, -90.0, 12.0}, {180.0f, -180.0, 15.0}, {kNaN, 0.0, 0.01}};
  const std::vector<float> x = two_tones(10.0);
  for (const auto& c : cases) {
    fx::FxSettings s = rotary(fx::RotarySpeed::Fast);
    s.rotary_spread = c.spread;
    fx::RotaryFx r(kRate);
    run_silence(r, s, 40.0);
    const Recording y = record(r, s, x);
    const double spread = std::isnan(c.spread) ? 0.0 : c.spread;
    double horn_lead = envelope_lead_deg(y, kHornTone, 6.7);
    if (horn_lead > 90.0) horn_lead -= 360.0;  // -180 may come out as +180
    EXPECT_NEAR(horn_lead, c.horn_lead_deg, c.horn_tolerance) << c.spread;
    EXPECT_NEAR(envelope_lead_deg(y, kDrumTone, 6.2), spread, 0.5) << c.spread;
    if (spread == 0.0) {
      EXPECT_EQ(y.left, y.right);
    }
  }
}

// The wet signal is gh x horn + bass + gd x drum with gh = 10^(6 beta / 20)
// and gd = 1 / gh. Three runs at Balance +1, 0 and -1 of identical cabinets
// solve for the three signals sample by sample; the treble must then sit in
// the signal that Balance raises, the middle in the one it lowers and the
// bass in the one it leaves alone, and any other Balance must give that same
// blend of the three.
TEST(RotaryTest, BalanceTradesHornAgainstDrum) {
  const std::size_t n = std::size_t(kRate);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    x[i] = float(0.3 * (std::sin(ts::kTwoPi * 60.0 * t) + std::sin(ts::kTwoPi * 400.0 * t) +
                        std::sin(ts::kTwoPi * 6000.0 * t)));
  }
  const auto run = [&](float balance) {
    fx::FxSettings s = rotary(fx::RotarySpeed::Fast);
    s.rotary_bal = balance;
    fx::RotaryFx r(kRate);
    run_silence(r, s, 3.0);
    return record(r, s, x).left;
  };
  const std::vector<float> up = run(1.0f), mid = run(0.0f), down = run(-1.0f);
  const double a = std::pow(10.0, 0.3);
  const double p = a - 1.0, m = 1.0 / a - 1.0, det = p * p - m * m;
  std::vector<float> horn(n), drum(n), bass(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double u = up[i] - mid[i], v = down[i] - mid[i];
    horn[i] = float((p * u - m * v) / det);
    drum[i] = float((p * v - m * u) / det);
    bass[i] = float(mid[i] - horn[i] - drum[i]);
  }
  const auto level = [&](const std::vector<float>& part, double f) { return ts::bin_amplitude(part, kRate, f); };
  EXPECT_GT(level(horn, 6000.0), 10.0 * std::fmax(level(drum, 6000.0), level(bass, 6000.0)));
  EXPECT_GT(level(bass, 60.0), 10.0 * std::fmax(level(drum, 60.0), level(horn, 60.0)));
  EXPECT_GT(level(drum, 400.0), 2.0 * std::fmax(level(horn, 400.0), level(bass, 400.0)));

  for (const float balance : {0.5f, -0.25f, 3.0f, kNaN}) {
    const std::vector<float> y = run(balance);
    const double beta = std::isnan(balance) ? -1.0 : std::fmin(balance, 1.0f);
    const double gh = std::pow(10.0, 0.3 * beta);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(y[i], gh * horn[i] + bass[i] + drum[i] / gh, 2e-5) << balance << " " << i;
    }
  }
}

// Mix blends the cabinet into the unchanged dry input; out-of-range and NaN
// Mix values are held to 0..1 (NaN: 0).
TEST(RotaryTest, MixBlendsTheCabinetIntoTheDrySignal) {
  const std::vector<float> x = two_tones(0.5);
  fx::RotaryFx wet_fx(kRate);
  const Recording wet = record(wet_fx, rotary(fx::RotarySpeed::Slow), x);
  for (const float mix : {0.0f, 0.25f, 1.0f, -1.0f, 2.0f, kNaN}) {
    fx::FxSettings s = rotary(fx::RotarySpeed::Slow);
    s.rotary_mix = mix;
    fx::RotaryFx r(kRate);
    const Recording y = record(r, s, x);
    const float m = std::isnan(mix) ? 0.0f : std::fmin(std::fmax(mix, 0.0f), 1.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (m == 0.0f) {
        ASSERT_EQ(y.left[i], x[i]) << mix;
      }
      ASSERT_NEAR(y.left[i], x[i] + m * (wet.left[i] - x[i]), 1e-6) << mix << " " << i;
      ASSERT_NEAR(y.right[i], x[i] + m * (wet.right[i] - x[i]), 1e-6) << mix << " " << i;
    }
  }
}

// Distance moves both microphones along the listener's axis: every path, the
// static bass included, arrives (distance - 0.4 m) / 343 m/s later than at the
// closest setting. The bass tone's phase shows the delay, at every rate, to
// within a few microseconds (the drum's leak into the bass tone, whose level
// changes with distance, shifts the phase a little).
TEST(RotaryTest, DistanceSetsThePropagationDelay) {
  for (const float rate : {8000.0f, 48000.0f, 192000.0f}) {
    const auto bass_tone = [rate](float distance) {
      fx::FxSettings s = rotary(fx::RotarySpeed::Stop);
      s.rotary_dist = distance;
      s.rotary_spread = 0.0f;
      fx::RotaryFx r(rate);
      const std::vector<float> x = ts::sine(std::size_t(rate), rate, 50.0);
      std::vector<float> y = record(r, s, x).left;
      return std::vector<float>(y.begin() + std::ptrdiff_t(rate / 2), y.end());
    };
    const std::vector<float> nearest = bass_tone(0.4f);
    for (const float distance : {0.4f, 1.0f, 2.0f, 5.0f, kNaN}) {
      const float d = std::isnan(distance) ? 0.4f : std::fmin(distance, 2.0f);
      const double expected = (d - 0.4) * rate / 343.0;
      const std::vector<float> y = bass_tone(distance);
      EXPECT_NEAR(ts::phase_delay(nearest, y, rate, 50.0, expected), expected, 5e-6 * rate)
          << rate << " " << distance;
    }
  }
}

// A reset silences the cabinet at once but leaves the rotors turning as they
// were: a reset cabinet and an untouched one stay in step.
TEST(RotaryTest, ResetClearsTheSoundAndKeepsTheRotors) {
  const fx::FxSettings s = rotary(fx::RotarySpeed::Fast);
  fx::RotaryFx r(kRate);
  record(r, s, two_tones(2.0));
  fx::RotaryFx untouched = r;
  r.reset();
  EXPECT_EQ(r.horn().rate, untouched.horn().rate);
  EXPECT_EQ(r.drum().rate, untouched.drum().rate);
  EXPECT_EQ(r.rotor_phases(), untouched.rotor_phases());
  double tail = 0.0;
  for (int i = 0; i < 1000; ++i) {
    const fx::Stereo y = r.process({0.0f, 0.0f}, s);
    ASSERT_EQ(y.left, 0.0f) << i;
    ASSERT_EQ(y.right, 0.0f) << i;
    tail = std::fmax(tail, std::fabs(untouched.process({0.0f, 0.0f}, s).left));
  }
  EXPECT_GT(tail, 0.01);
  EXPECT_EQ(r.rotor_phases(), untouched.rotor_phases());
  EXPECT_GT(r.horn().rate, 6.0);
}

// Input that is not finite enters the bands as silence (the dry path keeps
// it); an overflowing burst leaves no infinity behind; and once the input
// falls silent every memory decays to exact zeros, never to subnormals.
TEST(RotaryTest, BadInputLeavesNoTrace) {
  const fx::FxSettings s = rotary(fx::RotarySpeed::Fast);
  const std::vector<float> clean = two_tones(0.5);
  std::vector<float> bad = clean;
  std::vector<float> zeroed = clean;
  const std::size_t holes[] = {1000, 1001, 5000, 9000};
  const float values[] = {kNaN, kInf, -kInf, kNaN};
  for (std::size_t k = 0; k < 4; ++k) {
    bad[holes[k]] = values[k];
    zeroed[holes[k]] = 0.0f;
  }
  fx::RotaryFx a(kRate), b(kRate);
  const Recording ya = record(a, s, bad);
  const Recording yb = record(b, s, zeroed);
  for (std::size_t i = 0; i < bad.size(); ++i) {
    if (std::isfinite(bad[i])) {
      ASSERT_EQ(ya.left[i], yb.left[i]) << i;
      ASSERT_EQ(ya.right[i], yb.right[i]) << i;
    }
  }

  // A standing cabinet: the mirror path faces away from the microphones,
  // where its one-pole is slowest and a decaying state would otherwise
  // settle on the smallest subnormal for good.
  const fx::FxSettings still = rotary(fx::RotarySpeed::Stop);
  fx::RotaryFx hit(kRate), spared(kRate);
  // The loudest finite input whose sum stays finite, in the horn's band: the
  // presence peak and the filters' overshoot carry it past the float range.
  for (const float v : ts::sine(4800, kRate, 3000.0, 1.7e38)) {
    hit.process({v, v}, still);
    spared.process({0.0f, 0.0f}, still);
  }
  const std::vector<float> silence(std::size_t(kRate), 0.0f);
  record(hit, still, clean);
  record(spared, still, clean);
  const Recording quiet = record(hit, still, silence);
  for (std::size_t i = silence.size() - 1000; i < silence.size(); ++i) {
    ASSERT_EQ(quiet.left[i], 0.0f) << i;
    ASSERT_EQ(quiet.right[i], 0.0f) << i;
  }
  for (const fx::MicStates* states : {&hit.horn_mic_states(), &hit.drum_mic_states()}) {
    for (const auto& mic : *states) EXPECT_EQ(mic, (std::array<float, 2>{0.0f, 0.0f}));
  }
  // Back at exact silence, the cabinet that took the burst plays exactly like
  // one that never did.
  record(spared, still, silence);
  const Recording after_hit = record(hit, still, clean);
  const Recording after_spared = record(spared, still, clean);
  EXPECT_EQ(after_hit.left, after_spared.left);
  EXPECT_EQ(after_hit.right, after_spared.right);
}

}  // namespace

namespace {

// ---- One rotor's paths ------------------------------------------------------

// A path's directivity entry as the one-path algorithm states it.
float table_at(const std::array<float, fx::Directivity::kSize>& table, float mu) {
  mu = std::isnan(mu) ? 1.0f : (mu < -1.0f ? -1.0f : (mu > 1.0f ? 1.0f : mu));
  float half = (1.0f - mu) * 0.5f;
  half = half < 0.0f ? 0.0f : (half > 1.0f ? 1.0f : half);
  const float p = half * 64.0f;
  std::size_t i = std::size_t(p);
  if (i > 63) i = 63;
  return table[i] + (table[i + 1] - table[i]) * (p - float(i));
}

float followed(float& state, float v, float coef) {
  float s = state + (v - state) * coef;
  if (!std::isfinite(s) || std::fabs(s) < 1e-24f) s = 0.0f;
  state = s;
  return s;
}

// What the two microphones hear of one rotor, path by path.
fx::Stereo paths_one_by_one(const fx::DelayLine& line, const fx::Rotor& rotor, const fx::RotorSource& source,
                            const fx::Directivity& dir, fx::MicStates& states, const fx::MicPair& mics, float fs,
                            float distance) {
  const float q = fs / fx::RotaryFx::kSoundSpeed;
  const float theta = 2.0f * 3.14159265358979323846f * float(rotor.phase);
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  const float sx = source.radius * c;
  const float sy = source.radius * s;
  const auto read = [&](float delay) { return source.cubic_read ? line.read_cubic(delay) : fx::read_linear(line, delay); };
  std::array<float, 2> out{};
  for (std::size_t j = 0; j < 2; ++j) {
    const float dx = mics[j].x - sx;
    const float dy = mics[j].y - sy;
    const float r = std::fmax(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float mu = (c * dx + s * dy) / r;
    out[j] = distance / r * followed(states[j][0], read(q * r), table_at(dir.coef, mu)) * table_at(dir.gain, mu);
    if (source.reflection > 0.0f) {
      const float mdx = mics[j].x - (-2.0f * fx::kRotaryBackWall - sx);
      const float rm = std::fmax(std::sqrt(mdx * mdx + dy * dy), 0.001f);
      const float mum = (s * dy - c * mdx) / rm;
      out[j] += distance / rm * followed(states[j][1], read(q * rm), table_at(dir.coef, mum)) *
                table_at(dir.gain, mum) * source.reflection;
    }
  }
  return {out[0], out[1]};
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The rotor's paths are worked out side by side; each must give the bits of
// the path worked out alone: all around the circle, for microphones near,
// far, out of the line's reach and not a number, from states that are
// ordinary, tiny or not finite.
TEST(RotaryTest, RotorPathsSideBySideMatchThePathsOneByOne) {
  for (const float fs : {48000.0f, 8000.0f}) {
    const fx::Directivity dir(fs);
    fx::DelayLine line(fx::RotaryFx(fs).line_length());
    std::vector<fx::MicPair> mic_pairs;
    for (const float d : {0.4f, 0.6f, 2.0f}) {
      for (const float spread : {0.0f, 120.0f, 180.0f}) mic_pairs.push_back(fx::RotaryFx::mic_positions(d, spread));
    }
    mic_pairs.push_back({fx::MicPosition{40.0f, 3.0f}, fx::MicPosition{-0.26f, 0.0f}});
    mic_pairs.push_back({fx::MicPosition{kNaN, 0.5f}, fx::MicPosition{0.5f, kInf}});
    const std::array<float, 6> odd_states = {0.25f, -0.5f, 1e-30f, kNaN, kInf, 0.0f};
    std::uint32_t seed = 1;
    const auto noise = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return float(std::int32_t(seed)) * 4.656613e-10f;
    };
    for (std::size_t step = 0; step < 1500; ++step) {
      line.write(step % 97 == 0 ? 0.0f : noise());
      fx::Rotor rotor;
      rotor.phase = double(step) / 1500.0;
      const fx::MicPair& mics = mic_pairs[step % mic_pairs.size()];
      for (const fx::RotorSource& source : {fx::kHornSource, fx::kDrumSource}) {
        fx::MicStates a{};
        for (std::size_t k = 0; k < 4; ++k) a[k / 2][k % 2] = odd_states[(step + k) % odd_states.size()];
        if (source.reflection == 0.0f) a[0][1] = a[1][1] = 0.0f;
        fx::MicStates b = a;
        const float distance = mics[0].x;
        const fx::Stereo got = fx::RotaryFx::process_rotor(line, rotor, source, dir, a, mics, fs, distance);
        const fx::Stereo want = paths_one_by_one(line, rotor, source, dir, b, mics, fs, distance);
        ASSERT_TRUE(same_bits(got.left, want.left)) << fs << " " << step << ": " << got.left << " " << want.left;
        ASSERT_TRUE(same_bits(got.right, want.right)) << fs << " " << step << ": " << got.right << " " << want.right;
        for (std::size_t k = 0; k < 4; ++k) ASSERT_TRUE(same_bits(a[k / 2][k % 2], b[k / 2][k % 2])) << step;
      }
    }
  }
}

}  // namespace
