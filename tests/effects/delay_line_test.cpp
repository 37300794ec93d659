// The delay line shared by every delay-based effect.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "fernhook/effects/delay_line.h"

namespace fx = fernhook::effects;

namespace {

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// A line of 16 that has seen the ramp 0, 1, 2, ... 40 (so it has wrapped).
fx::DelayLine ramp_line() {
  fx::DelayLine line(16);
  for (int i = 0; i <= 40; ++i) line.write(float(i));
  return line;
}

TEST(DelayLineTest, CubicReadIsExactOnPolynomialsAndClamped) {
  const fx::DelayLine line = ramp_line();
  struct Case {
    float delay;
    float expected;
  };
  const Case cases[] = {
      {1.0f, 39.0f},  {4.0f, 36.0f},   {2.25f, 37.75f}, {7.5f, 32.5f},
      {13.0f, 27.0f},                  // longest: length - 3
      {13.9f, 27.0f}, {1e9f, 27.0f},   // held to the longest
      {0.3f, 39.0f},  {-5.0f, 39.0f},  {NAN, 39.0f},  // held to 1
  };
  for (const Case& c : cases) EXPECT_NEAR(line.read_cubic(c.delay), c.expected, 1e-4f) << c.delay;
}

TEST(DelayLineTest, IntegerReadsWriteOrderAndClear) {
  fx::DelayLine line = ramp_line();
  EXPECT_EQ(line.read(1), 40.0f);  // the sample just written
  EXPECT_EQ(line.read(16), 25.0f);  // the oldest, about to be overwritten
  EXPECT_EQ(line.read(17), 40.0f);  // wraps modulo the length
  line.clear();
  EXPECT_EQ(line.write_pos(), 0u);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(line.read(k), 0.0f);
  EXPECT_EQ(fx::DelayLine(0).size(), fx::DelayLine::kMinLength);
  EXPECT_EQ(fx::DelayLine(0).read_cubic(5.0f), 0.0f);
}

// Writes two signals into `a` and `b` and, after each sample, calls
// check(n, d0, d1, d2) for every delay of the list with two others of it.
template <class Check>
void at_every_write(fx::DelayLine& a, fx::DelayLine& b, std::span<const float> delays, int writes, Check check) {
  for (int n = 0; n < writes; ++n) {
    a.write(std::sin(0.37f * float(n)) + 0.01f * float(n));
    b.write(std::cos(0.11f * float(n)));
    for (std::size_t i = 0; i < delays.size(); ++i) {
      check(n, delays[i], delays[(i + 5) % delays.size()], delays[(i + 7) % delays.size()]);
    }
  }
}

// Each lane of `got` answers the single read of its line at its delay, to
// the bit; the lanes past them hold 0.
void expect_single_reads(const fernhook::Float4& got,
                         std::initializer_list<std::pair<const fx::DelayLine*, float>> lanes, int n) {
  std::size_t lane = 0;
  for (const auto& [line, delay] : lanes) {
    ASSERT_EQ(bits(got[lane]), bits(line->read_cubic(delay))) << "write " << n << ", lane " << lane << ", delay " << delay;
    ++lane;
  }
  for (; lane < 4; ++lane) ASSERT_EQ(got[lane], 0.0f) << lane;
}

// Reads taken side by side, several lines or one line several times, answer
// what each single read answers, to the bit: at every write position (so the
// four samples of a read also straddle the ring's end), at fractional, held
// and NaN delays, on lines of different lengths, with unused lanes at 0.
TEST(DelayLineTest, ReadsSideBySideAnswerTheSingleReads) {
  fx::DelayLine a(16);
  fx::DelayLine b(37);  // a store of 64, the read held to 34
  const float delays[] = {1.0f, 2.25f, 3.999f, 7.5f, 12.0f, 13.7f, 30.3f, 0.2f, NAN, 1e9f, -4.0f, 5.125f};
  at_every_write(a, b, delays, 80, [&](int n, float d0, float d1, float d2) {
    expect_single_reads(fx::read_cubic_lanes<4>({&a, &b, &a, &b}, fernhook::Float4{d0, d1, d2, d0}),
                        {{&a, d0}, {&b, d1}, {&a, d2}, {&b, d0}}, n);
    expect_single_reads(fx::read_cubic_lanes<2>({&b, &a}, fernhook::Float4{d1, d2, d0, d0}), {{&b, d1}, {&a, d2}}, n);
  });
}

// A line silenced by forget() answers every settling read as a line zeroed by
// clear() does, to the bit, while it is written over: reads reaching across
// the places not yet written (integer, and cubic ones whose four samples
// straddle that edge) answer 0 there, and once the line has been written
// over its length it is settled and its plain reads take over. Tidying it
// between the writes (nothing, a little, more than it needs at once) changes
// no read and settles it sooner.
TEST(DelayLineTest, AForgottenLineReadsAsAClearedOne) {
  for (const std::size_t budget : {std::size_t(0), std::size_t(3), std::size_t(1000)}) {
    SCOPED_TRACE(budget);
    fx::DelayLine lazy(37);  // a store of 64: the ring runs past the length
    fx::DelayLine zeroed(37);
    for (int n = 0; n < 100; ++n) {
      lazy.write(100.0f + float(n));
      zeroed.write(100.0f + float(n));
    }
    lazy.forget();
    zeroed.clear();
    EXPECT_FALSE(lazy.settled());
    EXPECT_TRUE(zeroed.settled());
    const float delays[] = {1.0f, 1.5f, 2.0f, 3.25f, 5.999f, 9.5f, 17.0f, 33.9f, 34.0f, 1e9f, NAN};
    std::size_t reach = 0;  // places written or tidied since the forget
    for (int n = 0; n < 80; ++n) {
      for (std::size_t k = 1; k <= 37; ++k) {
        ASSERT_EQ(bits(lazy.read_settling(k)), bits(zeroed.read(k))) << n << " " << k;
      }
      for (const float d : delays) {
        ASSERT_EQ(bits(lazy.read_cubic_settling(d)), bits(zeroed.read_cubic(d))) << n << " " << d;
      }
      EXPECT_EQ(lazy.settled(), reach >= 37) << n;
      if (lazy.settled()) {
        ASSERT_EQ(bits(lazy.read_cubic(7.5f)), bits(zeroed.read_cubic(7.5f)));
      }
      const std::size_t tidied = lazy.tidy(budget);
      EXPECT_EQ(tidied, std::min(budget, 37 - std::min<std::size_t>(reach, 37))) << n;
      reach += tidied + 1;
      const float v = std::sin(0.3f * float(n)) + 2.0f;
      lazy.write_settling(v);
      zeroed.write(v);
    }
  }

  // Tidied while it rests, a line settles without a write; settle() does the
  // rest at once.
  fx::DelayLine lazy(37);
  for (int n = 0; n < 50; ++n) lazy.write(1.0f);
  lazy.forget();
  EXPECT_EQ(lazy.tidy(30), 30u);
  EXPECT_FALSE(lazy.settled());
  lazy.settle();
  EXPECT_TRUE(lazy.settled());
  for (std::size_t k = 1; k <= 37; ++k) EXPECT_EQ(bits(lazy.read(k)), 0u) << k;
  EXPECT_EQ(lazy.tidy(30), 0u);

  lazy.clear();  // a clear settles at once
  EXPECT_TRUE(lazy.settled());
}


// Reads for a run of samples taken before any of its writes answer what the
// reads between the single writes answer, and the run's writes leave the line
// as those writes do: on a settled line, on a forgotten one (whose reads
// straddle the edge of what it has written since) and on one tidied between
// the runs, at every write position (the ring's end falls inside a run's
// window in turn).
TEST(DelayLineTest, ReadsForARunAnswerTheReadsBetweenItsWrites) {
  struct Case {
    bool forget;
    std::size_t tidy;  // tidied before each run
  };
  for (const Case c : {Case{false, 0}, Case{true, 0}, Case{true, 3}}) {
    SCOPED_TRACE(testing::Message() << c.forget << " " << c.tidy);
    fx::DelayLine runs(37);  // a store of 64: the ring runs past the length
    fx::DelayLine one(37);
    for (int n = 0; n < 100; ++n) {
      runs.write(100.0f + float(n));
      one.write(100.0f + float(n));
    }
    if (c.forget) {
      runs.forget();
      one.forget();
    }
    const float delays[] = {1.0f, 2.5f, 5.999f, 9.25f, 17.0f, 34.0f};
    const std::size_t lengths[] = {1, 5, 2, 9, 3, 17, 4, 34, 1, 8, 30, 6};
    int written = 0;
    for (int run = 0; run < 60; ++run) {
      runs.tidy(c.tidy);
      one.tidy(c.tidy);
      const std::size_t n = lengths[std::size_t(run) % std::size(lengths)];
      std::array<float, 34> v{};
      for (std::size_t k = 0; k < n; ++k) v[k] = std::sin(0.3f * float(written + int(k))) + 2.0f;
      for (const float d : delays) {
        const fx::DelayLine::CubicTap tap = one.cubic_tap(d);
        const std::size_t count = std::min(n, tap.whole);
        std::array<float, 34> out{};
        runs.read_tap_run(tap, count, out.data());
        fx::DelayLine ahead = one;
        for (std::size_t k = 0; k < count; ++k) {
          const float expected = ahead.read_tap_settling(tap);
          ASSERT_EQ(bits(out[k]), bits(expected)) << run << " " << d << " " << k;
          ASSERT_EQ(bits(runs.read_tap_ahead(tap, k)), bits(expected)) << run << " " << d << " " << k;
          ahead.write_settling(v[k]);
        }
      }
      runs.write_run(v.data(), n);
      for (std::size_t k = 0; k < n; ++k) one.write_settling(v[k]);
      written += int(n);
      ASSERT_EQ(runs.write_pos(), one.write_pos()) << run;
      ASSERT_EQ(runs.settled(), one.settled()) << run;
      for (std::size_t k = 1; k <= 37; ++k) ASSERT_EQ(bits(runs.read_settling(k)), bits(one.read_settling(k))) << run;
    }
    EXPECT_TRUE(runs.settled());
  }
}

// Lines of one length written in step are read with their positions worked
// out side by side: the same bits as the single reads, at every write
// position (the ring's end falls inside a read's four samples in turn).
TEST(DelayLineTest, ReadsOfLinesInStepAnswerTheSingleReads) {
  fx::DelayLine a(37);
  fx::DelayLine b(37);
  const float delays[] = {1.0f, 2.25f, 3.999f, 7.5f, 30.3f, 33.9f, 34.0f, 0.2f, NAN, 1e9f, -4.0f, 5.125f};
  at_every_write(a, b, delays, 140, [&](int n, float d0, float d1, float d2) {
    expect_single_reads(fx::read_cubic_lanes_in_step<4>({&a, &b, &a, &a}, fernhook::Float4{d0, d1, d2, d1}),
                        {{&a, d0}, {&b, d1}, {&a, d2}, {&a, d1}}, n);
    expect_single_reads(fx::read_cubic_lanes_in_step<2>({&b, &a}, fernhook::Float4{d2, d0, d1, d1}),
                        {{&b, d2}, {&a, d0}}, n);
  });
}

// A read may take its line as it stood some writes ago, as a block step
// that writes a run first and reads for each of its samples afterwards does:
// each lane answers, to the bit, the single read its line gave then, at every
// write position, side by side with lanes of other ages and lines.
TEST(DelayLineTest, ReadsOfLinesAsTheyStoodAnswerTheReadsThen) {
  fx::DelayLine a(37);
  fx::DelayLine b(37);
  // Delays whose four samples the last three writes have left alone.
  const float delays[] = {1.0f, 2.25f, 3.999f, 7.5f, 20.0f, 30.3f, 0.2f, NAN, -4.0f, 5.125f};
  constexpr std::size_t kDelays = std::size(delays);
  // The single reads after each of the last four writes, by line and delay.
  std::array<std::array<std::array<float, kDelays>, 2>, 4> then{};
  for (int n = 0; n < 140; ++n) {
    a.write(std::sin(0.37f * float(n)) + 0.01f * float(n));
    b.write(std::cos(0.11f * float(n)));
    for (std::size_t k = 0; k < kDelays; ++k) {
      then[std::size_t(n) % 4][0][k] = a.read_cubic(delays[k]);
      then[std::size_t(n) % 4][1][k] = b.read_cubic(delays[k]);
    }
    if (n < 3) continue;
    for (std::size_t k = 0; k < kDelays; ++k) {
      const std::array<std::size_t, 4> which{k, (k + 3) % kDelays, (k + 5) % kDelays, (k + 8) % kDelays};
      const fernhook::Float4 d{delays[which[0]], delays[which[1]], delays[which[2]], delays[which[3]]};
      const fernhook::Int4 age{0, 3, 1, 2};
      const fernhook::Float4 in_step = fx::read_cubic_lanes_in_step<4>({&a, &b, &a, &b}, d, age);
      const fernhook::Float4 apart = fx::read_cubic_lanes<4>({&a, &b, &a, &b}, d, age);
      for (std::size_t j = 0; j < 4; ++j) {
        const float was = then[std::size_t(n - age[j]) % 4][j % 2][which[j]];
        ASSERT_EQ(bits(in_step[j]), bits(was)) << "write " << n << ", lane " << j;
        ASSERT_EQ(bits(apart[j]), bits(was)) << "write " << n << ", lane " << j;
      }
    }
  }
}

// Four samples' reads taken at once answer each sample's own read to the
// bit, from a line written ahead of them (as it stands after the fourth
// sample's write) and from one the four samples have yet to write (for
// reads reaching back past those writes): lanes as many whole samples back
// as the first (one window of the store) or not, across the ring's end, at
// held and NaN delays.
TEST(DelayLineTest, ReadsOverTimeAnswerEachSamplesRead) {
  fx::DelayLine line(37);  // a store of 64, the read held to 34
  std::vector<fx::DelayLine> after;  // the line after each write
  for (int n = 0; n < 200; ++n) {
    line.write(std::sin(0.37f * float(n)) + 0.01f * float(n));
    after.push_back(line);
  }
  const float delays[] = {1.0f, 2.25f, 3.999f, 7.5f, 30.3f, 33.9f, 34.0f, 0.2f, NAN, 1e9f, -4.0f, 5.125f};
  std::vector<fernhook::Float4> quads = {
      fernhook::Float4{1.0f, 1.5f, 1.25f, 1.99f}, fernhook::Float4{12.0f, 12.5f, 12.75f, 12.125f},
      fernhook::Float4{33.5f, 34.0f, 1e9f, 33.0f}, fernhook::Float4{34.0f, 1e9f, 40.0f, 34.5f}};
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    quads.push_back(fernhook::Float4{delays[i], delays[(i + 5) % 12], delays[(i + 7) % 12], delays[(i + 2) % 12]});
  }
  for (std::size_t w = 0; w + 3 < after.size(); ++w) {
    for (const fernhook::Float4& d : quads) {
      const fernhook::Float4 written = fx::read_cubic_over_time(after[w + 3], d, 3);
      const bool reach_back = d[0] >= 4.0f && d[1] >= 4.0f && d[2] >= 4.0f && d[3] >= 4.0f;
      const fernhook::Float4 unwritten = fx::read_cubic_over_time(after[w], d, 0);
      for (std::size_t j = 0; j < 4; ++j) {
        const float single = after[w + j].read_cubic(d[j]);
        ASSERT_EQ(bits(written[j]), bits(single)) << "write " << w << ", lane " << j;
        if (reach_back) {
          ASSERT_EQ(bits(unwritten[j]), bits(single)) << "write " << w << ", lane " << j;
        }
      }
    }
  }
}

}  // namespace
