#pragma once
// The two modulation slots: each routes a controller source (optionally scaled
// by a second "via" source) to one effect parameter.

#include <array>
#include <cstdint>
#include <string_view>

#include "fernhook/params/fx_targets.h"
#include "framework/params/float_param.h"
#include "framework/params/int_param.h"

namespace fernhook::params {

// The sources a slot can take, in the order of the source values.
enum class ModSource : std::uint8_t {
  Env1 = 0, Env2 = 1, Lfo1 = 2, Lfo2 = 3, Velocity = 4, KeyTrack = 5, ModWheel = 6,
  PitchBend = 7, Aftertouch = 8, Random = 9, Breath = 10, Pedal = 11, PedalLatch = 12,
};
inline constexpr std::size_t kModSourceCount = 13;

// Bipolar sources run -1..1, the others 0..1.
constexpr bool is_bipolar(ModSource s) {
  return s == ModSource::Lfo1 || s == ModSource::Lfo2 || s == ModSource::KeyTrack || s == ModSource::PitchBend ||
         s == ModSource::Random;
}

// The optional second source: 0 none, 1..13 the sources 0..12.
using ModVia = std::uint8_t;
inline constexpr ModVia kNoVia = 0;

// The current values of the 13 sources, in source order.
struct ModSourceValues {
  std::array<float, kModSourceCount> values{};
  float operator[](ModSource s) const { return values[std::size_t(s)]; }
  float& operator[](ModSource s) { return values[std::size_t(s)]; }
  ModSourceValues clone() const { return *this; }
};

struct ModSlotParams {
  framework::EnumParam src;
  framework::EnumParam dst;
  framework::FloatParam amt;
  framework::EnumParam via;
  framework::BoolParam flip;
  framework::BoolParam byp;

  ModSlotParams(std::size_t number, ModSource default_src, ModDestination default_dst, float default_amt);
  framework::ParamMap param_map();
};

class ModMatrixParams {
 public:
  ModMatrixParams();
  ModMatrixParams(const ModMatrixParams&) = delete;
  ModMatrixParams& operator=(const ModMatrixParams&) = delete;

  std::array<ModSlotParams, 2> slots;

  framework::ParamMap param_map();
  void deserialize_fields(const framework::FieldMap& fields) const;
};

// The choice ids of the destinations ("none", "fx_rotary_speed", ...).
std::string_view mod_destination_id(ModDestination code);

}  // namespace fernhook::params
