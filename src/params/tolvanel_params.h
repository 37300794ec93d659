#pragma once
// The instrument's parameter block: every host parameter (organ, preset choice,
// modulation slots, pedal mode, output gain), the nested effect parameters, and
// the persisted editor zoom.

#include <array>
#include <atomic>
#include <memory>

#include "fernhook/params/fx.h"
#include "fernhook/params/matrix.h"
#include "framework/params/float_param.h"
#include "framework/params/int_param.h"

namespace tolvanel::params {

using framework::BoolParam;
using framework::EnumParam;
using framework::FloatParam;
using framework::IntParam;

enum class OrganModel : std::uint8_t { Continental = 0, Compact = 1 };
enum class BassLevel : std::uint8_t { P = 0, Mf = 1, F = 2 };

// A 32-bit float cell readable and writable from any thread.
struct SharedF32 {
  std::atomic<float> value;
  explicit SharedF32(float v) : value(v) {}
  float load() const { return value.load(std::memory_order_relaxed); }
  void store(float v) { value.store(v, std::memory_order_relaxed); }
};

class TolvanelParams final : public framework::Params {
 public:
  TolvanelParams();

  EnumParam preset;
  EnumParam model;
  std::array<FloatParam, 6> sliders;  // 16', 8', 4', IV, ~, M
  std::array<BoolParam, 7> tabs;      // Compact voice tabs
  std::array<BoolParam, 5> boosters;  // 16', 8', 4', All Booster, MTB On
  EnumParam bass_level;
  BoolParam vib_fast;
  BoolParam vib_heavy;
  BoolParam vib_on;
  FloatParam vib_rate;
  FloatParam vib_depth;
  FloatParam flute_hz;
  FloatParam reed_tilt;
  FloatParam oct_tone;
  FloatParam pulse;
  FloatParam low_cut;
  FloatParam c_round;
  FloatParam c_sharp_shift;
  FloatParam c_pulse;
  FloatParam c_mtb_sharp;
  IntParam octave;
  FloatParam tuning;
  FloatParam click;
  FloatParam gain;
  fernhook::params::FxParams fx;
  fernhook::params::ModMatrixParams mod_matrix;
  BoolParam pedal_hold;

  // The editor zoom, persisted as the "ui-zoom" field.
  std::shared_ptr<SharedF32> zoom;

  bool is_compact() const { return model.value() == std::int32_t(OrganModel::Compact); }

  framework::ParamMap param_map() override;
  framework::FieldMap serialize_fields() const override;
  void deserialize_fields(const framework::FieldMap& fields) override;
};

// The labels of the Continental sliders, voice tabs and booster tabs.
extern const std::array<const char*, 6> kSliderLabels;
extern const std::array<const char*, 7> kTabLabels;
extern const std::array<const char*, 5> kBoosterLabels;

}  // namespace tolvanel::params
