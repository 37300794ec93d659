// Reverb: line lengths at the running rate, decay times, pre-delay, type
// crossfades and retirement, reset, and the handling of odd settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <vector>

#include "fernhook/effects/numeric.h"
#include "fernhook/random.h"
#include "fernhook/effects/reverb.h"

namespace fx = fernhook::effects;

namespace {

constexpr float kRate = 48000.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

fx::FxSettings reverb(fx::ReverbType type, float size = 0.5f, float damp = 0.5f) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.reverb_type = std::uint8_t(type);
  s.reverb_size = size;
  s.reverb_damp = damp;
  s.reverb_width = 1.0f;
  s.reverb_mix = 1.0f;
  return s;
}

// Wet output of a unit impulse on both channels, `n` samples long.
std::vector<fx::Stereo> impulse_response(fx::ReverbFx& r, const fx::FxSettings& s, std::size_t n) {
  std::vector<fx::Stereo> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = r.process(i == 0 ? fx::Stereo{1.0f, 1.0f} : fx::Stereo{}, s);
  return out;
}

std::size_t first_nonzero(const std::vector<fx::Stereo>& y) {
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (y[i].left != 0.0f || y[i].right != 0.0f) return i;
  }
  return y.size();
}

// A steady, slowly varying test signal: a low sine on the left and a fifth
// above it on the right, so the running signal moves little from sample to
// sample.
fx::Stereo tone(std::size_t i, double freq = 110.0) {
  const double t = double(i) / kRate;
  return {float(0.5 * std::sin(2 * 3.141592653589793 * freq * t)),
          float(0.5 * std::sin(2 * 3.141592653589793 * 1.5 * freq * t))};
}

template <typename T, std::size_t N>
std::vector<std::size_t> delays_of(const std::array<T, N>& a) {
  std::vector<std::size_t> d;
  for (const auto& x : a) d.push_back(x.delay);
  return d;
}

// ---- Line lengths ----------------------------------------------------------

struct LengthCase {
  float rate;
  std::vector<std::size_t> room_left, room_right, room_ap_left, room_ap_right;
  std::vector<std::size_t> hall_lines, hall_ap_left, hall_ap_right;
  float hall_mod_depth;
  std::size_t hall_extra;
  std::vector<std::size_t> diffusers, tank_left, tank_right;
  float excursion;
  std::size_t line0_extra;
  std::size_t predelay_ring;
  std::vector<std::size_t> taps_right;
};

TEST(ReverbTest, LineLengthsScaleFromTheReferenceRates) {
  const LengthCase cases[] = {
      {44100.0f,
       {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
       {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640},
       {556, 441, 341, 225},
       {579, 464, 364, 248},
       {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399},
       {210, 159, 562, 410},
       {233, 173, 541, 389},
       11.025f,
       16,
       {210, 159, 562, 410},
       {996, 6598, 2667, 5512},
       {1345, 6249, 3936, 4687},
       23.708881f,
       30,
       11033,
       {523, 5375, 1820, 3961, 3128, 496, 179}},
      {48000.0f,
       {1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760},
       {1240, 1318, 1415, 1501, 1573, 1648, 1720, 1785},
       {605, 480, 371, 245},
       {630, 505, 396, 270},
       {1307, 1481, 1697, 1847, 2039, 2207, 2459, 2617},  // next primes above the scaled lengths
       {229, 173, 612, 446},
       {254, 188, 589, 423},
       12.0f,
       17,  // 0.00025 x 48000 is a hair above 12 in single precision
       {229, 173, 611, 447},
       {1084, 7182, 2903, 6000},
       {1464, 6801, 4284, 5101},
       25.805584f,
       32,
       12008,
       {569, 5850, 1981, 4311, 3405, 540, 195}},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.rate);
    const fx::ReverbFx r(c.rate);
    const fx::RoomBank& room = r.room();
    EXPECT_EQ(delays_of(room.loops_left), c.room_left);
    EXPECT_EQ(delays_of(room.loops_right), c.room_right);
    EXPECT_EQ(delays_of(room.allpasses_left), c.room_ap_left);
    EXPECT_EQ(delays_of(room.allpasses_right), c.room_ap_right);
    for (const auto& l : room.loops_left) EXPECT_EQ(l.line.size(), l.delay + 4);

    const fx::HallBank& hall = r.hall();
    EXPECT_EQ(std::vector<std::size_t>(hall.line_delays.begin(), hall.line_delays.end()), c.hall_lines);
    EXPECT_EQ(delays_of(hall.allpasses_left), c.hall_ap_left);
    EXPECT_EQ(delays_of(hall.allpasses_right), c.hall_ap_right);
    EXPECT_FLOAT_EQ(hall.mod_depth, c.hall_mod_depth);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(hall.lines[i].size(), hall.line_delays[i] + c.hall_extra);

    const fx::PlateBank& plate = r.plate();
    EXPECT_EQ(delays_of(plate.diffusers), c.diffusers);
    for (const auto* side : {&plate.tank_left, &plate.tank_right}) {
      const auto& want = side == &plate.tank_left ? c.tank_left : c.tank_right;
      EXPECT_EQ((std::vector<std::size_t>{side->line0_delay, side->line1_delay, side->line2_delay, side->line3_delay}),
                want);
      EXPECT_EQ(side->line0.size(), side->line0_delay + c.line0_extra);
      EXPECT_EQ(side->line3.size(), side->line3_delay + 4);
    }
    EXPECT_FLOAT_EQ(plate.excursion, c.excursion);
    std::vector<std::size_t> taps;
    for (const auto& t : plate.taps_right) taps.push_back(t.offset);
    EXPECT_EQ(taps, c.taps_right);

    EXPECT_EQ(r.predelay_left().size(), c.predelay_ring);
    EXPECT_EQ(r.predelay_right().size(), c.predelay_ring);
  }
}

