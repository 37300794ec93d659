// The effect parameters' operations: knob lists, pad axes, chain-order slots,
// preset defaults, modulation and tempo sync.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "fernhook/effects/chain.h"
#include "fernhook/effects/tempo_sync.h"
#include "fernhook/params/fx.h"
#include "src/params/tolvanel_params.h"

namespace {

using fernhook::effects::EffectKind;
using fernhook::effects::FxOrder;
using fernhook::params::FxParams;

// Each test gets a fresh parameter block, and fx is bound to its effect group. Tests can then
// reach both the effect parameters and sibling groups such as mod_matrix. fx must stay declared
// after block so that it binds to an already constructed member.
class FxParamsTest : public ::testing::Test {
 protected:
  tolvanel::params::TolvanelParams block;
  FxParams& fx = block.fx;
};

TEST_F(FxParamsTest, OnlyReverbIsOnByDefault) {
  // Effect kinds are indexed 0 to 7 by their numeric value, so adding a kind means raising this
  // bound and the others like it below.
  for (std::uint8_t k = 0; k < 8; ++k) {
    EXPECT_EQ(fx.on_switch(EffectKind(k)).value(), EffectKind(k) == EffectKind::Reverb) << int(k);
  }
  EXPECT_EQ(fx.order(), fernhook::effects::kDefaultFxOrder);
}

TEST_F(FxParamsTest, KnobListsAndTargets) {
  // The expected knob counts are listed in the numeric order of EffectKind, one entry per kind, so
  // reordering the enumeration means reordering this table.
  const std::size_t sizes[] = {3, 8, 8, 7, 5, 5, 10, 4};
  for (std::uint8_t k = 0; k < 8; ++k) EXPECT_EQ(fx.knobs(EffectKind(k)).size(), sizes[k]) << int(k);
  const auto flanger = fx.knobs(EffectKind::Flanger);
  EXPECT_STREQ(flanger[0].label, "Time");
  EXPECT_EQ(flanger[0].param, &fx.flanger.delay);
  EXPECT_EQ(flanger[1].target, 11);
  // Every target names the knob's own parameter.
  for (std::uint8_t k = 0; k < 8; ++k) {
    for (const auto& knob : fx.knobs(EffectKind(k))) {
      if (knob.target != fernhook::effects::kNoTarget) {
        // Pointers are compared, not values, so this checks that target_param returns the very
        // object the knob edits.
        EXPECT_EQ(&fx.target_param(knob.target), knob.param);
      }
    }
  }
}

// The table of modulatable knobs against what it ties together: the
// parameter of each id, its display name, the slots' Dst choices, the
// settings field the parameter fills and the effect that field belongs to.
TEST_F(FxParamsTest, TheTargetTableAgreesWithParametersDestinationsAndSettings) {
  using fernhook::params::kFxTargetKnobs;
  // Every registered id maps to its parameter. A missing id read through operator[] later yields
  // nullptr, which the ASSERT_NE catches.
  std::map<std::string, const framework::Param*> by_id;
  for (const framework::ParamMapEntry& e : block.param_map()) by_id[e.id] = e.param.param;
  using Knob = float fernhook::effects::FxSettings::*;
  // filling returns the parameter whose setting field is wanted, or nullptr when none is. If
  // several fields matched, the last one visited would win.
  const auto filling = [this](Knob wanted) {
    const framework::Param* found = nullptr;
    fernhook::params::for_each_setting(fx, [&](const framework::Param& param, auto field) {
      if constexpr (std::is_same_v<decltype(field), Knob>) found = field == wanted ? &param : found;
    });
    return found;
  };
  // Only slot 0's Dst list is read; knob_destination turns a target index into a position in this
  // list.
  const framework::EnumParam& dst = block.mod_matrix.slots[0].dst;
  for (const fernhook::params::FxTargetKnob& knob : kFxTargetKnobs) {
    SCOPED_TRACE(knob.param_id);
    const framework::Param* param = by_id[std::string(knob.param_id)];
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param, &fx.target_param(knob.target));
    EXPECT_EQ(param, filling(knob.field)) << "the parameter fills the row's field";
    EXPECT_EQ(param->name(), knob.label);
    EXPECT_EQ(dst.variants()[fernhook::params::knob_destination(knob.target)].id, knob.destination_id);
    // knob_effect returns a bitmask with one bit per effect, so an effect whose numeric value is 3
    // expects 1 << 3 = 8.
    EXPECT_EQ(fernhook::effects::FxChain::knob_effect(knob.field), 1u << unsigned(knob.effect));
  }
  // Each knob list names its effect's targets, every one of them.
  std::size_t listed = 0;
  // Each knob list's targets must belong to its own effect. Their total must also equal the table
  // size, so a table row missing from every list shows up as a short count.
  for (std::uint8_t k = 0; k < 8; ++k) {
    for (const fernhook::params::FxKnob& knob : fx.knobs(EffectKind(k))) {
      if (knob.target == fernhook::effects::kNoTarget) continue;
      EXPECT_EQ(kFxTargetKnobs[knob.target].effect, EffectKind(k)) << knob.label;
      ++listed;
    }
  }
  EXPECT_EQ(listed, kFxTargetKnobs.size());
}

