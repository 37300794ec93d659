// The Delay: echo placement and gains, ping-pong alternation, the loop
// filters against their drawn curve, the tape and bucket-brigade characters,
// time glide, type crossfades, reset, and bad settings and input.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "fernhook/effects/bbd_channel.h"
#include "fernhook/effects/delay.h"
#include "fernhook/effects/response.h"
#include "support/tone_analysis.h"

namespace fx = fernhook::effects;
namespace ts = tolvanel::test;
using fx::DelayType;

namespace {

constexpr float kRate = 48000.0f;

fx::FxSettings delay(DelayType type, float time, float fb, float lcut = 20.0f, float hcut = 20000.0f) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.delay_type = std::uint8_t(type);
  s.delay_time = time;
  s.delay_fb = fb;
  s.delay_lcut = lcut;
  s.delay_hcut = hcut;
  s.delay_mix = 1.0f;
  return s;
}

// n samples through the effect, input(i) giving sample i.
template <typename Input>
std::vector<fx::Stereo> run(fx::DelayFx& d, const fx::FxSettings& s, std::size_t n, Input input) {
  std::vector<fx::Stereo> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = d.process(input(i), s);
  return out;
}

std::vector<fx::Stereo> impulse(fx::DelayFx& d, const fx::FxSettings& s, std::size_t n, fx::Stereo first) {
  return run(d, s, n, [first](std::size_t i) { return i == 0 ? first : fx::Stereo{}; });
}

std::vector<float> left_of(const std::vector<fx::Stereo>& v, std::size_t from = 0) {
  std::vector<float> out;
  for (std::size_t i = from; i < v.size(); ++i) out.push_back(v[i].left);
  return out;
}

// Gain of a steady sine through the effect, measured over the last second.
double sine_gain(fx::DelayFx& d, const fx::FxSettings& s, double freq, double amp, double settle_s = 0.4) {
  const double rate = d.sample_rate();
  const std::size_t settle = std::size_t(settle_s * rate);
  const std::size_t n = settle + std::size_t(rate);
  const auto out = run(d, s, n, [&](std::size_t i) {
    const float x = float(amp * std::sin(ts::kTwoPi * freq * double(i) / rate));
    return fx::Stereo{x, x};
  });
  return ts::bin_amplitude(left_of(out, settle), rate, freq) / amp;
}

TEST(DelayDigitalTest, EchoesAtTheTimeWithFeedbackPowers) {
  struct Case {
    float rate;
    float time;
    float fb;
  };
  const Case cases[] = {
      {48000.0f, 0.3f, 0.5f},
      {44100.0f, 0.25f, 0.8f},
      {96000.0f, 0.0201f, 0.9f},  // 1929.6 samples: the echoes fall between samples
      {0.0f, 0.02f, 0.35f},       // a rate of 0 runs at 8000 Hz
  };
  for (const Case& c : cases) {
    fx::DelayFx d(c.rate);
    const double samples = double(c.time * d.sample_rate());
    const auto out = impulse(d, delay(DelayType::Digital, c.time, c.fb), std::size_t(4.5 * samples), {1.0f, 0.0f});
    double elsewhere = 0.0;
    std::size_t next = 0;
    for (int k = 1; k <= 4; ++k) {
      const std::size_t centre = std::size_t(std::lround(k * samples));
      for (; next + 8 < centre; ++next) elsewhere += std::fabs(out[next].left);
      double gain = 0.0;
      double moment = 0.0;
      for (std::size_t i = centre - 8; i <= centre + 8; ++i) {
        gain += out[i].left;
        moment += double(i) * out[i].left;
      }
      next = centre + 9;
      EXPECT_NEAR(gain, std::pow(double(c.fb), k - 1), 1e-4) << c.rate << " echo " << k;
      EXPECT_NEAR(moment / gain, k * samples, 0.01) << c.rate << " echo " << k;  // the echo's centre
    }
    EXPECT_LT(elsewhere, 1e-6) << c.rate;
    for (const fx::Stereo& y : out) ASSERT_EQ(y.right, 0.0f) << c.rate;  // the channels stay apart
  }
}