TEST(ReverbTest, LengthRuleRoundsHalfAwayAndSaturates) {
  struct Case {
    float reference, reference_rate, rate;
    std::size_t samples;
  };
  const Case cases[] = {
      {1116, 44100, 48000, 1215},  // 1214.69
      {672, 29761, 44100, 996},    // 995.77
      {5, 10, 1, 2},               // 0.5 rounds to 1, below 3
      {5, 2, 1, 3},                // 2.5 rounds away from zero to 3
      {-100, 44100, 48000, 2},     // negative gives 0, then 2
      {kNaN, 44100, 48000, 2},
      {1e30f, 1, 1e30f, std::numeric_limits<std::size_t>::max()},  // infinite product saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fx::scaled_delay(c.reference, c.reference_rate, c.rate), c.samples) << c.reference << " " << c.rate;
  }
}

TEST(ReverbTest, RatesOutsideTheRangeBuildAtTheNearestSupportedRate) {
  const fx::ReverbFx low(8000.0f);
  for (const float rate : {kNaN, 0.0f, -44100.0f, 100.0f}) {
    const fx::ReverbFx r(rate);
    EXPECT_EQ(r.sample_rate(), 8000.0f);
    EXPECT_EQ(delays_of(r.room().loops_left), delays_of(low.room().loops_left));
    EXPECT_EQ(r.predelay_left().size(), low.predelay_left().size());
  }
  // An absurd rate is capped, so no buffer size can overflow.
  const fx::ReverbFx high(1e30f);
  EXPECT_EQ(high.sample_rate(), fx::kMaxSampleRate);
  EXPECT_EQ(high.predelay_left().size(), std::size_t(0.25f * fx::kMaxSampleRate) + 8);
}

// ---- Decay -----------------------------------------------------------------

// RT60 of an impulse response from its Schroeder energy decay curve: the
// slope of a least-squares line through the curve between -5 and -25 dB,
// extrapolated to 60 dB.
double rt60(const std::vector<fx::Stereo>& y, double rate) {
  // Below about 1 kHz, where the loops' damping filters are flat: two
  // one-pole lowpasses at 500 Hz.
  const double c = 1.0 - std::exp(-2.0 * 3.141592653589793 * 500.0 / rate);
  std::vector<double> e(y.size());
  double l1 = 0, l2 = 0, r1 = 0, r2 = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    l1 += c * (y[i].left - l1);
    l2 += c * (l1 - l2);
    r1 += c * (y[i].right - r1);
    r2 += c * (r1 - r2);
    e[i] = l2 * l2 + r2 * r2;
  }
  std::vector<double> tail(y.size() + 1, 0.0);
  for (std::size_t i = y.size(); i-- > 0;) tail[i] = tail[i + 1] + e[i];
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < y.size(); i += 64) {
    const double db = 10.0 * std::log10(tail[i] / tail[0]);
    if (db > -5.0) continue;
    if (db < -25.0) break;
    const double t = double(i) / rate;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    ++n;
  }
  const double slope = (double(n) * sxy - sx * sy) / (double(n) * sxx - sx * sx);
  return -60.0 / slope;
}

TEST(ReverbTest, DecayTimeFollowsSizePerType) {
  struct Case {
    fx::ReverbType type;
    float size;
    double seconds;
  };
  const Case cases[] = {
      {fx::ReverbType::Room, 0.0f, 0.6052}, {fx::ReverbType::Room, 1.0f, 10.684},
      {fx::ReverbType::Hall, 0.0f, 1.0},    {fx::ReverbType::Hall, 1.0f, 12.0},
      {fx::ReverbType::Plate, 0.0f, 0.8},   {fx::ReverbType::Plate, 1.0f, 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << " size " << c.size);
    // Damp 0 puts the damping corner at 20 kHz, so the whole band decays at
    // the loop gain.
    fx::ReverbFx r(kRate);
    const auto y = impulse_response(r, reverb(c.type, c.size, 0.0f), std::size_t(0.8 * c.seconds * kRate) + 24000);
    const double measured = rt60(y, kRate);
    EXPECT_NEAR(measured, c.seconds, 0.1 * c.seconds);
  }
}