// The settings list pairs each field of the record with its own parameter,
// and every effect knob but the pre-delay with a field.
TEST_F(FxParamsTest, EveryFieldOfTheSettingsRecordHasOneParameter) {
  using fernhook::effects::FxSettings;
  // The default record is used only for addresses: offset gives each member pointer's byte
  // distance from the record start.
  const FxSettings record;
  const auto offset = [&record](auto field) {
    return std::size_t(reinterpret_cast<const char*>(&(record.*field)) - reinterpret_cast<const char*>(&record));
  };
  std::vector<std::size_t> listed;
  std::set<const framework::Param*> params;
  // Offsets are collected and sorted afterwards, so the order in which for_each_setting visits the
  // fields does not matter.
  fernhook::params::for_each_setting(fx, [&](const framework::Param& param, auto field) {
    listed.push_back(offset(field));
    params.insert(&param);
  });
  // The floats come first, then one byte for each choice and switch.
  std::vector<std::size_t> fields;
  // Expected layout: float fields every sizeof(float) bytes from 0 up to rotary_speed, then one
  // byte each through flanger_shape inclusive. Any padding or reordering of the record breaks the
  // equality below.
  for (std::size_t at = 0; at < offsetof(FxSettings, rotary_speed); at += sizeof(float)) fields.push_back(at);
  for (std::size_t at = offsetof(FxSettings, rotary_speed); at <= offsetof(FxSettings, flanger_shape); ++at) {
    fields.push_back(at);
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, fields);
  // With one offset per field already matched, an equal count of distinct parameters means no
  // parameter fills two fields.
  EXPECT_EQ(params.size(), fields.size());
  for (std::uint8_t k = 0; k < 8; ++k) {
    for (const fernhook::params::FxKnob& knob : fx.knobs(EffectKind(k))) {
      // The reverb pre-delay knob fills no settings field, so it must be absent from the set.
      EXPECT_EQ(params.count(knob.param), knob.param == &fx.reverb.pre ? 0u : 1u) << knob.label;
    }
  }
}

// The Filter pad's axes clamp into 0..2, and equal axes are pulled apart. With x and y both 2, y
// becomes 0. With -3 and -1 both clamp to 0, and y becomes 1.
TEST_F(FxParamsTest, PadAxesAreClampedAndNeverEqual) {
  auto& pad = fx.pads[std::size_t(EffectKind::Filter)];
  pad.x.set_plain_value(2);
  pad.y.set_plain_value(2);
  EXPECT_EQ(fx.pad_axes(EffectKind::Filter), std::make_pair(std::size_t(2), std::size_t(0)));
  pad.x.set_plain_value(9);
  pad.y.set_plain_value(0);
  EXPECT_EQ(fx.pad_axes(EffectKind::Filter), std::make_pair(std::size_t(2), std::size_t(0)));
  pad.x.set_plain_value(-3);
  pad.y.set_plain_value(-1);
  EXPECT_EQ(fx.pad_axes(EffectKind::Filter), std::make_pair(std::size_t(0), std::size_t(1)));
}

TEST_F(FxParamsTest, OrderFromSlots) {
  struct Case {
    std::array<std::int32_t, 8> slots;
    std::uint64_t packed;
  };
  // Byte n of packed, lowest first, is the kind at chain position n. A slot value v in 1..8 puts
  // kind v-1 there; 0, out-of-range and repeated values are skipped. Unplaced kinds then fill the
  // rest in ascending order. For example, {3,3,0,1,12,2,2,2} places kinds 2, 0 and 1, then 3 to 7,
  // giving 0x0706050403010002.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0x0706050403020100},
      {{8, 7, 6, 5, 4, 3, 2, 1}, 0x0001020304050607},
      {{3, 3, 0, 1, 12, 2, 2, 2}, 0x0706050403010002},
      {{-5, 99, 16, 9, 0, 6, 0, 0}, 0x0706040302010005},
  };
  for (const Case& c : cases) EXPECT_EQ(FxOrder::from_slots(c.slots).packed, c.packed);
}

