// The effect panels' derived values: what a modulated knob shows, the rate a
// synced display animates at, the Sync button's step and out-of-range
// choices; and the panel's wiring into its display.

#include "palewick/panels/effect_panel.h"

#include <gtest/gtest.h>

#include "palewick/widgets/chorus_view.h"
#include "palewick/widgets/delay_taps.h"
#include "palewick/widgets/filter_view.h"
#include "support.h"

namespace palewick::panels {
namespace {

using fernhook::params::FxParams;

struct Panels : ::testing::Test {
  FxParams fx{fernhook::effects::kInitFxSettings, fernhook::effects::kDefaultFxOrder};
};

// Division 0 is free, so the display runs at the free 0.7 Hz; division 5 is a quarter note at 2
// Hz, and division 1 spans sixteen of those beats, so 2 / 16 = 0.125 Hz.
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
    // The toggle looks only at the current division: from free (0) it steps to index 5, a quarter,
    // and from any division, even the far ones at 1 and 12, it steps back to free.
    const ParamEdit edit = sync_toggle_edit(fx.chorus.sync);
    EXPECT_EQ(edit.tag, ParamEdit::Tag::SetOnce);
    EXPECT_EQ(index_of(fx.chorus.sync, edit.normalized), c.division == 0 ? 5 : 0) << c.index;
  }
}

TEST_F(Panels, AModulatedKnobShowsTheLookupsValueSnappedElseItsOwn) {
  fx.filter.cutoff.set_plain_value(1000.0f);
  // With no looked-up value the knob shows the parameter's own plain value. With one, it shows the
  // parameter's preview of that normalized value.
  EXPECT_FLOAT_EQ(shown_value(fx.filter.cutoff, std::nullopt), 1000.0f);
  EXPECT_FLOAT_EQ(shown_value(fx.filter.cutoff, 1.0f), fx.filter.cutoff.preview_plain(1.0f));
  // The lookup answers only target 0, so cutoff reads 0.0 through the preview, while resonance at
  // target 1 gets nullopt and falls back to its stored value.
  PanelContext ctx;
  ctx.lookup = [](FxTarget t) -> std::optional<float> { return t == 0 ? std::optional(0.0f) : std::nullopt; };
  EXPECT_FLOAT_EQ(shown_value(ctx, fx.filter.cutoff, 0), fx.filter.cutoff.preview_plain(0.0f));
  EXPECT_FLOAT_EQ(shown_value(ctx, fx.filter.res, 1), fx.filter.res.value()) << "nothing reaches Resonance";
}

TEST_F(Panels, ChoicesOutsideTheirListReadAsTheFirst) {
  // Stored choice 3 is valid in a four-entry list, but it is past the end of a three-entry list,
  // so it reads there as 0.
  fx.delay.type.set_plain_value(3);
  EXPECT_EQ(choice_or_first(fx.delay.type, 4), 3);
  EXPECT_EQ(choice_or_first(fx.delay.type, 3), 0);
}

TEST_F(Panels, TheDelayDisplayOffersItsEchoHandleOnlyWhileSyncIsOff) {
  struct Case {
    std::int32_t sync;
    bool echo;
    float time_s;
  } cases[] = {{0, true, 0.4f}, {5, false, 0.5f}, {1, false, 2.0f}};  // free; 1/4; 16 beats held to the 2 s end
  fx.delay.time.set_plain_value(0.4f);
  for (const Case& c : cases) {
    fx.delay.sync.set_plain_value(c.sync);
    // An empty context has no lookup, so the view takes its values from the parameters.
    const auto display = effect_display(EffectKind::Delay, fx, {});
    const auto* view = dynamic_cast<const widgets::DelayTapsView*>(&display.widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->echo_params.has_value(), c.echo) << c.sync;
    if (view->echo_params) {
      EXPECT_EQ(view->echo_params->time, &fx.delay.time);
      EXPECT_EQ(view->echo_params->feedback, &fx.delay.fb);
    }
    // The echo handle is the third handle; without it the view offers two.
    EXPECT_EQ(view->handle_kinds().size(), c.echo ? 3u : 2u) << c.sync;
    EXPECT_NEAR(view->time_s, c.time_s, 1e-5f) << c.sync;
  }
}

TEST_F(Panels, TheFilterDisplayDrawsTheCutoffAndResonanceTheLookupGives) {
  fx.filter.cutoff.set_plain_value(1000.0f);
  fx.filter.res.set_plain_value(0.2f);
  PanelContext ctx;
  // ctx is captured by reference, so each call builds the display from the lookup as it stands at
  // that moment, before and after it is set below.
  const auto display = [&] {
    return effect_display(EffectKind::Filter, fx, ctx);
  };
  {
    const auto d = display();
    const auto* view = dynamic_cast<const widgets::FilterView*>(&d.widget());
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->cutoff_hz, 1000.0f) << "no lookup: the parameter's value";
    EXPECT_FLOAT_EQ(view->resonance, 0.2f);
  }
  ctx.lookup = [](FxTarget t) -> std::optional<float> {
    if (t == 0) return 0.25f;  // Filter Cutoff, modulated
    if (t == 1) return 0.9f;   // Filter Resonance
    return std::nullopt;
  };
  const auto d = display();
  const auto* view = dynamic_cast<const widgets::FilterView*>(&d.widget());
  ASSERT_NE(view, nullptr);
  // The looked-up normalized value goes through the parameter's preview and then its snap, not
  // through the stored plain value.
  EXPECT_FLOAT_EQ(view->cutoff_hz, fx.filter.cutoff.snap(fx.filter.cutoff.preview_plain(0.25f)));
  EXPECT_NE(view->cutoff_hz, 1000.0f);
  EXPECT_FLOAT_EQ(view->resonance, fx.filter.res.snap(fx.filter.res.preview_plain(0.9f)));
}

TEST_F(Panels, TheChorusDisplayRunsAtTwoHertzOnAQuarterNote) {
  fx.chorus.rate.set_plain_value(0.7f);
  PanelContext ctx;
  // Target 6 feeds the chorus rate. While synced it is ignored, and a quarter note gives 2 Hz;
  // with sync free (0) the view runs at the looked-up 0.5, previewed and snapped.
  ctx.lookup = [](FxTarget t) -> std::optional<float> { return t == 6 ? std::optional(0.5f) : std::nullopt; };
  struct Case {
    std::int32_t sync;
    float rate_hz;
  } cases[] = {{5, 2.0f}, {0, fx.chorus.rate.snap(fx.chorus.rate.preview_plain(0.5f))}};
  for (const Case& c : cases) {
    fx.chorus.sync.set_plain_value(c.sync);
    const auto display = effect_display(EffectKind::Chorus, fx, ctx);
    const auto* view = dynamic_cast<const widgets::ChorusView*>(&display.widget());
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->rate_hz, c.rate_hz) << "sync " << c.sync;
  }
}

}  // namespace
}  // namespace palewick::panels
