#pragma once
// The three patches the instrument's cost goals are set for, ready to play:
// the default patch idle and with ten keys held, and the worst case (Compact
// with every tab and Booster, all 61 keys, all eight effects, Reverb Hall at
// size 1), at 48 kHz in host blocks of 512 samples.

#include <cstdint>
#include <vector>

#include "framework/core/process_driver.h"
#include "src/plugin.h"

namespace bench {

enum class Patch { Default, DefaultTenKeys, WorstCase };

inline constexpr float kPatchRate = 48000.0f;
inline constexpr std::uint32_t kPatchBlock = 512;

class PlayingPatch {
 public:
  explicit PlayingPatch(Patch patch) {
    configure(patch);
    plugin_.initialize({0, 2}, framework::BufferConfig{kPatchRate, 1, kPatchBlock});
    for (const auto& entry : plugin_.parameter_block()->param_map()) {
      entry.param.param->update_smoother(kPatchRate, true);
    }
    plugin_.reset();
    // Keys down, then let the sound settle.
    float* channels[] = {left_.data(), right_.data()};
    driver_.begin(channels, 2, kPatchBlock, {});
    keys_ = patch == Patch::Default ? 0 : (patch == Patch::DefaultTenKeys ? 10 : 61);
    press(true);
    driver_.end();
    for (int i = 0; i < 200; ++i) block();
  }

  // One host block that starts by pressing (or releasing) the patch's keys.
  void keys_block(bool down) {
    float* channels[] = {left_.data(), right_.data()};
    driver_.begin(channels, 2, kPatchBlock, {});
    press(down);
    driver_.end();
  }

  // One host block of kPatchBlock samples.
  void block() {
    float* channels[] = {left_.data(), right_.data()};
    driver_.begin(channels, 2, kPatchBlock, {});
    driver_.end();
  }
  const float* left() const { return left_.data(); }

 private:
  void press(bool down) {
    for (int k = 0; k < keys_; ++k) {
      framework::NoteEvent e;
      e.type = down ? framework::NoteEvent::Type::NoteOn : framework::NoteEvent::Type::NoteOff;
      e.note = std::int16_t(36 + k);
      e.velocity = 0.8f;
      driver_.note(e);
    }
  }

  void configure(Patch patch) {
    auto& p = *plugin_.parameter_block();
    if (patch != Patch::WorstCase) return;
    p.model.set_plain_value(1);
    for (auto& tab : p.tabs) tab.set_plain_value(true);
    for (auto& booster : p.boosters) booster.set_plain_value(true);
    auto& fx = p.fx;
    for (std::uint8_t k = 0; k < 8; ++k) fx.on_switch(fernhook::effects::EffectKind(k)).set_plain_value(true);
    for (framework::FloatParam* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                                       &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
      mix->set_plain_value(0.5f);
    }
    fx.reverb.type.set_plain_value(1);  // Hall
    fx.reverb.size.set_plain_value(1.0f);
    fx.chorus.voices.set_plain_value(4);
    fx.delay.type.set_plain_value(3);  // BBD
    fx.eq.lgain.set_plain_value(3.0f);
    fx.eq.mgain.set_plain_value(-3.0f);
    fx.eq.hgain.set_plain_value(2.0f);
  }

  int keys_ = 0;
  tolvanel::TolvanelPlugin plugin_;
  framework::ProcessDriver driver_{plugin_};
  std::vector<float> left_ = std::vector<float>(kPatchBlock);
  std::vector<float> right_ = std::vector<float>(kPatchBlock);
};

}  // namespace bench