TEST_F(FxParamsTest, OrderSlotChangesAndPresetDefaults) {
  const EffectKind order[] = {EffectKind::Reverb, EffectKind::Filter};
  // Two kinds are given, so the remaining six slot changes are 0, which from_slots treats as
  // empty.
  const auto changes = fx.order_slot_changes(order);
  ASSERT_EQ(changes.size(), 8u);
  EXPECT_EQ(changes[0].param.param, &fx.slots[0].kind);
  EXPECT_FLOAT_EQ(changes[0].normalized, 0.4f);
  EXPECT_FLOAT_EQ(changes[1].normalized, 1.0f / 15.0f);
  for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(changes[i].normalized, 0.0f);

  // After a reorder, the preset defaults put the slots back to 1, 2, 7, 3, 4, 5, 8, 6.
  for (const auto& c : changes) c.param.param->set_normalized_value(c.normalized);
  // The sync is moved off its default so the reset below is visible.
  fx.chorus.sync.set_plain_value(5);
  const auto values = fx.unpreset_values();
  // The first eight values are the slot kinds; the last one is the reverb pre-delay, per the check
  // further down.
  ASSERT_EQ(values.size(), 12u);
  for (const auto& v : values) v.param.param->set_normalized_value(v.normalized);
  const std::int32_t expected[] = {1, 2, 7, 3, 4, 5, 8, 6};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(fx.slots[i].kind.value(), expected[i]);
  EXPECT_EQ(fx.chorus.sync.value(), 0);
  EXPECT_EQ(values.back().param.param, &fx.reverb.pre);
}

TEST_F(FxParamsTest, ApplyModulationMovesInNormalizedUnits) {
  // Filter cutoff is target 0: +0.5 from 2000 Hz, clamped at the top.
  const float n = fx.filter.cutoff.preview_normalized(2000.0f);
  EXPECT_NEAR(fernhook::params::apply_modulation(fx, 0, 2000.0f, 0.25f), fx.filter.cutoff.preview_plain(n + 0.25f), 1e-2f);
  EXPECT_EQ(fernhook::params::apply_modulation(fx, 0, 2000.0f, 0.9f), 20000.0f);
  // The result stays inside target 2's range: 0.2 lowered by 0.5 normalized falls below the bottom
  // and returns 0.
  EXPECT_EQ(fernhook::params::apply_modulation(fx, 2, 0.2f, -0.5f), 0.0f);
  EXPECT_EQ(fernhook::params::apply_modulation(fx, 2, 5.0f, 0.0f), 1.0f);  // clamped into the range first
}

TEST_F(FxParamsTest, TempoSync) {
  using fernhook::effects::sync_rate_hz;
  EXPECT_FLOAT_EQ(*sync_rate_hz(5, 120.0f), 2.0f);           // 1/4 at 120
  EXPECT_FLOAT_EQ(*sync_rate_hz(5, 5000.0f), 999.0f / 60.0f); // the tempo clamps at 999
  EXPECT_FLOAT_EQ(*sync_rate_hz(1, 120.0f), 0.125f);         // 4/1
  EXPECT_FLOAT_EQ(*sync_rate_hz(9, 90.0f), 4.5f);            // 1/8T at 90
  // A NaN tempo yields the same rate as 120 bpm.
  EXPECT_FLOAT_EQ(*sync_rate_hz(5, NAN), 2.0f);
  // Index 0 means no sync and 13 lies past the divisions, so both return an empty optional.
  EXPECT_FALSE(sync_rate_hz(0, 120.0f));
  EXPECT_FALSE(sync_rate_hz(13, 120.0f));

  fx.delay.sync.set_plain_value(5);
  // The delay time is the period of the synced rate: 2 Hz gives 0.5 s.
  EXPECT_FLOAT_EQ(*fx.delay.synced_time(120.0f), 0.5f);
  fx.delay.sync.set_plain_value(1);
  EXPECT_FLOAT_EQ(*fx.delay.synced_time(60.0f), 2.0f);  // 16 s clamped to the Delay Time range
  fx.delay.sync.set_plain_value(12);
  EXPECT_FLOAT_EQ(*fx.delay.synced_time(INFINITY), 2.0f);
  fx.delay.sync.set_plain_value(0);
  // With sync off, there is no synced time and the free Delay Time applies.
  EXPECT_FALSE(fx.delay.synced_time(120.0f));
}

}  // namespace
