// Block splitting: every parameter change starts a new sub-block, note events
// land in the sub-block that holds them, late events are kept.

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/process_driver.h"
#include "framework/params/float_param.h"

namespace {

using framework::NoteEvent;

// One record per process() call: where the sub-block starts in the host block, how long it is, the
// level parameter's value when the call began, and the timing of each event the call received.
struct Call {
  std::uint32_t offset;
  std::uint32_t samples;
  float value_at_start;
  std::vector<std::uint32_t> event_timings;
};

class Recorder final : public framework::Plugin {
 public:
  framework::FloatParam level{"Level", 0.0f, framework::FloatRange::linear(0.0f, 1.0f)};
  std::vector<Call> calls;

  std::shared_ptr<framework::Params> params() const override { return nullptr; }
  bool initialize(const framework::AudioIOLayout&, const framework::BufferConfig&) override { return true; }
  void reset() override {}
  // Reads the level before draining the events, so value_at_start shows which parameter changes
  // were applied before this sub-block; events are collected until next_event returns null.
  framework::ProcessStatus process(framework::AudioBuffer& buffer, framework::ProcessContext& context) override {
    Call call{buffer.offset, buffer.samples, level.value(), {}};
    while (const NoteEvent* e = context.next_event()) call.event_timings.push_back(e->timing);
    calls.push_back(call);
    return framework::ProcessStatus::KeepAlive;
  }
};

NoteEvent note_at(std::uint32_t t) {
  NoteEvent e;
  e.timing = t;
  e.note = 60;
  return e;
}

// Traced: the note at 3 comes before the change at 10, so the first call covers samples 0 to 9
// with the level still at its default 0.0. Both changes at sample 10 give a single call from 10 to
// the block's end, 64 - 10 = 54 samples, which starts at the later value 0.75.
TEST(ProcessDriver, SplitsAtParameterChangesAndKeepsLateEvents) {
  Recorder plugin;
  framework::ProcessDriver driver(plugin);
  float left[64], right[64];
  float* channels[] = {left, right};
  driver.begin(channels, 2, 64, {});
  driver.note(note_at(3));
  driver.param_value(10, plugin.level, 0.5f, 48000.0f);
  driver.note(note_at(10));
  driver.param_value(10, plugin.level, 0.75f, 48000.0f);  // same sample: no empty call
  driver.note(note_at(64));                               // past the end: the last sample
  driver.note(note_at(1000));
  driver.end();

  ASSERT_EQ(plugin.calls.size(), 2u);
  EXPECT_EQ(plugin.calls[0].offset, 0u);
  EXPECT_EQ(plugin.calls[0].samples, 10u);
  EXPECT_EQ(plugin.calls[0].value_at_start, 0.0f);
  EXPECT_EQ(plugin.calls[0].event_timings, std::vector<std::uint32_t>({3}));
  EXPECT_EQ(plugin.calls[1].offset, 10u);
  EXPECT_EQ(plugin.calls[1].samples, 54u);
  EXPECT_EQ(plugin.calls[1].value_at_start, 0.75f);
  // Timings are relative to the sub-block: 10 - 10 = 0, and the notes at 64 and 1000 both land on
  // the last sample, 63 - 10 = 53.
  EXPECT_EQ(plugin.calls[1].event_timings, std::vector<std::uint32_t>({0, 53, 53}));
}

// An empty block with no channels still yields one call, which carries both the change made at
// sample 0 and the note at 5.
TEST(ProcessDriver, ZeroSampleBlocksStillReachThePlugin) {
  Recorder plugin;
  framework::ProcessDriver driver(plugin);
  driver.begin(nullptr, 0, 0, {});
  driver.param_value(0, plugin.level, 0.25f, 48000.0f);
  driver.note(note_at(5));
  driver.end();
  ASSERT_EQ(plugin.calls.size(), 1u);
  EXPECT_EQ(plugin.calls[0].samples, 0u);
  EXPECT_EQ(plugin.calls[0].value_at_start, 0.25f);
  EXPECT_EQ(plugin.calls[0].event_timings.size(), 1u);
}

// The driver is given a limit of 4 here. The test checks only totals: all ten notes arrive, and
// the lengths of the calls add up to exactly the 16 samples.
TEST(ProcessDriver, AFullEventBufferFlushesInsteadOfGrowing) {
  Recorder plugin;
  framework::ProcessDriver driver(plugin, 4);
  float left[16];
  float* channels[] = {left};
  driver.begin(channels, 1, 16, {});
  for (std::uint32_t i = 0; i < 10; ++i) driver.note(note_at(i));
  driver.end();
  std::size_t events = 0;
  std::uint32_t samples = 0;
  for (const Call& call : plugin.calls) {
    events += call.event_timings.size();
    samples += call.samples;
  }
  EXPECT_EQ(events, 10u);
  EXPECT_EQ(samples, 16u);
}

}  // namespace
