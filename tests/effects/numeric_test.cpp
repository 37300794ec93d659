// The numeric helpers the effects share.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fernhook/effects/numeric.h"

namespace fx = fernhook::effects;

namespace {

// A kept value is made again exactly when a setting changes in any bit: zero
// of the other sign and a NaN count as changes, and a NaN seen again is kept.
TEST(KeptValueTest, MadeAgainWhenASettingChangesInAnyBit) {
  struct Step {
    float a, b;
    bool made;
  };
  const Step steps[] = {
      {1.0f, 2.0f, true},  {1.0f, 2.0f, false}, {1.0f, 3.0f, true},  {0.0f, 3.0f, true},
      {-0.0f, 3.0f, true}, {-0.0f, 3.0f, false}, {NAN, 3.0f, true},  {NAN, 3.0f, false},
      {1.0f, 2.0f, true},  {1.0f, INFINITY, true}, {1.0f, INFINITY, false},
  };
  fx::KeptValue<float, 2> kept;
  int made = 0;
  for (const Step& s : steps) {
    const int before = made;
    const float v = kept.get({s.a, s.b}, [&] {
      ++made;
      return s.a + s.b;
    });
    EXPECT_EQ(made - before, s.made ? 1 : 0) << s.a << " " << s.b;
    if (std::isnan(s.a + s.b)) {
      EXPECT_TRUE(std::isnan(v));
    } else {
      EXPECT_EQ(v, s.a + s.b);
    }
  }
}

}  // namespace
