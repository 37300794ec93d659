// While nothing sounds the Edge filters of the upper octaves rest; the notes
// that end a silence must sound as from an organ whose filters never rested.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/organ_rig.h"

namespace tolvanel::engine::test {
namespace {

struct Pair {
  OrganRig rested;
  OrganRig awake;

  explicit Pair(const EngineSettings& s) : rested(s), awake(s) { awake.engine.tone_generator().set_rest_allowed(false); }

  template <class F>
  void both(F&& f) {
    f(rested);
    f(awake);
  }
  // Renders both and answers the largest difference.
  float render_difference(double seconds) {
    const std::vector<float> a = rested.render(seconds);
    const std::vector<float> b = awake.render(seconds);
    float worst = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
    return worst;
  }
};

TEST(OrganRest, NotesAfterASilenceSoundAsIfTheFiltersNeverRested) {
  struct Case {
    const char* what;
    float edge;
  };
  // A replay repeats the very steps the filters missed; it leaves out only what
  // lies beyond a filter's memory, below 1e-9 of a tone. The voice peaks near 0.1.
  constexpr float kTolerance = 1e-9f;
  for (const Case c : {Case{"default Edge", 2.7f}, Case{"slow Edge", 0.6f}, Case{"fast Edge", 20.0f}}) {
    SCOPED_TRACE(c.what);
    EngineSettings s = plain_continental({8.0f, 8.0f, 8.0f, 8.0f});
    s.tone.edge_ratio = c.edge;
    s.vibrato = {6.0f, 100.0f, true};
    Pair pair(s);
    pair.both([](OrganRig& r) {
      r.press(0);
      r.press(40);
    });
    EXPECT_LE(pair.render_difference(0.1), kTolerance);

    // A silence far longer than any filter's memory (and than the replay's
    // ring), in which the vibrato keeps bending the pitch and the pulse width
    // and the Edge change.
    pair.both([](OrganRig& r) {
      r.release(0);
      r.release(40);
    });
    EXPECT_LE(pair.render_difference(0.3), kTolerance);
    EXPECT_TRUE(pair.rested.engine.tone_generator().resting());
    pair.both([](OrganRig& r) { r.settings.tone.pulse_width = 0.3f; });
    EXPECT_LE(pair.render_difference(0.25), kTolerance);
    pair.both([&](OrganRig& r) { r.settings.tone.edge_ratio = 1.5f * c.edge; });
    EXPECT_LE(pair.render_difference(0.4), kTolerance);
    EXPECT_TRUE(pair.rested.engine.tone_generator().resting());

    pair.both([](OrganRig& r) {
      for (const unsigned key : {0u, 7u, 31u, 60u}) r.press(key);
    });
    EXPECT_LE(pair.render_difference(0.2), kTolerance);
    EXPECT_FALSE(pair.rested.engine.tone_generator().resting());
  }
}

}  // namespace
}  // namespace tolvanel::engine::test

namespace tolvanel::engine::test {
namespace {

// A silent voice rests until a setting or a key changes; what changed in the
// silence must still glide in, so the next note sounds as with those settings
// all along (but for where the gains' glides came to a stop, far below 1e-4).
TEST(OrganRest, SettingsChangedInASilenceAreTakenUp) {
  struct Case {
    const char* what;
    EngineSettings before;
    EngineSettings after;
  };
  EngineSettings continental = plain_continental({8.0f, 4.0f, 0.0f, 0.0f});
  EngineSettings continental_after = continental;
  continental_of(continental_after).sliders = {2.0f, 8.0f, 8.0f, 3.0f, 6.0f, 1.0f};
  EngineSettings compact = bare_compact();
  compact_of(compact).tabs = {true, false, false, true, false, false, false};
  EngineSettings compact_after = compact;
  compact_of(compact_after).tabs = {false, true, true, false, false, true, false};
  for (const Case& c : {Case{"Continental sliders", continental, continental_after},
                        Case{"Compact tabs", compact, compact_after}}) {
    SCOPED_TRACE(c.what);
    OrganRig changed(c.before);
    OrganRig steady(c.after);
    changed.run(0.5);  // long enough for the voice to come to rest
    steady.run(0.5);
    changed.settings = c.after;
    changed.run(0.5);
    steady.run(0.5);
    for (OrganRig* r : {&changed, &steady}) r->press(20);
    const std::vector<float> a = changed.render(0.1);
    const std::vector<float> b = steady.render(0.1);
    float peak = 0.0f;
    for (const float v : b) peak = std::fmax(peak, std::fabs(v));
    ASSERT_GT(peak, 0.0f);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4f * peak) << i;
  }
}

}  // namespace
}  // namespace tolvanel::engine::test