// The loudness normalisation keeps the wet level of a steady input within a
// few dB from the smallest to the largest size, and near the input's level.
TEST(ReverbTest, LoudnessHoldsAcrossSizes) {
  constexpr double kInputDb = -10.79;  // uniform noise of +-0.5 per channel, both channels
  for (const auto type : {fx::ReverbType::Room, fx::ReverbType::Hall, fx::ReverbType::Plate}) {
    SCOPED_TRACE(int(type));
    std::vector<double> levels;
    for (const float size : {0.0f, 0.5f, 1.0f}) {
      fx::ReverbFx r(kRate);
      std::uint32_t seed = 1;
      double energy = 0;
      const std::size_t n = std::size_t(3 * kRate);
      for (std::size_t i = 0; i < n; ++i) {
        const float x = float(std::int32_t(fernhook::xorshift32(seed))) * 4.656613e-10f * 0.5f;
        const fx::Stereo y = r.process({x, x}, reverb(type, size, 0.5f));
        if (i >= n / 2) energy += (double(y.left) * y.left + double(y.right) * y.right) / 2;
      }
      levels.push_back(10 * std::log10(energy / double(n - n / 2)));
    }
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*hi - *lo, 3.0);
    EXPECT_NEAR(*lo, kInputDb, 8.0);
    EXPECT_NEAR(*hi, kInputDb, 8.0);
  }
}

// ---- Pre-delay -------------------------------------------------------------

TEST(ReverbTest, PreDelaySetterClampsRoundsAndIgnoresNonFiniteValues) {
  struct Case {
    float seconds;
    std::size_t samples;
  };
  const Case cases[] = {
      {0.1f, 4800},
      {0.25f, 12000},
      {0.3f, 12000},   // clamped to 0.25 s
      {-1.0f, 0},      // clamped to 0
      {1.0e-5f, 0},    // 0.48 samples
      {1.1e-5f, 1},    // 0.528 samples
      {kNaN, 1},       // not finite: the previous value stays
      {kInf, 1},
      {-kInf, 1},
  };
  fx::ReverbFx r(kRate);
  for (const Case& c : cases) {
    r.set_predelay(c.seconds);
    EXPECT_EQ(r.predelay_target(), c.samples) << c.seconds;
  }
}

// The first sample of the wet signal comes exactly the pre-delay later than
// without one; the Hall's modulated lines may move its first arrival by up to
// their modulation depth.
TEST(ReverbTest, FirstEnergyArrivesAfterThePreDelay) {
  for (const auto type : {fx::ReverbType::Room, fx::ReverbType::Hall, fx::ReverbType::Plate}) {
    const std::size_t n = 16000;
    fx::ReverbFx plain(kRate);
    const std::size_t direct = first_nonzero(impulse_response(plain, reverb(type), n));
    ASSERT_LT(direct, 4000u);
    for (const float seconds : {0.01f, 0.1f, 0.25f}) {
      SCOPED_TRACE(testing::Message() << int(type) << " pre-delay " << seconds);
      fx::ReverbFx r(kRate);
      r.set_predelay(seconds);
      const auto y = impulse_response(r, reverb(type), n);
      const double shift = double(first_nonzero(y)) - double(direct);
      const double tolerance = type == fx::ReverbType::Hall ? std::ceil(r.hall().mod_depth) + 2.0 : 0.0;
      EXPECT_NEAR(shift, std::round(seconds * kRate), tolerance);
    }
  }
}

// ---- Type switches and pre-delay changes -----------------------------------

// Largest sample-to-sample step of either channel over [from, to).
float largest_step(const std::vector<fx::Stereo>& y, std::size_t from, std::size_t to) {
  float m = 0.0f;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < y.size(); ++i) {
    m = std::max({m, std::fabs(y[i].left - y[i - 1].left), std::fabs(y[i].right - y[i - 1].right)});
  }
  return m;
}

// The tone through a reverb whose settings `at` gives per sample.
template <typename At>
std::vector<fx::Stereo> run_tone(fx::ReverbFx& r, std::size_t n, At&& at, double freq = 110.0) {
  std::vector<fx::Stereo> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = r.process(tone(i, freq), at(r, i));
  return y;
}