TEST(DelayPingPongTest, RepeatsAlternateLeftRightLeft) {
  fx::DelayFx d(kRate);
  const std::size_t step = 4800;  // 0.1 s
  const auto out = impulse(d, delay(DelayType::PingPong, 0.1f, 0.5f), 5 * step + 10, {1.0f, 0.0f});
  for (std::size_t i = 0; i < out.size(); ++i) {
    float left = 0.0f;
    float right = 0.0f;
    if (i > 0 && i % step == 0) {
      const std::size_t k = i / step;
      // The mono half of the impulse enters the left line; each pass halves it.
      (k % 2 == 1 ? left : right) = float(std::pow(0.5, double(k)));
    }
    ASSERT_NEAR(out[i].left, left, 1e-6) << i;
    ASSERT_NEAR(out[i].right, right, 1e-6) << i;
  }
}

TEST(DelayCutTest, CoefficientsSwitchOffAndClamp) {
  struct Case {
    float low;
    float high;
    float rate;
    float high_corner;  // 0: off
    float low_corner;   // 0: off
  };
  const Case cases[] = {
      {20.0f, 20000.0f, 48000.0f, 0.0f, 0.0f},
      {5.0f, 30000.0f, 48000.0f, 0.0f, 0.0f},
      {NAN, NAN, 48000.0f, 0.0f, 0.0f},
      {-INFINITY, INFINITY, 48000.0f, 0.0f, 0.0f},
      {20.5f, 19999.0f, 48000.0f, 19999.0f, 20.5f},
      {300.0f, 2000.0f, 44100.0f, 2000.0f, 300.0f},
      {2000.0f, 15000.0f, 8000.0f, 3600.0f, 2000.0f},  // corners held to 0.45 rate
      {INFINITY, -INFINITY, 48000.0f, 10.0f, 21600.0f},
      {300.0f, 2000.0f, 10.0f, 0.0f, 0.0f},  // no room for a 10 Hz corner: off
      {300.0f, 2000.0f, NAN, 0.0f, 0.0f},
  };
  const auto coef = [](float fc, float rate) { return float(-std::expm1(-ts::kTwoPi * fc / rate)); };
  for (const Case& c : cases) {
    const fx::CutCoefs k = fx::cut_coefs(c.low, c.high, c.rate);
    EXPECT_NEAR(k.high_c, c.high_corner > 0.0f ? coef(c.high_corner, c.rate) : 1.0f, 1e-6f) << c.low << " " << c.high;
    EXPECT_NEAR(k.low_c, c.low_corner > 0.0f ? coef(c.low_corner, c.rate) : 0.0f, 1e-6f) << c.low << " " << c.high;
  }
  for (double f = 10.0; f < 24000.0; f *= 1.3) EXPECT_FLOAT_EQ(fx::cut_magnitude({}, float(f), kRate), 1.0f) << f;
}

TEST(DelayCutTest, OnePassThroughTheLoopMatchesTheDrawnCurve) {
  struct Case {
    float lcut;
    float hcut;
    float freq;
  };
  const Case cases[] = {
      {20.0f, 20000.0f, 40.0f}, {20.0f, 20000.0f, 15000.0f}, {200.0f, 20000.0f, 100.0f},
      {200.0f, 20000.0f, 2000.0f}, {20.0f, 2000.0f, 5000.0f}, {500.0f, 3000.0f, 1000.0f},
      {2000.0f, 500.0f, 1000.0f},  // crossed cuts: a narrow, quiet band
  };
  for (const Case& c : cases) {
    fx::DelayFx d(kRate);
    const fx::FxSettings s = delay(DelayType::Digital, 0.01f, 0.0f, c.lcut, c.hcut);
    const double expected = fx::cut_magnitude(fx::cut_coefs(c.lcut, c.hcut, kRate), c.freq, kRate);
    EXPECT_NEAR(sine_gain(d, s, c.freq, 0.5) / expected, 1.0, 1e-3) << c.lcut << " " << c.hcut << " " << c.freq;
  }
}

