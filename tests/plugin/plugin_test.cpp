// The plug-in object: lifecycle, the process loop's key routing, the sustain
// pedal, the editor's note queue and the values published to the editor.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "framework/core/process_driver.h"
#include "src/plugin.h"
#include "support/note_events.h"

namespace tolvanel {
namespace {

using framework::NoteEvent;

using test::cc;
using test::note_off;
using test::note_on;

class PluginTest : public ::testing::Test {
 protected:
  TolvanelPlugin plugin;
  framework::ProcessDriver driver{plugin};
  std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);

  void SetUp() override {
    plugin.initialize({0, 2}, framework::BufferConfig{48000.0f, 1, 512});
    plugin.reset();
  }
  void run(const std::vector<NoteEvent>& events, std::uint32_t samples = 64) {
    float* channels[] = {left.data(), right.data()};
    driver.begin(channels, 2, samples, {});
    for (const NoteEvent& e : events) driver.note(e);
    driver.end();
  }
  void set(framework::Param& param, float normalized) { param.set_normalized_value(normalized); }
  bool held(std::uint8_t note) const { return plugin.note_queue()->held.is_held(note); }
  params::TolvanelParams& p() { return *plugin.parameter_block(); }
};

TEST_F(PluginTest, NewInstanceDefaults) {
  TolvanelPlugin fresh;
  EXPECT_EQ(fresh.sample_rate(), 44100.0f);
  EXPECT_EQ(fresh.click_params().amount, 0.5f);
  EXPECT_EQ(fresh.midi().pedal_holds, 0);
  for (int n = 0; n < 128; ++n) EXPECT_FALSE(fresh.route(std::uint8_t(n)).in_use());
  EXPECT_TRUE(fresh.refresh()->load());
}

TEST_F(PluginTest, PedalCoefficientFollowsTheRate) {
  EXPECT_NEAR(plugin.pedal_coef(), 1.0f - std::exp(-1.0f / 240.0f), 1e-7f);
  for (const float rate : {0.0f, NAN, INFINITY, -44100.0f}) {
    plugin.initialize({0, 2}, framework::BufferConfig{rate, 1, 512});
    EXPECT_EQ(plugin.pedal_coef(), 0.00415802f) << rate;
  }
}

TEST_F(PluginTest, NotesRouteToTheKeysOfEachModel) {
  struct Case {
    bool compact;
    float octave_normalized;  // -2..2 over 0..1
    std::int16_t note;
    bool routed;
    bool bass;
    std::uint64_t key;
  };
  const Case cases[] = {
      {false, 0.5f, 36, true, false, 0},  {false, 0.5f, 96, true, false, 60}, {false, 0.5f, 35, false, false, 0},
      {false, 0.5f, 97, false, false, 0}, {false, 1.0f, 12, true, false, 0},  {false, 0.0f, 60, true, false, 0},
      {false, 0.0f, 120, true, false, 60}, {true, 0.5f, 36, true, true, 0},   {true, 0.5f, 47, true, true, 11},
      {true, 0.5f, 48, true, false, 0},   {true, 0.5f, 96, true, false, 48},  {true, 0.5f, 97, false, false, 0},
      {true, 0.5f, 35, false, false, 0},
  };
  for (const Case& c : cases) {
    set(p().model, c.compact ? 1.0f : 0.0f);
    set(p().octave, c.octave_normalized);
    run({});  // the model switch takes effect at the block start
    run({note_on(c.note)});
    const NoteRoute& r = plugin.route(std::uint8_t(c.note));
    EXPECT_EQ(r.in_use(), c.routed) << c.note;
    EXPECT_EQ(held(std::uint8_t(c.note)), c.routed) << c.note;
    if (c.routed) {
      EXPECT_EQ(r.model_tag, c.compact ? 1 : 0);
      EXPECT_EQ(r.bass, c.bass ? 1 : 0);
      EXPECT_EQ(r.key, c.key);
    }
    run({note_off(c.note)});
    EXPECT_FALSE(plugin.route(std::uint8_t(c.note)).in_use());
  }
}

TEST_F(PluginTest, AModelSwitchReleasesEverythingAtTheNextBlock) {
  run({note_on(60), note_on(64)});
  ASSERT_TRUE(held(60));
  set(p().model, 1.0f);
  run({});
  EXPECT_FALSE(held(60));
  EXPECT_FALSE(plugin.route(64).in_use());
}

// A model change that a host undoes before any sample is rendered (it reaches
// the plug-in in a block of no samples) releases the held keys as note-offs
// would, and the released key sounds out its release: the leaving model goes
// silent only at the first sample the other model renders.
TEST_F(PluginTest, AModelChangeUndoneBeforeAnySampleLeavesTheKeysToTheirRelease) {
  TolvanelPlugin released;
  framework::ProcessDriver released_driver{released};
  released.initialize({0, 2}, framework::BufferConfig{48000.0f, 1, 512});
  released.reset();
  std::vector<float> rl(512), rr(512);
  const auto run_released = [&](const std::vector<NoteEvent>& events, std::uint32_t samples) {
    float* channels[] = {rl.data(), rr.data()};
    released_driver.begin(channels, 2, samples, {});
    for (const NoteEvent& e : events) released_driver.note(e);
    released_driver.end();
  };
  run({note_on(60)}, 512);
  run_released({note_on(60)}, 512);
  set(p().model, 1.0f);
  run({}, 0);
  set(p().model, 0.0f);
  run_released({note_off(60)}, 0);
  float loudest = 0.0f;
  for (int block = 0; block < 4; ++block) {
    run({}, 64);
    run_released({}, 64);
    for (std::size_t i = 0; i < 64; ++i) {
      ASSERT_EQ(left[i], rl[i]) << block << " " << i;
      loudest = std::max(loudest, std::fabs(left[i]));
    }
  }
  EXPECT_GT(loudest, 1e-3f);  // the release is heard, not cut off
}

TEST_F(PluginTest, SustainPedalHoldsNoteOffs) {
  set(p().pedal_hold, 1.0f);
  run({note_on(60), cc(64, 0.8f), note_off(60)});
  EXPECT_TRUE(held(60));
  run({cc(64, 0.2f)});
  EXPECT_FALSE(held(60));

  // Playing a held note again clears its hold; the pedal release then leaves it.
  run({note_on(62), cc(64, 0.9f), note_off(62), note_on(62)});
  run({cc(64, 0.0f)});
  EXPECT_TRUE(held(62));
  run({note_off(62)});
  EXPECT_FALSE(held(62));

  // With the pedal mode off, note-offs release at once.
  set(p().pedal_hold, 0.0f);
  run({note_on(60), cc(64, 0.8f), note_off(60)});
  EXPECT_FALSE(held(60));
  EXPECT_EQ(plugin.midi().pedal_down, 1);
}

TEST_F(PluginTest, PedalLatchTogglesOncePerPress) {
  run({cc(64, 0.9f), cc(64, 0.7f), cc(64, 0.1f)});
  EXPECT_EQ(plugin.midi().pedal_latch, 1);
  run({cc(64, 0.9f), cc(64, 0.1f), cc(64, 0.9f), cc(64, 0.1f)});
  EXPECT_EQ(plugin.midi().pedal_latch, 1);
}

TEST_F(PluginTest, AllNotesOffAllSoundOffAndWildcards) {
  set(p().pedal_hold, 1.0f);
  run({note_on(60), note_on(61), cc(64, 1.0f), note_off(60)});
  run({cc(123, 0.0f)});
  EXPECT_FALSE(held(60));
  EXPECT_FALSE(held(61));
  run({cc(64, 0.0f), note_on(70), note_on(71)});
  run({cc(120, 0.0f)});
  EXPECT_FALSE(held(70));
  run({note_on(72), note_on(73)});
  run({note_off(-1)});  // a host's all-keys note-off
  EXPECT_FALSE(held(72));
  EXPECT_FALSE(held(73));
  run({note_on(-1)});  // and a note-on without a key does nothing
  for (int n = 0; n < 128; ++n) EXPECT_FALSE(held(std::uint8_t(n)));
}

TEST_F(PluginTest, OneKeyHeldByTwoNotesGoesUpWithTheLast) {
  run({note_on(60)});  // key 24 at octave 0
  set(p().octave, 0.75f);  // octave 1
  run({note_on(48)});      // key 24 again
  EXPECT_TRUE(plugin.route(48).same_key(plugin.route(60)));
  run({note_off(60)});
  EXPECT_TRUE(plugin.route(48).in_use());
  EXPECT_FALSE(held(60));
  EXPECT_TRUE(held(48));
}

TEST_F(PluginTest, EventsAtOrPastTheBlockEndAreNotLost) {
  run({note_on(60, 10)}, 64);
  run({note_off(60, 64)}, 64);
  EXPECT_FALSE(held(60));
  run({note_on(61, 500)}, 0);  // a zero-sample block
  EXPECT_TRUE(held(61));
}

TEST_F(PluginTest, EditorNotesShareTheRoutesAndWaitForABusyQueue) {
  NoteQueue& queue = *plugin.note_queue();
  queue.push({NoteRequest::Kind::NoteOn, 60, 0.9f});
  run({});
  EXPECT_TRUE(held(60));
  run({note_off(60)});  // a host note-off releases the editor's key
  EXPECT_FALSE(held(60));

  {
    auto lock = queue.hold();
    queue.push_held({NoteRequest::Kind::NoteOn, 64, NAN});
    run({});
    EXPECT_FALSE(held(64));  // busy: the request waits a block
  }
  run({});
  EXPECT_TRUE(held(64));

  for (int i = 0; i < 100; ++i) queue.push({NoteRequest::Kind::NoteOn, std::uint8_t(40 + i % 50), 0.5f});
  queue.push({NoteRequest::Kind::NoteOff, 200, 0.0f});  // not a note: skipped
  run({});
  for (int n = 40; n < 90; ++n) EXPECT_TRUE(held(std::uint8_t(n))) << n;
}

TEST_F(PluginTest, ResetReleasesKeysButKeepsControllerValues) {
  run({note_on(60), cc(1, 0.7f), cc(11, 0.3f), cc(64, 1.0f)});
  plugin.reset();
  EXPECT_FALSE(held(60));
  EXPECT_EQ(plugin.midi().mod_wheel, 0.7f);
  EXPECT_EQ(plugin.midi().expression, 0.3f);
  EXPECT_EQ(plugin.midi().pedal_down, 0);
  plugin.initialize({0, 2}, framework::BufferConfig{44100.0f, 1, 512});
  plugin.initialize({0, 2}, framework::BufferConfig{44100.0f, 1, 512});
  for (int n = 0; n < 128; ++n) EXPECT_FALSE(plugin.route(std::uint8_t(n)).in_use());
  EXPECT_EQ(plugin.midi().mod_wheel, 0.7f);
}

TEST_F(PluginTest, EveryBlockSetsTheRefreshFlag) {
  for (const std::uint32_t samples : {64u, 0u}) {
    plugin.refresh()->store(false);
    run({}, samples);
    EXPECT_TRUE(plugin.refresh()->load());
  }
}

TEST_F(PluginTest, EachBlockPublishesTheRotorPhasesTheChainStartsItAt) {
  const auto published = [this] {
    const RotorSnapshot& rotor = *plugin.rotor_snapshot();
    return std::array<float, 2>{rotor[0].load(), rotor[1].load()};
  };
  EXPECT_EQ(published(), (std::array<float, 2>{0.0f, 0.0f}));
  set(p().fx.rotary.on, 1.0f);
  p().fx.rotary.mix.set_plain_value(1.0f);
  p().fx.rotary.mix.update_smoother(48000.0f, true);
  run({note_on(60)}, 512);
  for (int block = 0; block < 8; ++block) {
    const std::array<double, 2> turns = plugin.fx_chain().rotor_phases();
    run({}, 512);
    EXPECT_EQ(published(), (std::array<float, 2>{float(turns[0]), float(turns[1])})) << block;
  }
  EXPECT_NE(published(), (std::array<float, 2>{0.0f, 0.0f})) << "the rotors turn";
}

}  // namespace
}  // namespace tolvanel

