// engine_probe: the organ engine alone through the moments its key contacts
// are busiest, for instruction counts that do not depend on how busy the
// machine is. Each moment runs in a function of its own; count one with
//
//   valgrind --tool=callgrind --toggle-collect='*NAME*' build-release/bench/engine/engine_probe
//
// where NAME is
//   notes_block     ten Continental keys pressed after a pause, and the 64
//                   samples of the call that presses them
//   moving_blocks   the 17 ms after that call, while the 40 contacts move
//                   (divide by the samples printed for one sample)
//   switch_block    ten keys held on the Continental, the model switched to
//                   the Compact: the releases of both models, the same ten keys
//                   on the Compact, and the 64 samples of the call
//   steady_block    the same ten keys held and settled, 64 samples: what the
//                   calls above cost beyond it is the event's
//   worst_blocks    the Compact with all 61 keys held and settled, 512 samples
//
// The Key Click is 0.4 and the velocity 0.8, as on the default patch.

#include <cstdio>

#include "src/engine/organ_engine.h"

namespace {

using namespace tolvanel::engine;

constexpr float kRate = 48000.0f;
constexpr unsigned kBlock = 64;
// The keys of the instrument benchmarks' ten notes, on each manual.
constexpr unsigned kContinentalKeys[] = {12, 16, 19, 23, 24, 26, 28, 31, 35, 38};
constexpr unsigned kUpperKeys[] = {0, 4, 7, 11, 12, 14, 16, 19, 23, 26};
const ClickParams kClick{0.4f, 0.0005f, 0.004f};
constexpr float kVelocity = 0.8f;

EngineSettings continental() {
  EngineSettings s;
  ContinentalSettings c;
  c.sliders = {8, 8, 8, 8, 8, 8};
  s.organ.model = c;
  return s;
}

EngineSettings compact() {
  EngineSettings s;
  CompactSettings c;
  c.tabs = {true, true, true, true, true, true, true};
  s.organ.model = c;
  return s;
}

float play(OrganEngine& engine, const EngineSettings& s, unsigned samples) {
  float sum = 0.0f;
  for (unsigned i = 0; i < samples; ++i) sum += engine.render_voice(s, 1.0f);
  return sum;
}

void press(OrganEngine& engine, bool on_compact) {
  for (unsigned i = 0; i < 10; ++i) {
    if (on_compact) {
      engine.key_down(true, false, kUpperKeys[i], kClick, kVelocity);
    } else {
      engine.key_down(false, false, kContinentalKeys[i], kClick, kVelocity);
    }
  }
}

[[gnu::noinline]] float notes_block(OrganEngine& engine, const EngineSettings& s) {
  press(engine, false);
  return play(engine, s, kBlock);
}

[[gnu::noinline]] float moving_blocks(OrganEngine& engine, const EngineSettings& s, unsigned samples) {
  return play(engine, s, samples);
}

// What the process loop does at a model change (the releases of both models,
// before the first sample of the block), then the keys on the new model.
[[gnu::noinline]] float switch_block(OrganEngine& engine, const EngineSettings& s) {
  engine.release_for_model_change(true, kClick);
  press(engine, true);
  return play(engine, s, kBlock);
}

[[gnu::noinline]] float steady_block(OrganEngine& engine, const EngineSettings& s) { return play(engine, s, kBlock); }

[[gnu::noinline]] float worst_blocks(OrganEngine& engine, const EngineSettings& s) { return play(engine, s, 512); }

}  // namespace

int main() {
  float sink = 0.0f;
  {
    OrganEngine engine(kRate);
    const EngineSettings s = continental();
    sink += play(engine, s, 4800);  // a pause
    sink += notes_block(engine, s);
    const unsigned moving = unsigned(0.017f * kRate) / kBlock * kBlock;
    sink += moving_blocks(engine, s, moving);
    std::printf("moving_blocks: %u samples, %zu contacts still moving after them\n", moving,
                engine.continental().manual().active_count());
  }
  {
    OrganEngine engine(kRate);
    const EngineSettings s = continental();
    press(engine, false);
    sink += play(engine, s, 9600);
    sink += steady_block(engine, s);
    sink += switch_block(engine, compact());
  }
  {
    OrganEngine engine(kRate);
    const EngineSettings s = compact();
    for (unsigned k = 0; k < CompactOrgan::kUpperKeys; ++k) engine.key_down(true, false, k, kClick, kVelocity);
    for (unsigned k = 0; k < CompactOrgan::kBassKeys; ++k) engine.key_down(true, true, k, kClick, kVelocity);
    sink += play(engine, s, 9600);
    sink += worst_blocks(engine, s);
  }
  std::printf("%g\n", double(sink));
  return 0;
}
