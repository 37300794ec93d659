// The effect panels' derived values: what a modulated knob shows, the rate a
// synced display animates at, the Sync button's step and out-of-range choices.

#include "palewick/panels/effect_panel.h"

#include <gtest/gtest.h>

#include "support.h"

namespace palewick::panels {
namespace {

using fernhook::params::FxParams;

struct Panels : ::testing::Test {
  FxParams fx{fernhook::effects::kInitFxSettings, fernhook::effects::kDefaultFxOrder};
};

TEST_F(Panels, SyncedRatesAreTheDivisionsAtTheFixedTempoAndTheButtonStepsBetweenFreeAndAQuarter) {
  struct Case {
    std::int32_t index;
    std::uint8_t division;
    float rate_hz;  // with a free rate of 0.7 Hz
  } cases[] = {{0, 0, 0.7f}, {5, 5, 2.0f}, {1, 1, 0.125f}, {12, 12, 16.0f}};
  for (const Case& c : cases) {
    fx.chorus.sync.set_plain_value(c.index);
    EXPECT_EQ(sync_division(fx.chorus.sync), c.division) << c.index;
    EXPECT_FLOAT_EQ(display_rate_hz(c.division, 0.7f), c.rate_hz) << c.index;
    const ParamEdit edit = sync_toggle_edit(fx.chorus.sync);
    EXPECT_EQ(edit.tag, ParamEdit::Tag::SetOnce);
    EXPECT_EQ(index_of(fx.chorus.sync, edit.normalized), c.division == 0 ? 5 : 0) << c.index;
  }
}

TEST_F(Panels, AModulatedKnobShowsTheLookupsValueSnappedElseItsOwn) {
  fx.filter.cutoff.set_plain_value(1000.0f);
  EXPECT_FLOAT_EQ(shown_value(fx.filter.cutoff, std::nullopt), 1000.0f);
  EXPECT_FLOAT_EQ(shown_value(fx.filter.cutoff, 1.0f), fx.filter.cutoff.preview_plain(1.0f));
  PanelContext ctx;
  ctx.lookup = [](FxTarget t) -> std::optional<float> { return t == 0 ? std::optional(0.0f) : std::nullopt; };
  EXPECT_FLOAT_EQ(shown_value(ctx, fx.filter.cutoff, 0), fx.filter.cutoff.preview_plain(0.0f));
  EXPECT_FLOAT_EQ(shown_value(ctx, fx.filter.res, 1), fx.filter.res.value()) << "nothing reaches Resonance";
}

TEST_F(Panels, ChoicesOutsideTheirListReadAsTheFirst) {
  fx.delay.type.set_plain_value(3);
  EXPECT_EQ(choice_or_first(fx.delay.type, 4), 3);
  EXPECT_EQ(choice_or_first(fx.delay.type, 3), 0);
}

}  // namespace
}  // namespace palewick::panels