TEST(DelayTapeTest, WowAndFlutterMoveTheReadQuarterCycleApart) {
  // A slow ramp through the tape: inverting the saturation recovers the ramp,
  // and the cubic read is exact on it, so each output names its read delay.
  constexpr double kSlope = 1e-5;
  fx::DelayFx d(kRate);
  const float time = 0.3f;
  const auto out = run(d, delay(DelayType::Tape, time, 0.0f), 60000, [](std::size_t i) {
    const float x = float(double(i) * kSlope);
    return fx::Stereo{x, x};
  });
  const auto read_delay = [&](std::size_t i, float y) { return double(i) - std::atanh(1.2 * double(y)) / 1.2 / kSlope; };
  double swing = 0.0;
  for (std::size_t i = 20000; i < out.size(); ++i) {
    const double wow = double(i + 1) * 0.6 / kRate;
    const double flutter = double(i + 1) * 7.0 / kRate;
    const auto offset = [&](double quarter) {
      return 0.0015 * std::sin(ts::kTwoPi * (wow + quarter)) + 0.00015 * std::sin(ts::kTwoPi * (flutter + quarter));
    };
    ASSERT_NEAR(read_delay(i, out[i].left), (time + offset(0.0)) * kRate, 0.2) << i;
    ASSERT_NEAR(read_delay(i, out[i].right), (time + offset(0.25)) * kRate, 0.2) << i;
    swing = std::fmax(swing, std::fabs(read_delay(i, out[i].left) - time * kRate));
  }
  EXPECT_GT(swing, 70.0);  // about 1.6 ms at its widest
}

TEST(DelayTapeTest, SaturationFollowsTheCurveAndFadesOverTwoHundredMilliseconds) {
  // A held level shows the saturation alone: the wobble cannot move a constant.
  for (const float level : {0.1f, 0.5f, 0.9f, -0.9f}) {
    fx::DelayFx tape(kRate);
    fx::DelayFx digital(kRate);
    const auto held = [level](std::size_t) { return fx::Stereo{level, level}; };
    EXPECT_NEAR(run(tape, delay(DelayType::Tape, 0.05f, 0.0f), 4800, held).back().left,
                std::tanh(1.2 * level) / 1.2, 1e-6) << level;
    EXPECT_NEAR(run(digital, delay(DelayType::Digital, 0.05f, 0.0f), 4800, held).back().left, level, 1e-6) << level;
  }

  fx::DelayFx d(kRate);
  const float level = 0.9f;
  const double saturated = std::tanh(1.2 * level) / 1.2;
  const auto held = [level](std::size_t) { return fx::Stereo{level, level}; };
  const std::size_t late = 48;  // 1 ms
  run(d, delay(DelayType::Digital, 0.001f, 0.0f), 4800, held);
  for (const DelayType to : {DelayType::Tape, DelayType::Digital}) {
    // Past the fade and the deepest wobble of the read (0.5 ms at this time).
    const auto out = run(d, delay(to, 0.001f, 0.0f), 9600 + 2 * late, held);
    const double from = to == DelayType::Tape ? level : saturated;
    const double target = to == DelayType::Tape ? saturated : level;
    EXPECT_NEAR(out[late + 4800].left, from + 0.5 * (target - from), 2e-3);  // halfway after 100 ms
    EXPECT_NEAR(out.back().left, target, 1e-6);
    EXPECT_EQ(d.tape_amount(), to == DelayType::Tape ? 1.0f : 0.0f);
  }
}

TEST(DelayBbdTest, ClockAndBaseCutoffFollowTheTime) {
  struct Case {
    float rate;
    float time;
    float clock;
    float base;
  };
  const Case cases[] = {
      {48000.0f, 0.001f, 21600.0f, 3888.0f},  // 1024 kHz held to 0.45 rate
      {8000.0f, 0.001f, 3600.0f, 800.0f},
      {48000.0f, 0.1f, 10240.0f, 1843.2f},
      {48000.0f, 2.0f, 1000.0f, 800.0f},  // 512 Hz raised to 1 kHz
      {48000.0f, 9.0f, 1000.0f, 800.0f},  // held to the longest time
      {48000.0f, NAN, 21600.0f, 3888.0f},  // not finite: 1 ms
  };
  for (const Case& c : cases) {
    fx::BbdChannel b(c.rate, 2.5f, 1u);
    b.tick(0.0f, c.time, 0.0f, {});
    EXPECT_FLOAT_EQ(b.clock(), c.clock) << c.rate << " " << c.time;
    EXPECT_FLOAT_EQ(b.base_cutoff(), c.base) << c.rate << " " << c.time;
  }
}

