#pragma once
// What the test plug-in records of the calls it gets, read by the tests
// through an exported function. Plain data, shared by every instance.

#include <cstdint>

namespace vst3_host {

struct FakeProbe {
  struct Event {
    std::uint8_t type;     // framework::NoteEvent::Type
    std::uint32_t timing;  // counted from the start of the host block
    std::int16_t note;
    std::uint8_t cc;
    float velocity;
    float value;
  };
  struct SubBlock {
    std::uint32_t start;  // within the host block
    std::uint32_t samples;
    float level;          // the "level" parameter during the sub-block
  };

  int initialize_calls = 0;
  int reset_calls = 0;
  float initialize_rate = 0.0f;
  std::uint32_t initialize_max_block = 0;
  int process_calls = 0;
  bool had_tempo = false;
  double tempo = 0.0;
  int event_count = 0;
  Event events[256];
  int sub_block_count = 0;
  SubBlock sub_blocks[256];
};

using FakeProbeFn = FakeProbe* (*)();

}  // namespace vst3_host