namespace tolvanel {
namespace {

// The mod wheel drives the Chorus Mix from 0 up and back, again and again:
// the organ's own sound must never dip towards silence on the way.
TEST_F(PluginTest, AMixModulatedThroughZeroNeverSilencesThePosition) {
  set(p().fx.reverb.on, 0.0f);
  set(p().fx.chorus.on, 1.0f);
  p().fx.chorus.mix.set_plain_value(0.0f);
  auto& slot = p().mod_matrix.slots[1];
  slot.src.set_plain_value(std::int32_t(fernhook::params::ModSource::ModWheel));
  slot.dst.set_plain_value(11);  // fx_chorus_mix
  run({note_on(69)}, 512);
  for (int i = 0; i < 40; ++i) run({}, 512);  // the contacts settle
  double steady = 0.0;
  for (int i = 0; i < 512; ++i) steady += double(left[i]) * left[i];
  steady = std::sqrt(steady / 512);
  ASSERT_GT(steady, 0.01);

  // Near a Mix of 0 the wet part is small, so the position sounds nearly dry:
  // any dip there is the position itself dropping out (at larger Mix values
  // the chorus voices may cancel parts of a steady tone, which is the effect).
  double lowest = 1e9;
  for (int step = 0; step < 64; ++step) {
    const float wheel = (step / 8) % 2 == 0 ? float(step % 8) / 7.0f : 1.0f - float(step % 8) / 7.0f;
    run({cc(1, wheel)}, 512);
    if (wheel > 0.15f) continue;
    for (int w = 0; w + 64 <= 512; w += 64) {
      double sum = 0.0;
      for (int i = w; i < w + 64; ++i) sum += double(left[i]) * left[i];
      lowest = std::min(lowest, std::sqrt(sum / 64));
    }
  }
  EXPECT_GT(lowest, 0.8 * steady);
}

}  // namespace
}  // namespace tolvanel

namespace tolvanel {
namespace {

// Every slot's Amt glides one step a sample, also while neither slot can
// reach a destination (the first bypassed, the second routed nowhere): the
// glide is over once its 20 ms have passed.
TEST_F(PluginTest, AmountsGlideWhileTheMatrixReachesNothing) {
  auto& slots = p().mod_matrix.slots;
  slots[0].byp.set_plain_value(true);
  run({}, 64);
  auto& amount = slots[1].amt;
  float* channels[] = {left.data(), right.data()};
  driver.begin(channels, 2, 512, {});
  driver.param_value(0, amount, amount.preview_normalized(-0.5f), 48000.0f);
  driver.end();
  EXPECT_TRUE(amount.smoothed.is_smoothing());
  run({}, 448);  // 960 samples in all: 20 ms at 48 kHz
  EXPECT_FALSE(amount.smoothed.is_smoothing());
  EXPECT_EQ(amount.smoothed.next(), -0.5f);
}

}  // namespace
}  // namespace tolvanel
