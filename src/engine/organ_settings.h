#pragma once
// The per-sample engine settings. They are rebuilt from the parameters for every
// sample; the constants below are fixed voicing values, not parameters. Values
// are kept as the host set them: each voicing clamps what it uses.

#include <array>
#include <cstdint>
#include <variant>

#include "fernhook/synthesis/tone_generator.h"

namespace tolvanel::params {
class TolvanelParams;
}

namespace tolvanel::engine {

using fernhook::synthesis::ToneSettings;

struct ContinentalSettings {
  // 16', 8', 4', IV, ~ (flute), M (reed); plain slider values 0..8.
  std::array<float, 6> sliders{0.0f, 8.0f, 0.0f, 0.0f, 0.0f, 8.0f};
  std::array<float, 4> footage_trims_db{0.0f, 0.0f, 0.0f, 0.0f};
  std::array<float, 4> mixture_levels{0.35f, 0.35f, 0.35f, 0.35f};
  float taper = 1.0f;
  float flute_corner_hz = 150.0f;
  float tilt = 0.66f;
  float flute_gain_db = 19.0f;
  float low_cut_hz = 105.0f;
  float key_count_amount = 0.4f;

  bool operator==(const ContinentalSettings&) const = default;  // a NaN never compares equal
};

struct Formant {
  float centre_hz;
  float q;
  float gain_db;

  bool operator==(const Formant&) const = default;
};

struct CompactSettings {
  float knee_lever = 0.0f;  // the mod wheel
  std::array<float, 6> voice_trims_db{3.95f, 4.04f, 1.16f, -4.94f, 0.0f, 0.0f};
  float round_scale = 0.52f;
  std::array<Formant, 3> formants{{{689.0f, 2.74f, 6.56f}, {420.0f, 3.22f, 13.5f},
                                   {450.0f, 4.47f, 8.83f}}};
  float sharp_shift = 1.0f;
  float booster_sharpness = 0.0f;
  float knee_weight = 1.0f;
  std::array<float, 3> bass_levels_db{5.0f, 8.2f, 13.3f};  // p, mf, f
  float bass_corner_hz = 600.0f;
  float output_trim_db = 0.0f;
  float round_gain_db = -1.96f;
  float key_count_amount = 0.4f;
  std::uint8_t bass_choice = 2;  // 0 p, 1 mf, 2 f
  // "Bass 16'", "Strings 16' Flute 8'", "Oboe 8'", "Trumpet 8'",
  // "Strings 8' Flute 4'", "Piccolo 4'", "Strings 4'"
  std::array<bool, 7> tabs{false, true, false, true, false, false, false};
  bool booster_16 = false;
  bool booster_8 = false;
  bool booster_4 = false;
  bool all_booster = false;
  bool mtb_on = false;

  bool operator==(const CompactSettings&) const = default;  // a NaN never compares equal
};

// Tagged by the "Model" choice: the Continental or the Compact record.
struct OrganSettings {
  std::variant<ContinentalSettings, CompactSettings> model;

  // The record of the model that "Model" selects (1 Compact, anything else the
  // Continental), from the parameters' current plain values; the knee lever is
  // the mod wheel. Reads lock-free and never fails.
  static OrganSettings from_params(const params::TolvanelParams& params, float knee_lever);

  bool is_compact() const { return std::holds_alternative<CompactSettings>(model); }
};

// The vibrato inputs of the selected model.
struct VibratoSettings {
  float rate_hz = 4.5f;
  float depth_cents = 6.8f;
  bool on = false;
};

// Everything the organ needs for one sample.
struct EngineSettings {
  ToneSettings tone;
  OrganSettings organ;
  VibratoSettings vibrato;

  static EngineSettings from_params(const params::TolvanelParams& params, float knee_lever);
};

ToneSettings tone_settings_from_params(const params::TolvanelParams& params);
VibratoSettings vibrato_settings_from_params(const params::TolvanelParams& params);

}  // namespace tolvanel::engine