namespace tolvanel::engine::test {
namespace {

// The voicings skip their smoothing once every gain stands still, and all of
// their work while they rest in silence. Neither skip may change a sample: an
// organ that takes every step plays the same, through notes, silences, setting
// changes in a silence and under the keys, knee-lever moves and model switches.
TEST(OrganRest, SkippedVoicingStepsSoundAsTheFullSteps) {
  EngineSettings continental = plain_continental({8.0f, 4.0f, 0.0f, 8.0f});
  continental_of(continental).sliders[4] = 6.0f;  // the flute path too
  continental_of(continental).tilt = 0.7f;
  continental_of(continental).low_cut_hz = 105.0f;
  continental_of(continental).key_count_amount = 0.4f;
  EngineSettings compact = bare_compact();
  compact_of(compact).tabs = {true, true, false, true, false, true, true};
  compact_of(compact).key_count_amount = 0.4f;
  compact_of(compact).bass_choice = 1;

  OrganRig skipping(continental);
  OrganRig stepping(continental);
  stepping.engine.continental().set_skips_allowed(false);
  stepping.engine.compact().set_skips_allowed(false);
  const auto both = [&](auto&& f) {
    f(skipping);
    f(stepping);
  };
  const auto same = [&](double seconds) {
    const std::vector<float> a = skipping.render(seconds);
    const std::vector<float> b = stepping.render(seconds);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
  };

  both([](OrganRig& r) {
    r.press(10);
    r.press(22);
  });
  same(0.3);  // the gains glide in and settle under the keys
  both([](OrganRig& r) { r.press(30); });
  same(0.2);  // the key-count level moves again
  both([](OrganRig& r) {
    for (const unsigned k : {10u, 22u, 30u}) r.release(k);
  });
  same(0.5);  // into silence, and to rest
  both([](OrganRig& r) {
    continental_of(r.settings).sliders = {0.0f, 8.0f, 8.0f, 2.0f, 0.0f, 8.0f};
    continental_of(r.settings).flute_corner_hz = 900.0f;
  });
  same(0.3);  // changed while resting
  both([](OrganRig& r) { r.press(40); });
  same(0.2);
  both([](OrganRig& r) { continental_of(r.settings).low_cut_hz = 300.0f; });
  same(0.2);  // changed under the keys
  // Each field whose values prepare() works out only when it changes.
  const std::function<void(ContinentalSettings&)> continental_edits[] = {
      [](ContinentalSettings& c) { c.sliders[2] = 5.0f; },
      [](ContinentalSettings& c) { c.taper = 2.0f; },
      [](ContinentalSettings& c) { c.footage_trims_db[1] = -6.0f; },
      [](ContinentalSettings& c) { c.flute_gain_db = 10.0f; },
      [](ContinentalSettings& c) { c.mixture_levels[0] = 1.0f; },
  };
  for (const auto& edit : continental_edits) {
    both([&](OrganRig& r) { edit(continental_of(r.settings)); });
    same(0.05);
  }

  // The Compact, with the knee lever moving the Booster while the keys sound.
  both([&](OrganRig& r) { r.settings = compact; });
  both([](OrganRig& r) {
    r.press(5);
    r.press(30);
    r.press(3, 1.0f, true);
  });
  same(0.3);
  both([](OrganRig& r) {
    CompactSettings& c = compact_of(r.settings);
    c.mtb_on = true;
    c.booster_8 = true;
    c.booster_4 = true;
  });
  same(0.2);
  for (const float knee : {0.3f, 0.3f, 0.8f, 0.0f}) {
    both([&](OrganRig& r) { compact_of(r.settings).knee_lever = knee; });
    same(0.05);
  }
  both([](OrganRig& r) {
    for (const unsigned k : {5u, 30u}) r.release(k);
    r.release(3, true);
  });
  same(0.5);
  both([](OrganRig& r) { compact_of(r.settings).round_scale = 2.0f; });
  same(0.1);
  both([](OrganRig& r) {
    r.press(7);
    r.press(2, 1.0f, true);
  });
  const std::function<void(CompactSettings&)> compact_edits[] = {
      [](CompactSettings& c) { c.mtb_on = false; },  // the formants sound again
      [](CompactSettings& c) { c.voice_trims_db[3] = 2.0f; },
      [](CompactSettings& c) { c.formants[1].centre_hz = 700.0f; },
      [](CompactSettings& c) { c.formants[2].gain_db = 3.0f; },
      [](CompactSettings& c) { c.formants[0].q = 6.0f; },
      [](CompactSettings& c) { c.sharp_shift = 1.5f; },
      [](CompactSettings& c) { c.round_gain_db = 2.0f; },
      [](CompactSettings& c) { c.bass_levels_db[1] = 1.0f; },
      [](CompactSettings& c) { c.bass_choice = 2; },
      [](CompactSettings& c) { c.bass_corner_hz = 900.0f; },
      [](CompactSettings& c) { c.output_trim_db = -3.0f; },
  };
  for (const auto& edit : compact_edits) {
    both([&](OrganRig& r) { edit(compact_of(r.settings)); });
    same(0.05);
  }
  both([](OrganRig& r) {
    r.release(7);
    r.release(2, true);
  });
  both([](OrganRig& r) { r.press(12); });
  same(0.2);
  // Back to the Continental, which starts silent.
  both([&](OrganRig& r) { r.settings = continental; });
  both([](OrganRig& r) { r.press(0); });
  same(0.2);
}

}  // namespace
}  // namespace tolvanel::engine::test
