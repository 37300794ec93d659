// instrument_probe: plays one of the goal patches for a fixed number of host
// blocks, for instruction counts that do not depend on how busy the machine
// is. Under callgrind, count only the blocks:
//
//   valgrind --tool=callgrind --toggle-collect='*play_blocks*'
//            build-release/bench/instrument/instrument_probe ten 20
//
// and divide the instructions by blocks x 512 for the cost of one sample.
//   instrument_probe idle|ten|worst [blocks [pause | preset N]]   (default 20 blocks)
//
// or one process call of the event benchmark, on its rig, after a few rounds
// that bring the rig there (count it with --toggle-collect='*event_block*'):
//   instrument_probe event N BLOCK [ROUNDS]   (N as in the benchmark: 0 notes after a pause,
//                                     1 the same at Edge 0.6, 2 reverb type, 3 model,
//                                     4 preset load; BLOCK samples a call;
//                                     ROUNDS events, default 1)
//   instrument_probe event steady BLOCK   (a settled playing block of the rig:
//                                     the steady cost the events are weighed against)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/instrument/event_rig.h"
#include "bench/instrument/patches.h"

namespace {

[[gnu::noinline]] void play_blocks(bench::PlayingPatch& playing, int blocks) {
  for (int i = 0; i < blocks; ++i) playing.block();
}

// The keys released, half a second of rest, and the block that presses them
// again: the process call that ends a pause.
[[gnu::noinline]] void notes_after_pause(bench::PlayingPatch& playing) { playing.keys_block(true); }

// The block that loads a factory preset.
[[gnu::noinline]] void preset_load(bench::PlayingPatch& playing, int preset) {
  playing.preset_block(fernhook::presets::FactoryPreset(preset));
}

[[gnu::noinline]] void event_block(bench::Rig& rig) { rig.block(); }

int play_steady(int block) {
  if (block <= 0) return 2;
  bench::Rig rig{std::uint32_t(block)};
  rig.steady();
  event_block(rig);
  std::printf("steady: 1 block of %d samples\n", block);
  return 0;
}

int play_event(int event, int block, int rounds) {
  if (event < 0 || event > int(bench::Event::Preset) || block <= 0) {
    std::fprintf(stderr, "usage: instrument_probe event 0..4 BLOCK\n");
    return 2;
  }
  bench::Rig rig{std::uint32_t(block)};
  if (bench::Event(event) == bench::Event::NotesAfterPauseSlowEdge) rig.set("oct_tone", 0.6f);
  rig.steady();
  // The event of the third round, as the benchmark's later iterations see it,
  // and of the rounds after it when asked for more (for a sampling profiler).
  for (int round = 1; round <= 2 + std::max(rounds, 1); ++round) {
    bench::prepare_event(rig, bench::Event(event), round);
    if (round < 3) {
      rig.block();
    } else {
      event_block(rig);
    }
  }
  std::printf("event %d: %d blocks of %d samples\n", event, std::max(rounds, 1), block);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  if (which == "event" && argc > 2 && std::string(argv[2]) == "steady") {
    return play_steady(argc > 3 ? std::atoi(argv[3]) : 64);
  }
  if (which == "event") {
    return play_event(argc > 2 ? std::atoi(argv[2]) : -1, argc > 3 ? std::atoi(argv[3]) : 64,
                      argc > 4 ? std::atoi(argv[4]) : 1);
  }
  const int blocks = argc > 2 ? std::atoi(argv[2]) : 20;
  // "pause" as a third word: first the keys' release, half a second of rest
  // and the block that presses them again (count it with
  // --toggle-collect='*notes_after_pause*').
  const bool pause = argc > 3 && std::string(argv[3]) == "pause";
  // "preset N" as the third and fourth words: the block that loads factory
  // preset N (--toggle-collect='*preset_load*').
  const int preset = argc > 4 && std::string(argv[3]) == "preset" ? std::atoi(argv[4]) : -1;
  bench::Patch patch;
  if (which == "idle") {
    patch = bench::Patch::Default;
  } else if (which == "ten") {
    patch = bench::Patch::DefaultTenKeys;
  } else if (which == "worst") {
    patch = bench::Patch::WorstCase;
  } else {
    std::fprintf(stderr, "usage: instrument_probe idle|ten|worst [blocks]\n");
    return 2;
  }
  bench::PlayingPatch playing(patch);
  if (pause) {
    playing.keys_block(false);
    for (int i = 0; i < 47; ++i) playing.block();
    notes_after_pause(playing);
  }
  if (preset >= 0 && preset < int(fernhook::presets::kFactoryPresetCount)) preset_load(playing, preset);
  play_blocks(playing, blocks > 0 ? blocks : 1);
  std::printf("%s: %d blocks of %u samples\n", which.c_str(), blocks, bench::kPatchBlock);
  return 0;
}