TEST(ReverbTest, TypeSwitchesAndPreDelayChangesDoNotClick) {
  using T = fx::ReverbType;
  struct Case {
    const char* name;
    T from;
    T to;
    T back;  // selected again 50 ms after the switch
    float predelay;
    double freq;
  };
  // A pre-delay jump shows best on a very low tone, whose running steps are
  // small: a quarter period of 20 Hz moves the read by 90 degrees.
  const Case cases[] = {
      {"Room to Plate", T::Room, T::Plate, T::Plate, 0.0f, 110.0},
      {"Hall to Room", T::Hall, T::Room, T::Room, 0.0f, 110.0},
      {"Plate to Hall", T::Plate, T::Hall, T::Hall, 0.0f, 110.0},
      {"Room to Plate and back", T::Room, T::Plate, T::Room, 0.0f, 110.0},
      {"Room pre-delay 0 to 12.5 ms", T::Room, T::Room, T::Room, 0.0125f, 20.0},
      {"Plate pre-delay 0 to 12.5 ms", T::Plate, T::Plate, T::Plate, 0.0125f, 20.0},
  };
  const std::size_t change = std::size_t(kRate);  // after a second of build-up
  const std::size_t n = 2 * change;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto steady = [&](T type) {
      fx::ReverbFx r(kRate);
      const auto y = run_tone(r, n, [&](fx::ReverbFx&, std::size_t) { return reverb(type, 0.6f); }, c.freq);
      return largest_step(y, change / 2, n);
    };
    fx::ReverbFx r(kRate);
    const auto y = run_tone(r, n, [&](fx::ReverbFx& rv, std::size_t i) {
      if (i == change) rv.set_predelay(c.predelay);
      const T type = i < change ? c.from : (i < change + 2400 ? c.to : c.back);
      return reverb(type, 0.6f);
    }, c.freq);
    // While the types overlap the output is the old tail plus the new one
    // growing; neither may step faster than it does on its own.
    const float bound = steady(c.from) + steady(c.to);
    EXPECT_LT(largest_step(y, change, change + std::size_t(0.5 * kRate)), bound);
    if (c.from != c.to) {
      EXPECT_TRUE(r.type_active(std::size_t(c.from)));  // its tail still rings
    }
  }
}

// A faded-out type is computed until its output has stayed below 1e-5 for
// 0.1 s; selected again afterwards it starts from silence.
TEST(ReverbTest, OldTypeRetiresOnceItsTailIsSilentAndRestartsCleared) {
  fx::ReverbFx r(kRate);
  const std::size_t limit = std::size_t(0.1f * kRate);
  for (std::size_t i = 0; i < 12000; ++i) r.process_wet(tone(i), 0.0f, 0.5f, std::uint8_t(fx::ReverbType::Room));

  // Silence into the Plate from the switch on: the output is the Room's tail.
  std::size_t quiet = 0;
  std::size_t retired_at = 0;
  for (std::size_t i = 0; i < std::size_t(10 * kRate) && retired_at == 0; ++i) {
    const fx::Stereo y = r.process_wet({}, 0.0f, 0.5f, std::uint8_t(fx::ReverbType::Plate));
    const bool counts = r.type_weight(0) == 0.0f && std::fabs(y.left) + std::fabs(y.right) < 1e-5f;
    quiet = counts ? quiet + 1 : 0;
    ASSERT_EQ(r.type_active(0), quiet < limit) << i;
    if (!r.type_active(0)) retired_at = i;
  }
  ASSERT_GT(retired_at, limit);  // it rang on well past the 20 ms crossfade

  // The stopped Room still holds the last of its tail; selected again, it
  // must not play it.
  for (std::size_t i = 0; i < 24000; ++i) {
    const fx::Stereo y = r.process_wet({}, 0.0f, 0.5f, std::uint8_t(fx::ReverbType::Room));
    ASSERT_EQ(y.left, 0.0f) << i;
    ASSERT_EQ(y.right, 0.0f) << i;
  }
  EXPECT_TRUE(r.type_active(0));
}

// ---- Reset -----------------------------------------------------------------

