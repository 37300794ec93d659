// instrument_probe: plays one of the goal patches for a fixed number of host
// blocks, for instruction counts that do not depend on how busy the machine
// is. Under callgrind, count only the blocks:
//
//   valgrind --tool=callgrind --toggle-collect='*play_blocks*'
//            build-release/bench/instrument/instrument_probe ten 20
//
// and divide the instructions by blocks x 512 for the cost of one sample.
//   instrument_probe idle|ten|worst [blocks [pause]]   (default 20 blocks)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/instrument/patches.h"

namespace {

[[gnu::noinline]] void play_blocks(bench::PlayingPatch& playing, int blocks) {
  for (int i = 0; i < blocks; ++i) playing.block();
}

// The keys released, half a second of rest, and the block that presses them
// again: the process call that ends a pause.
[[gnu::noinline]] void notes_after_pause(bench::PlayingPatch& playing) { playing.keys_block(true); }

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "";
  const int blocks = argc > 2 ? std::atoi(argv[2]) : 20;
  // "pause" as a third word: first the keys' release, half a second of rest
  // and the block that presses them again (count it with
  // --toggle-collect='*notes_after_pause*').
  const bool pause = argc > 3 && std::string(argv[3]) == "pause";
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
  play_blocks(playing, blocks > 0 ? blocks : 1);
  std::printf("%s: %d blocks of %u samples\n", which.c_str(), blocks, bench::kPatchBlock);
  return 0;
}