TEST(DelayBbdTest, PassbandNarrowsAsTheTimeGrows) {
  // One pass: input lowpass at 1.2 x the base cutoff, output lowpasses at
  // 1.0 and 0.85 x, and the 38 Hz DC blocker.
  struct Case {
    float time;
    float base;
    float freq;
  };
  const Case cases[] = {
      {0.3f, 800.0f, 300.0f}, {0.3f, 800.0f, 1500.0f}, {0.3f, 800.0f, 5000.0f},
      {0.02f, 3888.0f, 1500.0f}, {0.02f, 3888.0f, 5000.0f}, {0.1f, 1843.2f, 3000.0f},
  };
  for (const Case& c : cases) {
    const double w = ts::kTwoPi * c.freq / kRate;
    const double pole = std::exp(-ts::kTwoPi * 38.0 / kRate);
    const double dc_block = std::abs((1.0 - std::polar(1.0, -w)) / (1.0 - pole * std::polar(1.0, -w)));
    const double expected = fx::one_pole_magnitude(1.2f * c.base, c.freq, kRate) *
                            fx::one_pole_magnitude(c.base, c.freq, kRate) *
                            fx::one_pole_magnitude(0.85f * c.base, c.freq, kRate) * dc_block;
    fx::DelayFx bbd(kRate);
    EXPECT_NEAR(sine_gain(bbd, delay(DelayType::Bbd, c.time, 0.0f), c.freq, 0.05, 0.5) / expected, 1.0, 0.02)
        << c.time << " " << c.freq;
    if (c.freq >= 5000.0f) {
      fx::DelayFx digital(kRate);
      EXPECT_NEAR(sine_gain(digital, delay(DelayType::Digital, c.time, 0.0f), c.freq, 0.05, 0.5), 1.0, 1e-3);
    }
  }
}

TEST(DelayBbdTest, FullFeedbackStaysBoundedAndHissRisesWithTime) {
  fx::DelayFx d(kRate);
  const auto loud = run(d, delay(DelayType::Bbd, 0.05f, 2.0f), 240000, [](std::size_t i) {
    const float x = 4.0f * std::sin(0.07f * float(i));
    return fx::Stereo{x, -x};
  });
  for (const fx::Stereo& y : loud) ASSERT_LT(std::fabs(y.left) + std::fabs(y.right), 2.0f);

  // Silence in: what comes out is the model's own hiss and clock leak.
  const auto hiss = [](float time) {
    fx::DelayFx b(kRate);
    const auto out = run(b, delay(DelayType::Bbd, time, 0.0f), 48000, [](std::size_t) { return fx::Stereo{}; });
    double sum = 0.0;
    for (std::size_t i = 24000; i < out.size(); ++i) sum += double(out[i].left) * out[i].left;
    return std::sqrt(sum / 24000.0);
  };
  EXPECT_GT(hiss(1.5f), 2.0 * hiss(0.1f));
  EXPECT_GT(hiss(0.1f), 0.0);
  EXPECT_LT(hiss(1.5f), 1e-3);
}

// The engine steps its two channels in one pass, sharing what depends on the
// time alone. Each channel must answer what its own tick answers, to the bit:
// while the time glides (new coefficients every sample) and holds, with
// feedback and different inputs per channel, and after one channel alone is
// cleared, when the two are out of step and each goes its own way.
TEST(DelayBbdTest, ChannelsSteppedTogetherAnswerWhatEachAnswersAlone) {
  fx::BbdChannel pair_left(kRate, 2.5f, 0x1234abcdu);
  fx::BbdChannel pair_right(kRate, 2.5f, 0x9e3779b9u);
  fx::BbdChannel left(kRate, 2.5f, 0x1234abcdu);
  fx::BbdChannel right(kRate, 2.5f, 0x9e3779b9u);
  const fx::CutCoefs cut = fx::cut_coefs(120.0f, 6000.0f, kRate);
  for (int n = 0; n < 30000; ++n) {
    if (n == 20000) {
      pair_right.clear();
      right.clear();
    }
    const float time = n < 6000 ? 0.02f + 1e-5f * float(n) : 0.08f;
    const fx::Stereo x{0.7f * std::sin(0.013f * float(n)), n % 97 == 0 ? 1.0f : 0.0f};
    const fx::Stereo y = fx::BbdChannel::tick_pair(pair_left, pair_right, x, time, 0.9f, cut);
    ASSERT_EQ(y.left, left.tick(x.left, time, 0.9f, cut)) << n;
    ASSERT_EQ(y.right, right.tick(x.right, time, 0.9f, cut)) << n;
  }
  EXPECT_EQ(pair_right.cached_time(), right.cached_time());
  EXPECT_EQ(pair_right.clock(), right.clock());
}