TEST(ReverbTest, ResetClearsEveryBankAndBothPreDelayLines) {
  using T = fx::ReverbType;
  for (const T selected : {T::Room, T::Hall, T::Plate}) {
    SCOPED_TRACE(int(selected));
    fx::ReverbFx r(kRate);
    // All three networks running and full, the pre-delay lines full (they
    // always hold the last 0.25 s, whatever the pre-delay).
    r.set_predelay(0.05f);
    const T sequence[] = {T::Room, T::Hall, T::Plate, selected};
    run_tone(r, 24000, [&](fx::ReverbFx&, std::size_t i) { return reverb(sequence[i / 6000], 0.3f); });
    ASSERT_TRUE(r.type_active(0) && r.type_active(1) && r.type_active(2));

    // After the reset the selected type starts at once, without the clear a
    // re-selected type gets: whatever any line still held would be heard.
    r.reset();
    for (std::size_t i = 0; i < 24000; ++i) {
      const fx::Stereo y = r.process({}, reverb(selected, 0.8f));
      ASSERT_EQ(y.left, 0.0f) << i;
      ASSERT_EQ(y.right, 0.0f) << i;
    }
    EXPECT_FALSE(r.type_active((std::size_t(selected) + 1) % 3));
  }

  // The first sample after a reset is a fresh start: the Room (which has no
  // modulation phase to carry over) answers exactly like a new one, with its
  // size and the pre-delay taken at once.
  fx::ReverbFx used(kRate);
  used.set_predelay(0.05f);
  run_tone(used, 24000, [](fx::ReverbFx&, std::size_t) { return reverb(fx::ReverbType::Room, 0.2f); });
  used.reset();
  used.set_predelay(0.01f);
  fx::ReverbFx fresh(kRate);
  fresh.set_predelay(0.01f);
  const auto a = impulse_response(used, reverb(fx::ReverbType::Room, 0.9f), 24000);
  const auto b = impulse_response(fresh, reverb(fx::ReverbType::Room, 0.9f), 24000);
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].left, b[i].left) << i;
    ASSERT_EQ(a[i].right, b[i].right) << i;
  }
}

// A reset only marks the rings; they are zeroed when a network starts, or
// bit by bit beforehand by tidy(), and the pre-delay lines read as zeroed
// until written over. Reverbs that share a history of loud material, resets,
// type switches and retirements must answer alike whether their rings are
// tidied never, a little before every sample, or at once whenever they can,
// and alike with one whose banks are cleared outright after each reset.
TEST(ReverbTest, MarkedRingsPlayAsZeroedOnesHoweverTheyAreTidied) {
  using T = fx::ReverbType;
  constexpr std::size_t kRate8k = 8000;
  constexpr std::size_t kLength = 60000;
  std::vector<fx::ReverbFx> reverbs(4, fx::ReverbFx(float(kRate8k)));
  const std::size_t budgets[] = {0, 37, 1u << 30, 1u << 30};
  for (std::size_t i = 0; i < kLength; ++i) {
    // Each type played loud, a reset, the Hall from silence, a switch to the
    // Plate (marked since the reset), the Hall's tail retiring, the Hall
    // selected again, and a reset while everything rings.
    const T type = i < 3000 ? T(i / 1000) : i < 9000 ? T::Hall : i < 40000 ? T::Plate : i < 50000 ? T::Hall : T::Room;
    const bool loud = i < 3000 || (i >= 5000 && i < 9500) || (i >= 40000 && i < 41000) || i >= 49000;
    const fx::Stereo x = loud ? fx::Stereo{float(0.8 * std::sin(0.05 * double(i))), float(0.7 * std::cos(0.031 * double(i)))}
                              : fx::Stereo{};
    for (std::size_t r = 0; r < reverbs.size(); ++r) {
      fx::ReverbFx& rv = reverbs[r];
      if (i == 3000 || i == 52000) {
        rv.reset();
        if (r == 3) {
          rv.clear_bank_a();
          rv.clear_bank_b();
          rv.clear_bank_c();
        }
      }
      if (i == 4000) rv.set_predelay(0.05f);
      rv.tidy(budgets[r]);
    }
    const fx::Stereo a = reverbs[0].process(x, reverb(type, 0.0f));
    for (std::size_t r = 1; r < reverbs.size(); ++r) {
      const fx::Stereo b = reverbs[r].process(x, reverb(type, 0.0f));
      ASSERT_EQ(a.left, b.left) << r << " " << i;
      ASSERT_EQ(a.right, b.right) << r << " " << i;
    }
    if (i == 39999) {
      ASSERT_FALSE(reverbs[0].type_active(1));  // the Hall retired before it is selected again
    }
  }
}

// ---- Settings and inputs ---------------------------------------------------

