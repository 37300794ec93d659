// The process loop through the CLAP boundary: notes, sample-accurate
// automation, late events, wildcard note-offs, MIDI dialect.

#include <gtest/gtest.h>

#include <cmath>

#include "support/plugin_log.h"
#include "support/tone_analysis.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

constexpr clap_id kGain = 3165055;
constexpr clap_id kReverbOn = 444205119;
constexpr std::uint32_t kBlock = 4800;

class ClapProcess : public ::testing::Test {
 protected:
  std::shared_ptr<Library> library = Library::open(TOLVANEL_BUNDLE_DIR "/Tolvanel.clap");
  Host host;
  std::unique_ptr<Plugin> plugin = Plugin::create(library, host, "com.quillmere.tolvanel");
  EventList out;

  void SetUp() override {
    ASSERT_TRUE(plugin->activate(48000, 1, kBlock));
    ASSERT_TRUE(plugin->start_processing());
    // The reverb's tail would blur the release checks: switch it off.
    EventList dry;
    dry.push(param_value(0, kReverbOn, 0.0));
    plugin->process(0, dry, out);
  }
  std::vector<float> block(const EventList& in, std::uint32_t frames = kBlock) {
    plugin->process(frames, in, out);
    const auto left = plugin->output(0, 0);
    return std::vector<float>(left.begin(), left.end());
  }
  std::vector<float> block() { return block(EventList{}); }
  static double level(const std::vector<float>& x, std::size_t from = 0) {
    double sum = 0;
    for (std::size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(x.size() - from));
  }
};

TEST_F(ClapProcess, AutomationTakesEffectAtItsSample) {
  // Two instances play the same note; one gets a gain change at sample 1000.
  auto other = Plugin::create(library, host, "com.quillmere.tolvanel");
  ASSERT_TRUE(other->activate(48000, 1, kBlock));
  ASSERT_TRUE(other->start_processing());
  EventList dry;
  dry.push(param_value(0, kReverbOn, 0.0));
  other->process(0, dry, out);
  EventList note;
  note.push(note_on(0, 60, 0.8));
  block(note);
  other->process(kBlock, note, out);

  EventList automation;
  automation.push(param_value(1000, kGain, 0.2));
  const std::vector<float> changed = block(automation);
  other->process(kBlock);
  const auto reference = other->output(0, 0);
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(changed[i], reference[i]) << i;
  bool differs = false;
  for (std::size_t i = 1000; i < 1010; ++i) differs = differs || changed[i] != reference[i];
  EXPECT_TRUE(differs);
}

// An effect whose Mix goes to 0 stops and starts again when the Mix comes
// back; the dry path never dips meanwhile. A flat EQ (no band, no cut) gives
// back exactly what it is fed, so once its switch-on crossfade is over the
// organ must come out bit for bit as from an instance whose EQ is off, while
// the Mix falls to 0 and rises again.
TEST_F(ClapProcess, AnEffectsMixLeavingAndReturningToZeroKeepsTheDryPath) {
  using tolvanel::test::host_id;
  auto other = Plugin::create(library, host, "com.quillmere.tolvanel");
  ASSERT_TRUE(other->activate(48000, 1, kBlock));
  ASSERT_TRUE(other->start_processing());
  EventList dry, note;
  dry.push(param_value(0, kReverbOn, 0.0));
  other->process(0, dry, out);
  note.push(note_on(0, 60, 0.8));
  other->process(kBlock, note, out);
  note.push(param_value(0, host_id("fx_eq_on"), 1.0));
  note.push(param_value(0, host_id("fx_eq_mix"), 0.5));
  block(note);

  for (const double mix : {0.0, 0.0, 0.5, 0.5, 0.0, 1.0, 1.0}) {
    EventList automation;
    automation.push(param_value(700, host_id("fx_eq_mix"), mix));
    const std::vector<float> with_eq = block(automation);
    other->process(kBlock);
    const auto reference = other->output(0, 0);
    for (std::size_t i = 0; i < kBlock; ++i) ASSERT_EQ(with_eq[i], reference[i]) << mix << " " << i;
  }
  EXPECT_GT(level(block()), 0.05);
}

TEST_F(ClapProcess, NoteOffsAtOrPastTheBlockEndStillRelease) {
  EventList in;
  in.push(note_on(0, 60, 0.8));
  in.push(note_off(kBlock + 100, 60));  // stamped past the end of the block
  block(in);
  block();
  EXPECT_LT(level(block()), 1e-4);
}

TEST_F(ClapProcess, WildcardNoteOffReleasesEveryKey) {
  EventList in;
  for (const std::int16_t key : {48, 60, 67}) in.push(note_on(0, key, 0.8));
  block(in);
  ASSERT_GT(level(block()), 0.05);
  EventList off;
  off.push(note_off(0, -1));
  block(off);
  EXPECT_LT(level(block()), 1e-4);
}

TEST_F(ClapProcess, MidiDialectPlaysTheSameNote) {
  auto other = Plugin::create(library, host, "com.quillmere.tolvanel");
  ASSERT_TRUE(other->activate(48000, 1, kBlock));
  ASSERT_TRUE(other->start_processing());
  EventList dry;
  dry.push(param_value(0, kReverbOn, 0.0));
  other->process(0, dry, out);
  EventList clap_note, midi_note;
  clap_note.push(note_on(10, 69, 100.0 / 127.0));
  midi_note.push(midi(10, 0x90, 69, 100));
  const std::vector<float> a = block(clap_note);
  other->process(kBlock, midi_note, out);
  const auto b = other->output(0, 0);
  for (std::size_t i = 0; i < kBlock; ++i) ASSERT_EQ(a[i], b[i]) << i;
  // The spectrum has the fundamental of A4 (the 8' footage).
  const std::vector<float> steady = block();
  EXPECT_GT(tolvanel::test::tone_amplitude(steady, 48000.0, 440.0), 0.01);
}

TEST_F(ClapProcess, OutOfManualNotesAndAllSoundOff) {
  EventList in;
  in.push(note_on(0, 20, 0.8));  // below the Continental's manual
  block(in);
  EXPECT_LT(level(block()), 1e-6);
  EventList chord, off;
  chord.push(note_on(0, 60, 0.8));
  block(chord);
  off.push(midi(0, 0xB0, 120, 0));  // all sound off
  block(off);
  EXPECT_LT(level(block()), 1e-4);
}

}  // namespace
}  // namespace tools::clap_host