// A run of samples through both channels answers what as many tick_pair
// calls answer, to the bit: in step, where a run at the shortest times goes
// in stretches shorter than the run, and out of step after one channel alone
// is cleared; with the time moving between the runs.
TEST(DelayBbdTest, RunsAnswerWhatTheirSamplesAnswer) {
  fx::BbdChannel run_left(kRate, 2.5f, 0x1234abcdu);
  fx::BbdChannel run_right(kRate, 2.5f, 0x9e3779b9u);
  fx::BbdChannel left(kRate, 2.5f, 0x1234abcdu);
  fx::BbdChannel right(kRate, 2.5f, 0x9e3779b9u);
  const fx::CutCoefs cut = fx::cut_coefs(120.0f, 6000.0f, kRate);
  constexpr std::size_t kLengths[] = {64, 1, 47, 64, 13, 64, 2, 64};
  std::array<float, fx::kMaxRun> xl{}, xr{}, yl{}, yr{};
  std::size_t n = 0;
  for (std::size_t run = 0; n < 20000; ++run) {
    if (run == 150) {
      run_right.clear();
      right.clear();
    }
    const float time = run < 100 ? 0.001f + 1e-5f * float(run) : 0.03f;
    const std::size_t length = kLengths[run % std::size(kLengths)];
    for (std::size_t k = 0; k < length; ++k) {
      xl[k] = 0.7f * std::sin(0.013f * float(n + k));
      xr[k] = (n + k) % 97 == 0 ? 1.0f : 0.0f;
    }
    fx::BbdChannel::tick_pair_run(run_left, run_right, xl.data(), xr.data(), yl.data(), yr.data(), length, time, 0.9f,
                                  cut);
    for (std::size_t k = 0; k < length; ++k) {
      const fx::Stereo y = fx::BbdChannel::tick_pair(left, right, {xl[k], xr[k]}, time, 0.9f, cut);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(yl[k]), std::bit_cast<std::uint32_t>(y.left)) << n + k;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(yr[k]), std::bit_cast<std::uint32_t>(y.right)) << n + k;
    }
    n += length;
  }
}

TEST(DelayGlideTest, TimeGlidesAtHalfASecondPerSecondAndResetJumps) {
  fx::DelayFx d(kRate);
  fx::FxSettings s = delay(DelayType::Digital, 0.3f, 0.0f);
  d.process({}, s);
  EXPECT_EQ(d.time(), 0.3f);  // the first sample takes the time at once
  s.delay_time = 1.3f;
  std::size_t samples = 0;
  while (d.time() != 1.3f && samples < 200000) {
    d.process({}, s);
    ++samples;
  }
  EXPECT_NEAR(double(samples), 96000.0, 960.0);  // 2 s

  s.delay_time = 0.5f;
  d.process({}, s);
  EXPECT_LT(d.time(), 1.3f);
  d.reset();
  d.process({}, s);
  EXPECT_EQ(d.time(), 0.5f);
}

TEST(DelayGlideTest, TimeChangesBendThePitchWithoutClicks) {
  // A glide reads the line at 0.5 to 1.5 times its speed, so the output's
  // steepest step is at most 1.5 times the input sine's.
  constexpr double kFreq = 220.0;
  constexpr double kAmp = 0.5;
  const double steepest = kAmp * ts::kTwoPi * kFreq / kRate;
  const auto sine = [](std::size_t i) {
    const float x = float(kAmp * std::sin(ts::kTwoPi * kFreq * double(i) / kRate));
    return fx::Stereo{x, x};
  };
  for (const DelayType type : {DelayType::Digital, DelayType::PingPong}) {
    fx::DelayFx d(kRate);
    std::size_t t = 0;
    float previous = 0.0f;
    double worst = 0.0;
    for (const float time : {0.3f, 0.05f, 0.6f, 0.02f}) {
      const fx::FxSettings s = delay(type, time, 0.0f);
      for (std::size_t i = 0; i < 48000; ++i, ++t) {
        const fx::Stereo y = d.process(sine(t), s);
        if (t > 20000) worst = std::fmax(worst, std::fabs(double(y.left) - previous));
        previous = y.left;
      }
    }
    EXPECT_LT(worst, 1.52 * steepest) << int(type);
    EXPECT_GT(worst, 1.3 * steepest) << int(type);  // the glide did bend the pitch
  }
}

