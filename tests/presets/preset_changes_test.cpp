// Factory preset loads as lists of parameter changes.

#include <gtest/gtest.h>

#include <cmath>

#include "src/presets.h"

namespace tolvanel {
namespace {

// Each test parses factory presets against the one block p. find matches an assignment by
// parameter address and answers nullptr when the parameter is absent.
class PresetChanges : public ::testing::Test {
 protected:
  params::TolvanelParams p;

  std::vector<framework::ParamAssignment> changes(FactoryPreset preset) {
    // Passing the preset itself as the last argument appends the preset-number assignment, and
    // kNoPreset leaves it out.
    return preset_param_changes(fernhook::presets::factory_preset_data(preset), p, preset);
  }
  void load(FactoryPreset preset) {
    for (const auto& c : changes(preset)) c.param.param->set_normalized_value(c.normalized);
  }
  const framework::ParamAssignment* find(const std::vector<framework::ParamAssignment>& list, const framework::Param& param) {
    for (const auto& c : list) {
      if (c.param.param == &param) return &c;
    }
    return nullptr;
  }
};

TEST_F(PresetChanges, InitHasTheFullListInOrder) {
  const auto list = changes(0);
  // The list is the model first, six sliders, three entries from vib_on, the effect values, and
  // the preset number last.
  ASSERT_EQ(list.size(), 1u + 6 + 3 + 58 + 8 + 12 + 1);
  EXPECT_EQ(list.front().param.param, &p.model);
  EXPECT_EQ(list.front().normalized, 0.0f);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(list[1 + i].param.param, &p.sliders[i]);
    // Init raises sliders 1 and 5 fully and leaves the others at 0.
    EXPECT_FLOAT_EQ(list[1 + i].normalized, (i == 1 || i == 5) ? 1.0f : 0.0f);
  }
  EXPECT_EQ(list[7].param.param, &p.vib_on);
  EXPECT_FLOAT_EQ(list[8].normalized, 0.4f);
  EXPECT_NEAR(list[9].normalized, 0.7942948f, 1e-6f);
  EXPECT_EQ(list[10].param.param, &p.fx.dist.drive);  // the effect values start with the Distortion
  for (std::uint8_t k = 0; k < 8; ++k) {
    const auto* on = find(list, p.fx.on_switch(fernhook::effects::EffectKind(k)));
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->normalized, k == 5 ? 1.0f : 0.0f) << int(k);  // only the Reverb
  }
  EXPECT_EQ(list.back().param.param, &p.preset);
  EXPECT_EQ(list.back().normalized, 0.0f);

  // The list without the preset is the same but one entry shorter.
  const auto without = preset_param_changes(fernhook::presets::factory_preset_data(0), p, fernhook::presets::kNoPreset);
  ASSERT_EQ(without.size(), list.size() - 1);
  EXPECT_NE(without.back().param.param, &p.preset);
}

TEST_F(PresetChanges, CompactPresetsCarryTabsBoostersAndBass) {
  const auto list = changes(22);  // Booster
  // A Compact list has no entry for sliders[0], and its sections between the model and the effect
  // values differ from the Init's six and three.
  EXPECT_EQ(list.size(), 1u + 7 + 5 + 3 + 3 + 58 + 8 + 12 + 1);
  EXPECT_EQ(find(list, p.sliders[0]), nullptr);
  // Applying the list switches p to the Compact model, with boosters 1 and 4 on, booster 0 off and
  // preset 22.
  load(22);
  EXPECT_TRUE(p.is_compact());
  EXPECT_FALSE(p.boosters[0].value());
  EXPECT_TRUE(p.boosters[1].value());
  EXPECT_TRUE(p.boosters[4].value());
  EXPECT_EQ(p.preset.value(), 22);
}

// Levels in dB become gains of 10^(dB/20): -17 dB gives about 0.1413, and +2.5 dB gives about
// 1.334.
TEST_F(PresetChanges, LevelsBecomeLinearGains) {
  load(12);  // Rising Sun, -17 dB
  EXPECT_NEAR(p.gain.value(), 0.1413f, 1e-4f);
  load(43);  // Wash, +2.5 dB
  EXPECT_NEAR(p.gain.value(), 1.334f, 1e-3f);
  EXPECT_EQ(p.fx.delay.type.value(), 1);
  EXPECT_TRUE(p.fx.chorus.on.value());
}

// The tuning, the Compact tab and the pad axis survive a Continental load, while the chain order
// returns to the default, the delay sync to 0 and slider 2 to the preset's 8. A later Compact load
// keeps slider 2 but clears tab 0 and sets vib_fast.
TEST_F(PresetChanges, ALoadKeepsThePlayersOwnSettings) {
  // The user's edits: a slider, the tuning, a Compact tab, the chain order, a pad axis.
  p.sliders[2].set_plain_value(5.0f);
  p.tuning.set_plain_value(450.0f);
  p.tabs[0].set_plain_value(true);
  p.fx.slots[0].kind.set_plain_value(6);
  p.fx.pads[0].x.set_plain_value(2);
  p.fx.delay.sync.set_plain_value(4);
  load(1);  // Garage, Continental
  EXPECT_EQ(p.sliders[2].value(), 8.0f);
  EXPECT_EQ(p.tuning.value(), 450.0f);
  EXPECT_TRUE(p.tabs[0].value());
  EXPECT_EQ(p.fx.order(), fernhook::effects::kDefaultFxOrder);
  EXPECT_EQ(p.fx.pads[0].x.value(), 2);
  EXPECT_EQ(p.fx.delay.sync.value(), 0);
  p.sliders[2].set_plain_value(3.0f);
  load(17);  // Surf, Compact: the sliders stay
  EXPECT_EQ(p.sliders[2].value(), 3.0f);
  EXPECT_FALSE(p.tabs[0].value());
  EXPECT_TRUE(p.vib_fast.value());
}

// An effect targeted by an active slot gets its on switch set to 1 in the load list, and bypassing
// that slot brings it back to 0.
TEST_F(PresetChanges, RoutedEffectsAreSwitchedOn) {
  auto& slot = p.mod_matrix.slots[1];
  slot.dst.set_plain_value(3);  // fx_filter_cutoff
  EXPECT_EQ(find(changes(0), p.fx.filter.on)->normalized, 1.0f);
  slot.byp.set_plain_value(true);
  EXPECT_EQ(find(changes(0), p.fx.filter.on)->normalized, 0.0f);
  // The default slot 1 routes the pedal latch to the Rotary speed: that never switches the Rotary on.
  EXPECT_EQ(find(changes(0), p.fx.rotary.on)->normalized, 0.0f);
}

}  // namespace
}  // namespace tolvanel

#include "palewick/param_edit.h"
#include "support/recording_context.h"

namespace tolvanel {
namespace {

// Each assignment reaches the context as 'b', 's' and 'e' calls for its parameter, in list order,
// and p ends with the loaded values.
TEST_F(PresetChanges, ALoadReachesTheHostAsOneGesturePerParameter) {
  test::RecordingContext context;
  const auto list = changes(43);
  palewick::apply_param_changes(context, list);
  ASSERT_EQ(context.calls.size(), 3 * list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(context.calls[3 * i].what, 'b');
    EXPECT_EQ(context.calls[3 * i + 1].what, 's');
    EXPECT_EQ(context.calls[3 * i + 2].what, 'e');
    EXPECT_EQ(context.calls[3 * i].param, list[i].param.param);
  }
  EXPECT_EQ(p.preset.value(), 43);
  EXPECT_EQ(p.fx.reverb.type.value(), 1);
}

}  // namespace
}  // namespace tolvanel
