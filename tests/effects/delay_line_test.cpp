// The delay line shared by every delay-based effect.

#include <gtest/gtest.h>

#include <cmath>

#include "fernhook/effects/delay_line.h"

namespace fx = fernhook::effects;

namespace {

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

}  // namespace