TEST(DelayTypeTest, SwitchesCrossfadeOverTheirTimes) {
  struct Case {
    DelayType from;
    DelayType to;
    float (fx::DelayFx::*amount)() const;
    std::size_t samples;  // to go from 0 to 1 (or back) at 48 kHz
  };
  const Case cases[] = {
      {DelayType::Digital, DelayType::Tape, &fx::DelayFx::tape_amount, 9600},
      {DelayType::Tape, DelayType::Digital, &fx::DelayFx::tape_amount, 9600},
      {DelayType::Digital, DelayType::PingPong, &fx::DelayFx::pingpong_amount, 480},
      {DelayType::PingPong, DelayType::Tape, &fx::DelayFx::pingpong_amount, 480},
      {DelayType::Digital, DelayType::Bbd, &fx::DelayFx::bbd_amount, 960},
      {DelayType::Bbd, DelayType::PingPong, &fx::DelayFx::bbd_amount, 960},
  };
  for (const Case& c : cases) {
    fx::DelayFx d(kRate);
    run(d, delay(c.from, 0.1f, 0.3f), 100, [](std::size_t) { return fx::Stereo{}; });
    const float start = (d.*c.amount)();
    const fx::FxSettings s = delay(c.to, 0.1f, 0.3f);
    run(d, s, c.samples / 2, [](std::size_t) { return fx::Stereo{}; });
    EXPECT_NEAR((d.*c.amount)(), 0.5f, 1e-3f) << int(c.from) << " -> " << int(c.to);
    run(d, s, c.samples / 2 + 1, [](std::size_t) { return fx::Stereo{}; });
    EXPECT_EQ((d.*c.amount)(), 1.0f - start) << int(c.from) << " -> " << int(c.to);
  }

  // The BBD has no routing of its own: Ping-Pong into BBD keeps the crossed
  // routing while the clean engine fades out.
  fx::DelayFx d(kRate);
  run(d, delay(DelayType::PingPong, 0.1f, 0.3f), 100, [](std::size_t) { return fx::Stereo{}; });
  run(d, delay(DelayType::Bbd, 0.1f, 0.3f), 2000, [](std::size_t) { return fx::Stereo{}; });
  EXPECT_EQ(d.pingpong_amount(), 1.0f);
}

TEST(DelayTypeTest, AnEngineThatTakesOverStartsSilentAndTheOtherStops) {
  // An impulse into the clean engine, a short visit to the BBD and back: the
  // clean lines were cleared when they restarted, so the echo never comes;
  // the BBD never heard the impulse either.
  const fx::FxSettings digital = delay(DelayType::Digital, 0.3f, 0.9f);
  const fx::FxSettings bbd = delay(DelayType::Bbd, 0.3f, 0.9f);
  fx::DelayFx d(kRate);
  std::vector<fx::Stereo> out = impulse(d, digital, 4800, {1.0f, 1.0f});
  EXPECT_TRUE(d.clean_active());
  EXPECT_FALSE(d.bbd_active());
  for (const auto& y : run(d, bbd, 2400, [](std::size_t) { return fx::Stereo{}; })) out.push_back(y);
  EXPECT_FALSE(d.clean_active());  // fully faded in after 20 ms: the clean lines stop
  EXPECT_TRUE(d.bbd_active());
  for (const auto& y : impulse(d, digital, 20000, {})) out.push_back(y);
  EXPECT_TRUE(d.clean_active());
  EXPECT_FALSE(d.bbd_active());
  for (std::size_t i = 4800 + 2400 + 960; i < out.size(); ++i) ASSERT_EQ(out[i].left, 0.0f) << i;

  fx::DelayFx control(kRate);
  EXPECT_NEAR(impulse(control, digital, 14401, {1.0f, 1.0f})[14400].left, 1.0f, 1e-3f);
}

