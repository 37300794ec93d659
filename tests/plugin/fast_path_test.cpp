// The process loop leaves out what cannot change a sample: a voicing that
// rests in silence, the modulation matrix and sources while they stand still,
// smoothers that stand still. A plug-in that takes every step must play the
// same, sample for sample, and publish the same values.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

struct ParamChange {
  std::function<framework::Param&(params::TolvanelParams&)> param;
  float plain;
  std::uint32_t time = 0;
};

struct Rig {
  TolvanelPlugin plugin;
  framework::ProcessDriver driver{plugin};
  std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);

  explicit Rig(bool fast) {
    plugin.set_fast_paths_allowed(fast);
    plugin.initialize({0, 2}, framework::BufferConfig{48000.0f, 1, 512});
    plugin.reset();
  }
  void block(std::uint32_t samples, const std::vector<NoteEvent>& events, const std::vector<ParamChange>& changes,
             std::uint32_t channels, std::optional<double> tempo) {
    float* out[] = {left.data(), right.data()};
    driver.begin(out, channels, samples, {tempo});
    for (const ParamChange& c : changes) {
      framework::Param& param = c.param(*plugin.parameter_block());
      driver.param_value(c.time, param, param.preview_normalized(c.plain), 48000.0f);
    }
    for (const NoteEvent& e : events) driver.note(e);
    driver.end();
  }
};

class FastPathTest : public ::testing::Test {
 protected:
  Rig fast{true};
  Rig plain{false};
  int blocks = 0;

  // One host block on both; every sample and every published value must agree.
  void block(std::uint32_t samples, const std::vector<NoteEvent>& events = {},
             const std::vector<ParamChange>& changes = {}, std::uint32_t channels = 2,
             std::optional<double> tempo = {}) {
    SCOPED_TRACE(blocks);
    ++blocks;
    for (Rig* r : {&fast, &plain}) r->block(samples, events, changes, channels, tempo);
    for (std::uint32_t i = 0; i < samples; ++i) {
      ASSERT_EQ(fast.left[i], plain.left[i]) << "sample " << i;
      ASSERT_EQ(fast.right[i], plain.right[i]) << "sample " << i;
    }
    const auto& a = *fast.plugin.mod_sum_snapshot();
    const auto& b = *plain.plugin.mod_sum_snapshot();
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].load(), b[i].load()) << "sum " << i;
    const auto& sa = *fast.plugin.mod_source_snapshot();
    const auto& sb = *plain.plugin.mod_source_snapshot();
    for (std::size_t i = 0; i < sa.size(); ++i) ASSERT_EQ(sa[i].load(), sb[i].load()) << "source " << i;
  }
  void blocks_of(int count, std::uint32_t samples = 512) {
    for (int i = 0; i < count && !HasFatalFailure(); ++i) block(samples);
  }
};

TEST_F(FastPathTest, EveryStepLeftOutPlaysAsTheFullSteps) {
  using params::TolvanelParams;
  // Silence into rest, then a chord that starts in the middle of a block.
  blocks_of(4);
  block(512, {note_on(60, 200), note_on(64, 200), note_on(67, 201)});
  blocks_of(4);
  // The mod wheel and expression move, the pedal presses and lets go (its
  // latch flips the Rotary's speed through slot 1) under the keys.
  block(512, {cc(1, 0.7f, 10), cc(11, 0.3f, 100), cc(64, 1.0f, 300)});
  block(512, {cc(64, 0.0f, 50), cc(1, 0.0f, 400)});
  blocks_of(2);
  // Released into silence: the voicing comes to rest while the reverb rings.
  block(512, {note_off(60, 5), note_off(64, 5), note_off(67, 5)});
  blocks_of(100);
  EXPECT_TRUE(fast.plugin.organ().continental().rests_silent());
  // Controllers that move in a silence change no voice but still move the
  // sources; then the sound returns mid-block.
  block(512, {cc(11, 1.0f, 0), cc(64, 1.0f, 20), cc(64, 0.0f, 30)});
  block(512, {note_on(48, 333)});
  blocks_of(3);

  // Glides: the gain, a slot's amount routed to a knob, effect knobs, with
  // tempo sync on the chorus; a second slot on the Rotary's brake.
  block(512, {},
        {{[](TolvanelParams& p) -> framework::Param& { return p.mod_matrix.slots[1].dst; }, 3.0f},
         {[](TolvanelParams& p) -> framework::Param& { return p.fx.filter.on; }, 1.0f},
         {[](TolvanelParams& p) -> framework::Param& { return p.fx.filter.mix; }, 0.6f},
         {[](TolvanelParams& p) -> framework::Param& { return p.fx.chorus.on; }, 1.0f},
         {[](TolvanelParams& p) -> framework::Param& { return p.fx.chorus.mix; }, 0.4f},
         {[](TolvanelParams& p) -> framework::Param& { return p.fx.chorus.sync; }, 5.0f}});
  block(512, {cc(1, 0.9f, 64)},
        {{[](TolvanelParams& p) -> framework::Param& { return p.gain; }, 0.3f, 100},
         {[](TolvanelParams& p) -> framework::Param& { return p.mod_matrix.slots[1].amt; }, -0.7f, 200},
         {[](TolvanelParams& p) -> framework::Param& { return p.fx.reverb.size; }, 0.95f, 300}},
        2, 97.0);
  blocks_of(6, 256);
  block(512, {cc(64, 1.0f, 0)},
        {{[](TolvanelParams& p) -> framework::Param& { return p.mod_matrix.slots[1].dst; }, 2.0f},
         {[](TolvanelParams& p) -> framework::Param& { return p.mod_matrix.slots[1].src; }, 11.0f},
         {[](TolvanelParams& p) -> framework::Param& { return p.mod_matrix.slots[1].amt; }, 1.0f}});
  blocks_of(3);
  // A bypassed matrix, one output channel, a block of one sample and an empty one.
  block(512, {}, {{[](TolvanelParams& p) -> framework::Param& { return p.mod_matrix.slots[0].byp; }, 1.0f},
                  {[](TolvanelParams& p) -> framework::Param& { return p.mod_matrix.slots[1].byp; }, 1.0f}});
  block(300, {note_off(48, 0)}, {}, 1);
  block(1, {cc(1, 0.2f, 0)});
  block(0, {note_on(50, 0)});
  blocks_of(40);

  // The Compact: the Booster's knee lever moves while the organ rests, then
  // under the keys of both manuals.
  block(512, {},
        {{[](TolvanelParams& p) -> framework::Param& { return p.model; }, 1.0f},
         {[](TolvanelParams& p) -> framework::Param& { return p.boosters[4]; }, 1.0f},
         {[](TolvanelParams& p) -> framework::Param& { return p.boosters[1]; }, 1.0f}});
  blocks_of(100);
  EXPECT_TRUE(fast.plugin.organ().compact().rests_silent(fast.plugin.midi().mod_wheel));
  block(512, {cc(1, 0.8f, 100)});
  block(512, {cc(1, 0.1f, 100), note_on(40, 250), note_on(70, 260)});
  blocks_of(4);
  block(512, {note_off(40, 0), note_off(70, 0)});
  blocks_of(30);
  block(512, {note_on(72, 128), cc(1, 0.5f, 300)});
  blocks_of(3);
}

}  // namespace
}  // namespace tolvanel