// Odd settings behave exactly like the plain settings they stand for.
TEST(ReverbTest, OddSettingsActLikeTheirSafeCounterparts) {
  struct Case {
    const char* name;
    fx::FxSettings odd;
    fx::FxSettings plain;
  };
  const auto with = [](auto&& change) {
    fx::FxSettings s = reverb(fx::ReverbType::Hall);
    change(s);
    return s;
  };
  const Case cases[] = {
      {"unknown type byte plays the Room", with([](auto& s) { s.reverb_type = 7; }),
       with([](auto& s) { s.reverb_type = 0; })},
      {"type byte 255 plays the Room", with([](auto& s) { s.reverb_type = 255; }),
       with([](auto& s) { s.reverb_type = 0; })},
      {"size above 1", with([](auto& s) { s.reverb_size = 3.0f; }), with([](auto& s) { s.reverb_size = 1.0f; })},
      {"size below 0", with([](auto& s) { s.reverb_size = -2.0f; }), with([](auto& s) { s.reverb_size = 0.0f; })},
      {"NaN size holds the current one", with([](auto& s) { s.reverb_size = kNaN; }),
       with([](auto& s) { s.reverb_size = 0.5f; })},
      {"infinite damp holds the current one", with([](auto& s) { s.reverb_damp = kInf; }),
       with([](auto& s) { s.reverb_damp = 0.5f; })},
      {"damp above 1", with([](auto& s) { s.reverb_damp = 9.0f; }), with([](auto& s) { s.reverb_damp = 1.0f; })},
      {"NaN width counts as 1", with([](auto& s) { s.reverb_width = kNaN; }),
       with([](auto& s) { s.reverb_width = 1.0f; })},
      {"width below 0", with([](auto& s) { s.reverb_width = -1.0f; }), with([](auto& s) { s.reverb_width = 0.0f; })},
      {"NaN mix counts as 0", with([](auto& s) { s.reverb_mix = kNaN; }), with([](auto& s) { s.reverb_mix = 0.0f; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fx::ReverbFx a(kRate);
    fx::ReverbFx b(kRate);
    const auto ya = run_tone(a, 12000, [&](fx::ReverbFx&, std::size_t) { return c.odd; });
    const auto yb = run_tone(b, 12000, [&](fx::ReverbFx&, std::size_t) { return c.plain; });
    for (std::size_t i = 0; i < ya.size(); ++i) {
      ASSERT_EQ(ya[i].left, yb[i].left) << i;
      ASSERT_EQ(ya[i].right, yb[i].right) << i;
    }
  }
}

TEST(ReverbTest, WidthAndMixShapeTheOutput) {
  const fx::FxSettings base = reverb(fx::ReverbType::Plate);
  fx::ReverbFx ref(kRate);  // wet alone at width 1
  fx::ReverbFx mix0(kRate);
  fx::ReverbFx half(kRate);
  fx::ReverbFx narrow(kRate);
  fx::FxSettings s0 = base, s_half = base, s_narrow = base;
  s0.reverb_mix = 0.0f;
  s_half.reverb_mix = 0.5f;
  s_narrow.reverb_width = 0.0f;
  bool stereo = false;
  for (std::size_t i = 0; i < 24000; ++i) {
    const fx::Stereo x = tone(i);
    const fx::Stereo wet = ref.process(x, base);
    const fx::Stereo dry = mix0.process(x, s0);
    const fx::Stereo h = half.process(x, s_half);
    const fx::Stereo w0 = narrow.process(x, s_narrow);
    ASSERT_EQ(dry.left, x.left);
    ASSERT_EQ(dry.right, x.right);
    ASSERT_NEAR(h.left, 0.5f * (x.left + wet.left), 1e-6f);
    ASSERT_NEAR(h.right, 0.5f * (x.right + wet.right), 1e-6f);
    // Width 0: both channels carry 1.2 times the mid signal.
    ASSERT_NEAR(w0.left, w0.right, 1e-6f);
    ASSERT_NEAR(w0.left, 1.2f * 0.5f * (wet.left + wet.right), 1e-6f);
    stereo = stereo || std::fabs(wet.left - wet.right) > 1e-3f;
  }
  EXPECT_TRUE(stereo);  // width 1 keeps the two channels apart
}

// Non-finite input samples pass on the dry path but enter the networks as 0,
// so nothing of them lingers in the tail.
TEST(ReverbTest, NonFiniteInputsStayOutOfTheNetworks) {
  for (const float poison : {kNaN, kInf, -kInf}) {
    for (const auto type : {fx::ReverbType::Room, fx::ReverbType::Hall, fx::ReverbType::Plate}) {
      fx::ReverbFx a(kRate);
      fx::ReverbFx b(kRate);
      fx::FxSettings s = reverb(type);
      s.reverb_mix = 0.5f;
      for (std::size_t i = 0; i < 24000; ++i) {
        fx::Stereo x = tone(i);
        const fx::Stereo yb = b.process(i == 100 ? fx::Stereo{} : x, s);
        if (i == 100) x = {poison, 0.0f};
        const fx::Stereo ya = a.process(x, s);
        if (i == 100) {
          EXPECT_FALSE(std::isfinite(ya.left));
          continue;
        }
        ASSERT_EQ(ya.left, yb.left) << i;
        ASSERT_EQ(ya.right, yb.right) << i;
      }
    }
  }
}

// Number of subnormal values held anywhere in the three networks: every
// ring sample and every damping state.
std::size_t subnormals(const fx::ReverbFx& r) {
  std::size_t n = 0;
  const auto line = [&n](const fx::DelayLine& l) {
    for (std::size_t k = 0; k < l.size(); ++k) n += std::fpclassify(l.read(k)) == FP_SUBNORMAL;
  };
  const auto state = [&n](float v) { n += std::fpclassify(v) == FP_SUBNORMAL; };
  for (const auto* loops : {&r.room().loops_left, &r.room().loops_right}) {
    for (const auto& fd : *loops) {
      line(fd.line);
      state(fd.damping_state);
    }
  }
  for (const auto& ap : r.room().allpasses_left) line(ap.line);
  for (const auto& ap : r.room().allpasses_right) line(ap.line);
  for (const auto& l : r.hall().lines) line(l);
  for (const auto& ap : r.hall().allpasses_left) line(ap.line);
  for (const auto& ap : r.hall().allpasses_right) line(ap.line);
  for (const float v : r.hall().damping_states) state(v);
  for (const auto& d : r.plate().diffusers) line(d.line);
  for (const auto* side : {&r.plate().tank_left, &r.plate().tank_right}) {
    for (const auto* l : {&side->line0, &side->line1, &side->line2, &side->line3}) line(*l);
    state(side->damping_state);
  }
  return n;
}

// Every line write and damping state is flushed, so a dying tail passes
// through the subnormal range without leaving anything there and reaches
// exact silence.
TEST(ReverbTest, TailsDecayToExactSilenceWithoutSubnormals) {
  for (const auto type : {fx::ReverbType::Room, fx::ReverbType::Hall, fx::ReverbType::Plate}) {
    SCOPED_TRACE(int(type));
    fx::ReverbFx r(kRate);
    const fx::FxSettings s = reverb(type, 0.0f, 1.0f);
    const std::size_t n = std::size_t(20 * kRate);
    for (std::size_t i = 0; i < n; ++i) {
      const fx::Stereo y = r.process(i == 0 ? fx::Stereo{1.0f, 1.0f} : fx::Stereo{}, s);
      if (i % 6000 == 0) {
        ASSERT_EQ(subnormals(r), 0u) << i;
      }
      if (i >= n - 24000) {
        ASSERT_EQ(y.left, 0.0f) << i;
        ASSERT_EQ(y.right, 0.0f) << i;
      }
    }
  }
}

}  // namespace

namespace {

// A network that holds nothing but zeros skips its samples while its input is
// 0: it must answer exactly what one that never skips answers, through a burst
// whose echoes are still travelling the rings, the silence after its tail has
// died out, and the next burst.
// At 8 kHz, so that even the plate's slow allpasses die out soon.
constexpr float kStillRate = 8000.0f;

template <class Bank, class SetGains>
void expect_skipping_changes_nothing(SetGains&& set_gains) {
  Bank skipping(kStillRate);
  Bank computing(kStillRate);
  computing.stillness.needed = std::numeric_limits<std::uint32_t>::max();  // never at rest
  for (Bank* b : {&skipping, &computing}) set_gains(*b);
  const auto input = [](std::size_t i) {
    // Bursts far apart: one at the start, one once the first tail has died.
    const std::size_t phase = i % 100000;
    return phase < 64 ? float(0.5 * std::sin(0.3 * double(phase))) : 0.0f;
  };
  std::size_t skipped = 0;
  for (std::size_t i = 0; i < 200000; ++i) {
    const float x = input(i);
    if (skipping.stillness.at_rest(x, x)) ++skipped;
    const fx::Stereo a = skipping.process(x, x);
    const fx::Stereo b = computing.process(x, x);
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
  }
  EXPECT_GT(skipped, 20000u) << typeid(Bank).name();  // the rest did happen
}

TEST(ReverbTest, StillNetworksSkipTheirSamplesWithoutChangingTheOutput) {
  const float z = fx::one_pole_pole(2000.0f, kStillRate);
  expect_skipping_changes_nothing<fx::RoomBank>([&](fx::RoomBank& b) { b.set_gains(0.04f, z, kStillRate); });
  expect_skipping_changes_nothing<fx::HallBank>([&](fx::HallBank& b) { b.set_gains(0.04f, z, kStillRate); });
  expect_skipping_changes_nothing<fx::PlateBank>([&](fx::PlateBank& b) { b.set_gains(0.04f, z); });
}

}  // namespace

namespace {

// Once the pre-delay lines and every running network hold nothing but zeros,
// a silent sample only turns the modulations and counts toward retiring
// faded-out types. It must answer what the full step answers: a reverb fed
// NaN in its silences (silence to the networks, but always the full step)
// runs alongside one fed zeros, through bursts, type switches, size changes
// and pre-delay changes that land in the silences.
TEST(ReverbTest, SilentSamplesAtRestAnswerWhatTheFullStepAnswers) {
  using T = fx::ReverbType;
  fx::ReverbFx resting(kStillRate);
  fx::ReverbFx computing(kStillRate);
  std::size_t still_samples = 0;
  // Segments of 20 s: a tail needs some 13 s to reach exact zeros.
  constexpr std::size_t kSegment = 160000;
  for (std::size_t i = 0; i < 6 * kSegment; ++i) {
    const std::size_t segment = i / kSegment;
    const std::size_t phase = i % kSegment;
    // Room, Hall, Plate in turn, switched 1000 samples into each segment,
    // while the last burst may still ring or after it has died.
    const T type = T((segment + (phase < 1000 ? 2 : 0)) % 3);
    const float size = segment % 4 == 1 ? 0.3f : 0.0f;
    if (phase == 15000 || phase == 150000) {
      const float predelay = (segment + phase) % 2 == 0 ? 0.05f : 0.01f;
      resting.set_predelay(predelay);
      computing.set_predelay(predelay);
    }
    const bool burst = phase >= 2000 && phase < 2064;
    const float x = burst ? float(0.5 * std::sin(0.3 * double(phase))) : 0.0f;
    const auto still = [&](std::size_t t, const fx::Stillness& st) {
      return !resting.type_active(t) || st.still >= st.needed;
    };
    if (!burst && still(0, resting.room().stillness) && still(1, resting.hall().stillness) &&
        still(2, resting.plate().stillness)) {
      ++still_samples;
    }
    const fx::Stereo a = resting.process_wet({x, x}, size, 1.0f, std::uint8_t(type));
    const fx::Stereo b = computing.process_wet(burst ? fx::Stereo{x, x} : fx::Stereo{kNaN, kNaN}, size, 1.0f,
                                               std::uint8_t(type));
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
    for (std::size_t t = 0; t < 3; ++t) {
      ASSERT_EQ(resting.type_active(t), computing.type_active(t)) << i;
      ASSERT_EQ(resting.type_weight(t), computing.type_weight(t)) << i;
    }
  }
  EXPECT_GT(still_samples, 6 * 20000u);  // the networks did come to rest
}

}  // namespace

namespace {

// One Room step loop by loop, as the network reads: each loop reads, damps
// and writes in turn, then the allpasses run in series per channel.
fx::Stereo room_loop_by_loop(fx::RoomBank& b, float in_a, float in_b) {
  const float x = (in_a + in_b) * 0.5f;
  std::array<float, 2> sums{};
  for (std::size_t side = 0; side < 2; ++side) {
    auto& loops = side == 0 ? b.loops_left : b.loops_right;
    for (std::size_t k = 0; k < 8; ++k) {
      fx::FeedbackDelay& fd = loops[k];
      const fx::LoopGains& g = b.loop_gains[8 * side + k];
      const float y = fd.line.read(fd.delay);
      fd.damping_state = fx::normal_or_zero(g.damping * fd.damping_state + (1.0f - g.damping) * y);
      fd.line.write(fx::normal_or_zero(x + g.gain * (g.blend * y + (1.0f - g.blend) * fd.damping_state)));
      sums[side] += y;
    }
    for (fx::RoomAllpass& ap : side == 0 ? b.allpasses_left : b.allpasses_right) {
      const float r = ap.line.read(ap.delay);
      ap.line.write(fx::normal_or_zero(sums[side] + 0.5f * r));
      sums[side] = r - sums[side];
    }
  }
  return {sums[0] * b.output_gain, sums[1] * b.output_gain};
}

// The Room's sixteen loops are stepped side by side; every output and every
// state must be what the loops stepped one by one give, through bursts, a
// gain change and the silence between.
TEST(ReverbTest, RoomLoopsSideBySideMatchTheLoopsOneByOne) {
  fx::RoomBank side_by_side(kRate);
  fx::RoomBank one_by_one(kRate);
  const float z = fx::one_pole_pole(3000.0f, kRate);
  for (fx::RoomBank* b : {&side_by_side, &one_by_one}) b->set_gains(0.5f, z, kRate);
  for (std::size_t i = 0; i < 30000; ++i) {
    if (i == 12000) {
      for (fx::RoomBank* b : {&side_by_side, &one_by_one}) b->set_gains(2.0f, 0.1f, kRate);
    }
    const std::size_t phase = i % 10000;
    const float x = phase < 300 ? float(0.7 * std::sin(0.05 * double(i)) + 0.2 * std::sin(0.9 * double(i))) : 0.0f;
    const fx::Stereo a = side_by_side.process(x, -0.5f * x);
    const fx::Stereo b = room_loop_by_loop(one_by_one, x, -0.5f * x);
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
  }
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(side_by_side.loops_left[k].damping_state, one_by_one.loops_left[k].damping_state);
    EXPECT_EQ(side_by_side.loops_right[k].damping_state, one_by_one.loops_right[k].damping_state);
    for (std::size_t d = 1; d <= side_by_side.loops_left[k].line.size(); d += 97) {
      ASSERT_EQ(side_by_side.loops_left[k].line.read(d), one_by_one.loops_left[k].line.read(d));
      ASSERT_EQ(side_by_side.loops_right[k].line.read(d), one_by_one.loops_right[k].line.read(d));
    }
  }
}

}  // namespace