TEST(DelayFxTest, ResetSilencesTheLinesAndTakesTimeAndTypeAtOnce) {
  fx::DelayFx d(kRate);
  const fx::FxSettings s = delay(DelayType::Digital, 0.1f, 0.8f, 300.0f, 5000.0f);
  impulse(d, s, 6000, {1.0f, 1.0f});
  const fx::CutCoefs cut = d.cut();
  d.reset();
  fx::FxSettings next = s;
  next.delay_type = std::uint8_t(DelayType::Tape);
  next.delay_time = 1.0f;
  next.delay_lcut = NAN;  // not finite: the pair stays as it was
  const auto out = run(d, next, 60000, [](std::size_t) { return fx::Stereo{}; });
  for (const fx::Stereo& y : out) ASSERT_EQ(y.left, 0.0f);
  EXPECT_EQ(d.time(), 1.0f);
  EXPECT_EQ(d.tape_amount(), 1.0f);
  EXPECT_EQ(d.cut().high_c, cut.high_c);
  EXPECT_EQ(d.cut().low_c, cut.low_c);
}

// A reset silences the lines without zeroing them: the Delay must then play
// exactly as one whose lines were zeros. `loud` plays material with heavy
// feedback, `quiet` the same number of samples of silence without feedback
// (so its lines hold nothing but zeros and its hiss generators are in step);
// after both reset, every type, glide and crossfade runs through the time in
// which the lines are written over (or tidied) and past it, to the bit alike.
TEST(DelayFxTest, AResetAfterLoudMaterialPlaysAsSilentLines) {
  fx::DelayFx loud(kRate);
  fx::DelayFx quiet(kRate);
  for (const DelayType type : {DelayType::Digital, DelayType::Bbd, DelayType::Tape}) {
    run(loud, delay(type, 2.4f, 0.95f), 60000, [](std::size_t i) {
      const float x = std::sin(0.01f * float(i)) + (i % 1000 == 0 ? 1.0f : 0.0f);
      return fx::Stereo{x, -x};
    });
    run(quiet, delay(type, 2.4f, 0.0f), 60000, [](std::size_t) { return fx::Stereo{}; });
  }
  loud.reset();
  quiet.reset();
  const auto input = [](std::size_t i) {
    const float x = i % 7000 == 0 ? 1.0f : 0.3f * std::sin(0.003f * float(i));
    return fx::Stereo{x, 0.5f * x};
  };
  // Long times first: the reset takes the time at once, so the first reads
  // reach far back into what the loud material left.
  const std::pair<DelayType, float> steps[] = {{DelayType::Digital, 2.4f},  {DelayType::Bbd, 2.4f},
                                               {DelayType::Tape, 2.3f},     {DelayType::PingPong, 2.5f},
                                               {DelayType::Bbd, 0.05f},     {DelayType::Digital, 1.0f}};
  std::size_t n = 0;
  for (const auto& [type, time] : steps) {
    const fx::FxSettings s = delay(type, time, 0.7f, 60.0f, 9000.0f);
    for (int i = 0; i < 40000; ++i, ++n) {
      // The loud one's silenced lines are also tidied along the way, which
      // settles them sooner and must change nothing.
      loud.tidy(500);
      const fx::Stereo a = loud.process(input(n), s);
      const fx::Stereo b = quiet.process(input(n), s);
      ASSERT_EQ(a.left, b.left) << n;
      ASSERT_EQ(a.right, b.right) << n;
    }
  }
}

TEST(DelayFxTest, BadSettingsActAsTheirFallbacks) {
  // The ratio of the second echo to the first is the feedback in force.
  const auto feedback_of = [](const fx::FxSettings& s) {
    fx::DelayFx d(kRate);
    const auto out = impulse(d, s, 9700, {1.0f, 1.0f});
    return double(out[9600].left) / double(out[4800].left);
  };
  struct Case {
    float fb;
    double expected;
  };
  const Case fb_cases[] = {{0.5f, 0.5}, {2.0f, 0.95}, {-1.0f, 0.0}, {NAN, 0.0}, {INFINITY, 0.0}, {-INFINITY, 0.0}};
  for (const Case& c : fb_cases) {
    EXPECT_NEAR(feedback_of(delay(DelayType::Digital, 0.1f, c.fb)), c.expected, 1e-6) << c.fb;
  }

  // A type byte past the list plays Digital; a non-finite time holds the
  // current one; a non-finite Mix is 0 (dry).
  const auto echo = [](const fx::FxSettings& s, std::size_t n) {
    fx::DelayFx d(kRate);
    d.process({}, delay(DelayType::Digital, 0.1f, 0.5f));
    return impulse(d, s, n + 1, {1.0f, 0.0f});
  };
  fx::FxSettings odd = delay(DelayType::Digital, 0.1f, 0.5f);
  odd.delay_type = 200;
  const auto reference = echo(delay(DelayType::Digital, 0.1f, 0.5f), 9600);
  const auto out = echo(odd, 9600);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].left, reference[i].left) << i;
  for (float t : {NAN, INFINITY, -INFINITY}) {
    fx::FxSettings s = delay(DelayType::Digital, t, 0.5f);
    EXPECT_NEAR(echo(s, 4800)[4800].left, 1.0f, 1e-6) << t;
  }
  fx::FxSettings nan_mix = delay(DelayType::Tape, 0.1f, 0.5f);
  nan_mix.delay_mix = NAN;
  fx::DelayFx d(kRate);
  EXPECT_EQ(d.process({0.25f, -0.5f}, nan_mix).left, 0.25f);
  EXPECT_EQ(d.process({0.25f, -0.5f}, nan_mix).right, -0.5f);
}

