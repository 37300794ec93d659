// The audio thread against the others: the editor pushing notes, reading held
// notes, snapshots and the oscilloscope, editing parameters; the host saving
// and loading state. Run under ThreadSanitizer in CI.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "framework/core/process_driver.h"
#include "framework/params/param_table.h"
#include "framework/state/state.h"
#include "src/plugin.h"

namespace tolvanel {
namespace {

// The audio thread, the editor thread and this thread all run on one plugin at once; every check
// here is about values staying finite and documents staying readable, while the data races
// themselves are left for ThreadSanitizer to find.
TEST(Threads, AudioEditorAndHostTogether) {
  TolvanelPlugin plugin;
  plugin.initialize({0, 2}, framework::BufferConfig{48000.0f, 1, 256});
  plugin.reset();
  const auto params = plugin.parameter_block();
  // This table is shared by all three threads: the audio and editor threads pick random parameters
  // from it, and this thread writes and applies state through it.
  framework::ParamTable table(params->param_map());
  std::atomic<bool> stop{false};
  // The audio thread counts its blocks here; the host loop below runs until 400 blocks are done,
  // so the test's length follows audio progress rather than wall time.
  std::atomic<int> blocks{0};

  std::thread audio([&] {
    framework::ProcessDriver driver(plugin);
    std::vector<float> left(256), right(256);
    float* channels[] = {left.data(), right.data()};
    // Fixed seeds make each thread's own sequence of choices repeat from run to run; only how the
    // threads interleave changes.
    std::mt19937 random(1);
    while (!stop.load()) {
      driver.begin(channels, 2, 256, {});
      framework::NoteEvent e;
      e.type = random() % 2 ? framework::NoteEvent::Type::NoteOn : framework::NoteEvent::Type::NoteOff;
      // 36 + random() % 61 gives notes from 36 to 96; the timing below falls within the 256-frame
      // block.
      e.note = std::int16_t(36 + random() % 61);
      e.velocity = 0.7f;
      e.timing = random() % 256;
      driver.note(e);
      // A parameter change lands at a random frame of the block, with a value from 0 to 1 in steps
      // of 1/999.
      driver.param_value(random() % 256, *table[random() % table.size()].param.param, float(random() % 1000) / 999.0f,
                         48000.0f);
      driver.end();
      for (const float x : left) ASSERT_TRUE(std::isfinite(x));
      blocks.fetch_add(1);
    }
  });

  std::thread editor([&] {
    std::mt19937 random(2);
    std::array<float, fernhook::OscBuffer::kWindow> scope{};
    while (!stop.load()) {
      // Notes here run from 40 to 79, which lies inside the audio thread's range.
      const auto note = std::uint8_t(40 + random() % 40);
      // One push in eight goes in under a hold, so an on and its off arrive together; the rest go
      // in one at a time.
      if (random() % 8 == 0) {
        auto lock = plugin.note_queue()->hold();
        plugin.note_queue()->push_held({NoteRequest::Kind::NoteOn, note, 0.8f});
        plugin.note_queue()->push_held({NoteRequest::Kind::NoteOff, note, 0.0f});
      } else {
        plugin.note_queue()->push({random() % 2 ? NoteRequest::Kind::NoteOn : NoteRequest::Kind::NoteOff, note, 0.8f});
      }
      (void)plugin.note_queue()->held.snapshot();
      float sum = 0.0f;
      // The snapshots are read with relaxed loads; a torn or bad write would show up as a sum that
      // is not finite.
      for (const auto& v : *plugin.mod_sum_snapshot()) sum += v.load(std::memory_order_relaxed);
      for (const auto& v : *plugin.mod_source_snapshot()) sum += v.load(std::memory_order_relaxed);
      EXPECT_TRUE(std::isfinite(sum));
      plugin.scope()->snapshot(scope);
      for (const auto& v : *plugin.rotor_snapshot()) (void)v.load(std::memory_order_relaxed);
      plugin.refresh()->exchange(false);
      // An edit as the editor context makes it: the value, then its smoother.
      framework::Param& p = *table[random() % table.size()].param.param;
      // The smoother is updated only when set_normalized_value returns true.
      if (p.set_normalized_value(float(random() % 100) / 99.0f)) p.update_smoother(48000.0f, false);
      std::this_thread::yield();
    }
  });

  // The host's main thread saves and loads while both run.
  const std::string fresh = framework::state::write_document(table, params->serialize_fields(), "0.1.0");
  while (blocks.load() < 400) {
    const std::string saved = framework::state::write_document(table, params->serialize_fields(), "0.1.0");
    // The parity of the block count picks which document to apply, the one just saved or the fresh
    // one, so both kinds of load mix with the edits.
    const auto document = framework::state::read_document(blocks.load() % 2 ? saved : fresh);
    ASSERT_TRUE(document);
    framework::state::apply_document(*document, table, *params, 48000.0f);
  }
  // Stop is set only after the host loop, and both threads see it at the top of their loops before
  // they are joined.
  stop.store(true);
  audio.join();
  editor.join();
}

}  // namespace
}  // namespace tolvanel
