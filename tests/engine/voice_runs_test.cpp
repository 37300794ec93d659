// Voices rendered a run at a time are the voices rendered sample by sample,
// to the bit: held chords whose contacts rest, contacts still moving after a
// strike or release, a bass manual that sounds alone, runs of every length.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/organ_rig.h"

namespace tolvanel::engine::test {
namespace {

struct RunCase {
  std::string name;
  EngineSettings settings;
};

EngineSettings full_compact() {
  EngineSettings s = bare_compact();
  CompactSettings& c = compact_of(s);
  c.tabs = {true, true, true, true, true, true, true};
  c.booster_16 = c.booster_8 = c.booster_4 = true;
  c.all_booster = c.mtb_on = true;
  c.knee_lever = 0.4f;
  s.vibrato.on = true;
  return s;
}

EngineSettings vibrato_continental() {
  EngineSettings s;
  ContinentalSettings c;
  c.sliders = {5.0f, 8.0f, 3.0f, 6.0f, 4.0f, 7.0f};
  s.organ.model = c;
  s.vibrato.on = true;
  return s;
}

// One step of the score: keys to strike or release before a run of `length`
// samples.
struct Step {
  std::vector<unsigned> down;
  std::vector<unsigned> up;
  bool bass = false;
  std::size_t length;
};

TEST(VoiceRuns, AnswerAsSamples) {
  const std::vector<RunCase> cases = {
      {"continental", vibrato_continental()},
      {"compact", full_compact()},
  };
  // Lengths that leave partial groups of four and partial runs behind.
  const std::vector<Step> score = {
      {{12, 16, 19, 24}, {}, false, 5},  {{}, {}, false, 4000}, {{}, {}, false, 1},
      {{}, {}, false, 37},               {{}, {}, false, 64},   {{3}, {}, true, 3000},
      {{}, {}, false, 16},               {{}, {16}, false, 23}, {{}, {}, false, 5000},
      {{}, {12, 19, 24}, false, 6000},   {{}, {}, false, 61},   {{0, 60}, {}, false, 7000},
      {{}, {}, false, 129},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    OrganRig plain(c.settings);
    OrganRig runs(c.settings);
    std::size_t sample = 0;
    std::vector<float> out;
    for (const Step& step : score) {
      for (OrganRig* rig : {&plain, &runs}) {
        for (unsigned key : step.down) rig->press(key, 0.8f, step.bass && rig->compact());
        for (unsigned key : step.up) rig->release(key);
      }
      out.assign(step.length, 0.0f);
      runs.engine.prepare(runs.settings);
      runs.engine.render_prepared_voices(runs.settings, runs.expression, out.data(), out.size());
      for (std::size_t k = 0; k < step.length; ++k, ++sample) {
        const float expected = plain.engine.render_voice(plain.settings, plain.expression);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(expected))
            << "sample " << sample << ": " << out[k] << " against " << expected;
      }
    }
  }
}

}  // namespace
}  // namespace tolvanel::engine::test
