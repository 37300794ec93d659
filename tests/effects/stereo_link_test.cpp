// Effects that work one channel out for both while the two are fed the same
// bits: each channel must still answer exactly what an effect fed only that
// channel's signal answers, before, when and after the channels part.

#include <gtest/gtest.h>

#include <cmath>

#include "fernhook/effects/distortion.h"
#include "fernhook/effects/eq.h"
#include "fernhook/effects/filter.h"

namespace fx = fernhook::effects;

namespace {

template <class Effect>
void expect_channels_as_if_alone(const fx::FxSettings& s) {
  constexpr float kRate = 48000.0f;
  Effect both(kRate), left_alone(kRate), right_alone(kRate);
  for (int i = 0; i < 6000; ++i) {
    const float l = 0.6f * std::sin(0.031f * float(i));
    // The same signal for 2000 samples, then a right channel of its own, and
    // after a reset the same again.
    const float r = (i >= 2000 && i < 4000) ? 0.4f * std::sin(0.047f * float(i)) : l;
    if (i == 4000) {
      for (Effect* e : {&both, &left_alone, &right_alone}) e->reset();
    }
    const fx::Stereo y = both.process({l, r}, s);
    ASSERT_EQ(y.left, left_alone.process({l, l}, s).left) << i;
    ASSERT_EQ(y.right, right_alone.process({r, r}, s).right) << i;
  }
}

TEST(StereoLink, ChannelsFedTheSameAnswerAsIfAlone) {
  fx::FxSettings s = fx::kInitFxSettings;
  s.filter_mix = 0.7f;
  s.filter_res = 0.6f;
  s.filter_cutoff = 900.0f;
  expect_channels_as_if_alone<fx::FilterFx>(s);
  s.dist_mix = 0.8f;
  s.dist_drive = 7.0f;
  s.dist_pres = 3.0f;
  expect_channels_as_if_alone<fx::DistortionFx>(s);
  s.eq_mix = 0.9f;
  s.eq_lcut = 80.0f;
  s.eq_lgain = 4.0f;
  s.eq_mgain = -5.0f;
  s.eq_hgain = 3.0f;
  s.eq_hcut = 9000.0f;
  expect_channels_as_if_alone<fx::EqFx>(s);
}

}  // namespace