TEST(DelayFxTest, BadInputNeverSticksAndDecaysNeverGoSubnormal) {
  for (const std::uint8_t type : {0, 1, 2, 3}) {
    fx::DelayFx d(kRate);
    const fx::FxSettings s = delay(DelayType(type), 0.01f, 0.9f, 400.0f, 600.0f);
    const auto out = run(d, s, 96000, [](std::size_t i) {
      if (i == 0) return fx::Stereo{1e-30f, 1e-30f};  // a whisper that decays through the filters
      if (i == 1000) return fx::Stereo{NAN, INFINITY};
      if (i == 1001) return fx::Stereo{-INFINITY, NAN};
      if (i == 2000) return fx::Stereo{1.0f, 1.0f};
      return fx::Stereo{};
    });
    // Digital and Ping-Pong read whole samples here, so their output is what
    // the lines hold: never a subnormal, however far the whisper decays.
    const bool exact_reads = type <= 1;
    for (std::size_t i = 1002; i < out.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out[i].left) && std::isfinite(out[i].right)) << int(type) << " " << i;
      if (!exact_reads) continue;
      ASSERT_NE(std::fpclassify(out[i].left), FP_SUBNORMAL) << int(type) << " " << i;
      ASSERT_NE(std::fpclassify(out[i].right), FP_SUBNORMAL) << int(type) << " " << i;
    }
    double after = 0.0;
    for (std::size_t i = 2000; i < 4000; ++i) after += std::fabs(out[i].left);
    EXPECT_GT(after, 1e-3) << int(type);  // the loop still carries echoes after the bad samples
  }
}

TEST(DelayFxTest, OddRatesAndLongestTimesAreHeldToSafeSizes) {
  struct Case {
    float rate;
    float max_time;
    float expected_rate;
    float expected_max;
  };
  const Case cases[] = {
      {48000.0f, 2.5f, 48000.0f, 2.5f},     {NAN, 2.5f, 8000.0f, 2.5f},
      {-1.0f, NAN, 8000.0f, 2.5f},          {3.0e38f, 2.5f, 768000.0f, 2.5f},
      {48000.0f, 1e30f, 48000.0f, 10.0f},   {48000.0f, -3.0f, 48000.0f, 2.5f},
      {48000.0f, 1e-9f, 48000.0f, 0.001f},
  };
  for (const Case& c : cases) {
    fx::DelayFx d(c.rate, c.max_time);
    EXPECT_EQ(d.sample_rate(), c.expected_rate) << c.rate << " " << c.max_time;
    EXPECT_EQ(d.max_time(), c.expected_max) << c.rate << " " << c.max_time;
    for (std::uint8_t type = 0; type < 4; ++type) {
      fx::FxSettings s = delay(DelayType(type), 100.0f, 0.95f);  // past the longest time: held to it
      for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(d.process({1.0f, 1.0f}, s).left));
    }
    EXPECT_EQ(d.time(), c.expected_max);
  }
  EXPECT_EQ(fx::line_samples(2.5, 48000.0), 120004u);
  EXPECT_EQ(fx::line_samples(1e300, 1e300), SIZE_MAX);
  EXPECT_EQ(fx::line_samples(NAN, 48000.0), 4u);
}

}  // namespace
