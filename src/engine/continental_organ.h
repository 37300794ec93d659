#pragma once
// The Continental model: one 61-key manual with four contacts per key (16', 8',
// 4' and the four-rank IV mixture) on seven busbars, voiced by six sliders. The
// footage sliders mix the busbars; the ~ slider sends the mix through a two-stage
// RC low-pass (the flute path), the M slider sends it straight on with its treble
// above 2 kHz raised by the tilt (the reed path). Key-count sag and a low cut
// follow.

#include <array>
#include <cstdint>

#include "fernhook/effects/svf_filter.h"
#include "fernhook/synthesis/tone_generator.h"
#include "src/engine/click_params.h"
#include "src/engine/derived_cache.h"
#include "src/engine/key_count_sag.h"
#include "src/engine/manual.h"
#include "src/engine/one_pole.h"
#include "src/engine/organ_settings.h"
#include "src/engine/rc_network.h"

namespace tolvanel::engine {

class ContinentalOrgan {
 public:
  static constexpr unsigned kKeys = 61;
  static constexpr unsigned kContactsPerKey = 4;
  static constexpr unsigned kBuses = 7;

  explicit ContinentalOrgan(float sample_rate);

  Manual& manual() { return manual_; }
  const Manual& manual() const { return manual_; }

  void strike_contact(unsigned key, unsigned j, bool down, const ClickParams& click,
                      float velocity) {
    manual_.strike(key, j, down, click, velocity);
  }
  void all_keys_off(const ClickParams& click) { manual_.all_keys_off(click); }

  // Contacts, busbars and voicing for one sample; the mono voice before the swell.
  float render(const ContinentalSettings& settings, fernhook::synthesis::ToneGenerator& tones);

  // The voicing alone, from this sample's bus values and keys-down count.
  float voice(const ContinentalSettings& settings, const std::array<float, kBuses>& buses,
              std::uint32_t keys_down);

  // Model switch: contacts open, keys up, weights 0, filters cleared, sag level
  // back to 1. The smoothed gains keep their values.
  void silence();
  // Reset: the same, but the sag level glides back on its own.
  void reset();

  float sample_rate() const { return fs_; }
  float contact_time_step() const { return dt_; }
  float smoothing_coef() const { return c10_; }
  float key_count_gain() const { return key_count_level_; }
  const RcNetwork<2>& flute_network() const { return flute_; }

 private:
  void clear_filters();
  void set_flute_corner(float corner_hz);

  Manual manual_;
  RcNetwork<2> flute_;
  float cached_flute_corner_ = 150.0f;
  float fs_;
  float dt_;
  float c10_;
  float reed_coef_;
  std::array<float, kBuses> bus_gains_{};
  float tilt_ = 0.0f;
  float flute_level_ = 0.0f;
  float reed_level_ = 0.0f;
  float flute_gain_ = 0.0f;
  float key_count_level_ = 1.0f;
  OnePole reed_lowpass_;
  fernhook::effects::SvfFilter low_cut_;

  std::array<CachedValue2, 6> slider_gain_cache_;
  std::array<CachedDbGain, 4> trim_cache_;
  CachedDbGain flute_gain_cache_;
  CachedKeyCountLevel key_count_cache_;
};

}  // namespace tolvanel::engine
