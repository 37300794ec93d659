/*
 * Builds the organ's host parameters, their text formats and their saved extra fields. The
 * constructor takes the voicing defaults from factory preset 0 and fixed defaults for the rest.
 * param_map lists every parameter under an id, numbering array members from 1 and prefixing the
 * effects and mod matrix. serialize_fields and deserialize_fields handle only the editor zoom
 * themselves and split the other keys by prefix for the effects and mod matrix.
 */
#include "src/params/tolvanel_params.h"

#include <charconv>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "fernhook/presets/factory.h"
#include "framework/core/log.h"
#include "framework/params/formatters.h"
#include "framework/state/float_text.h"

namespace tolvanel::params {

// Index i of each label array names member i of the matching parameter array, giving names such as
// Slider 16'.
const std::array<const char*, 6> kSliderLabels = {"16'", "8'", "4'", "IV", "~", "M"};
const std::array<const char*, 7> kTabLabels = {"Bass 16'", "Strings 16' Flute 8'", "Oboe 8'", "Trumpet 8'",
                                               "Strings 8' Flute 4'", "Piccolo 4'", "Strings 4'"};
const std::array<const char*, 5> kBoosterLabels = {"16'", "8'", "4'", "All Booster", "MTB On"};

namespace {

using framework::FloatOptions;
using framework::FloatRange;
using framework::Smoothing;
using fernhook::presets::PresetData;

constexpr const char* kLogTarget = "tolvanel::params";

template <std::size_t... I, typename F>
auto make_array(std::index_sequence<I...>, F&& make) -> std::array<decltype(make(std::size_t{})), sizeof...(I)> {
  return {make(I)...};
}

std::vector<framework::ChoiceVariant> preset_variants() {
  std::vector<framework::ChoiceVariant> variants;
  // Choice index p is factory preset p, and each variant pairs the preset's id with its display
  // name.
  for (fernhook::presets::FactoryPreset p = 0; p < fernhook::presets::kFactoryPresetCount; ++p) {
    variants.push_back({std::string(fernhook::presets::factory_preset_id(p)),
                        std::string(fernhook::presets::factory_preset_name(p))});
  }
  return variants;
}

FloatParam plain_float(std::string name, float value, FloatRange range, int decimals, std::string unit = {}) {
  return FloatParam(std::move(name), value, range,
                    FloatOptions{.unit = std::move(unit), .value_to_string = framework::v2s_rounded(decimals)});
}

// "Off" below 0.05, else the factor with one decimal and an "x". Text input
// takes both back ("Off" as 0).
framework::ValueToString edge_text() {
  // Example: 0.04 shows as Off and 2.7 shows as 2.7x.
  return [](float v) { return v < 0.05f ? std::string("Off") : framework::format_decimals(v, 1) + "x"; };
}

// "Off" below 20 Hz (never with a unit), else whole hertz. Text input takes
// both back ("Off" as 0).
framework::ValueToStringWithUnit low_cut_text() {
  return [](float v, std::string_view unit) {
    // Example: 19 shows as Off with no unit, and 105 shows as 105 followed by the unit.
    return v < 20.0f ? std::string("Off") : framework::format_decimals(v, 0) + std::string(unit);
  };
}

// The Gain range: -60..+12 dB as linear gains, skewed so that -24 dB sits in the middle.
FloatParam gain_param(std::string name, float default_db, float max_db) {
  const float min = framework::db_to_gain(-60.0f);
  const float max = framework::db_to_gain(max_db);
  // The midpoint of the dB span, here (12 + -60) / 2 = -24 dB, is converted to a gain, and the
  // skew factor puts that gain at the middle of the range.
  const float middle = framework::db_to_gain((max_db + -60.0f) / 2.0f);
  const float factor = FloatRange::skew_factor_for_center(min, max, middle);
  return FloatParam(std::move(name), framework::db_to_gain(default_db), FloatRange::skewed(min, max, factor),
                    FloatOptions{.unit = " dB",
                                 .smoothing = Smoothing::logarithmic(50.0f),
                                 .value_to_string = framework::v2s_gain_to_db(2),
                                 .string_to_value = framework::s2v_gain_from_db()});
}

const PresetData& init_preset() {
  // Built once on first use; every default read in the constructor reuses it.
  static const PresetData data = fernhook::presets::factory_preset_data(0);
  return data;
}

// Logged at trace level only, and the caller carries on, so an unknown key never stops a state
// from loading.
void log_unknown_field(std::string_view key) {
  framework::log(framework::LogLevel::Trace, kLogTarget,
                 "Unknown serialized field name: {} (this may not be accurate when using nested param structs)", key);
}

// A JSON number with optional white space around it.
std::optional<float> parse_json_number(std::string_view text) {
  text = framework::trim(text);
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > start;
  };
  // Follows JSON's number grammar: an optional minus, then either a lone 0 or digits, then an
  // optional fraction and an optional exponent, each needing at least one digit. So 01, +1, .5 and
  // 1. are all refused.
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return std::nullopt;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return std::nullopt;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return std::nullopt;
  }
  // Trailing text such as 1.5x fails here.
  if (i != text.size()) return std::nullopt;
  // Straight to the nearest float (through a double the text would round twice).
  float value = 0.0f;
  // An exponent beyond float's range, such as 1e999, comes back as an error and yields nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A zoom the editor can use: the finite values of the zoom menu's span.
bool usable_zoom(float zoom) { return std::isfinite(zoom) && zoom >= 0.25f && zoom <= 4.0f; }

}  // namespace

// Model, sliders, tabs, boosters, bass level, the vibrato switches, key click and fx take their
// defaults from preset 0. Preset, model and octave are marked not automatable.
TolvanelParams::TolvanelParams()
    : preset("Preset", 0, preset_variants(), framework::kParamNonAutomatable),
      model("Model", init_preset().organ_model,
            {{"continental", "Continental"}, {"compact", "Compact"}}, framework::kParamNonAutomatable),
      sliders(make_array(std::make_index_sequence<6>{},
                         [](std::size_t i) {
                           // Slider i defaults to footage[i] of preset 0, on 0..8, shown with one
                           // decimal.
                           return plain_float(fmt::format("Slider {}", kSliderLabels[i]), init_preset().footage[i],
                                              FloatRange::linear(0.0f, 8.0f), 1);
                         })),
      tabs(make_array(std::make_index_sequence<7>{},
                      [](std::size_t i) { return BoolParam(fmt::format("Tab {}", kTabLabels[i]), init_preset().tabs[i]); })),
      boosters(make_array(std::make_index_sequence<5>{},
                          [](std::size_t i) {
                            return BoolParam(fmt::format("Booster {}", kBoosterLabels[i]), init_preset().boosters[i]);
                          })),
      bass_level("Bass Level", init_preset().bass, {{"p", "P"}, {"mf", "Mf"}, {"f", "F"}}),
      vib_fast("Vibrato Fast", init_preset().vibrato_fast),
      vib_heavy("Vibrato Heavy", init_preset().vibrato_heavy),
      vib_on("Vibrato", init_preset().vibrato),
      vib_rate(plain_float("Vibrato Rate", 4.5f, FloatRange::linear(0.5f, 12.0f), 1, " Hz")),
      vib_depth(plain_float("Vibrato Depth", 6.8f, FloatRange::linear(0.0f, 100.0f), 1, " ct")),
      flute_hz(plain_float("Flute Corner", 150.0f, FloatRange::skewed(40.0f, 8000.0f, 0.5f), 0, " Hz")),
      reed_tilt(plain_float("Reed Tilt", 0.66f, FloatRange::linear(0.0f, 1.0f), 2)),
      oct_tone("Edge", 2.7f, FloatRange::skewed(0.0f, 64.0f, 0.25f),
               FloatOptions{.value_to_string = edge_text(),
                            .string_to_value = framework::s2v_off_or(0.0f, framework::s2v_number_with_suffix("x"))}),
      pulse(plain_float("Pulse Width", 0.49f, FloatRange::linear(0.05f, 0.95f), 2)),
      low_cut("Low Cut", 105.0f, FloatRange::skewed(0.0f, 400.0f, 0.5f),
              FloatOptions{.unit = " Hz",
                           .value_to_string_with_unit = low_cut_text(),
                           .string_to_value = framework::s2v_off_or(0.0f, framework::s2v_number_with_suffix("Hz"))}),
      c_round(plain_float("Round Filter Scale", 0.52f, FloatRange::skewed(0.25f, 4.0f, 0.5f), 2, " x")),
      c_sharp_shift(plain_float("Sharp Voices", 1.0f, FloatRange::skewed(0.5f, 2.0f, 1.0f), 2, " x")),
      c_pulse(plain_float("Compact Pulse Width", 0.7f, FloatRange::linear(0.05f, 0.95f), 2)),
      c_mtb_sharp(plain_float("Booster Sharpness", 0.0f, FloatRange::linear(0.0f, 1.0f), 2)),
      octave("Octave", 0, framework::IntRange{-2, 2}, {.flags = framework::kParamNonAutomatable}),
      tuning(plain_float("Tuning", 440.0f, FloatRange::linear(415.0f, 466.0f), 1, " Hz")),
      click("Key Click", init_preset().key_click, FloatRange::linear(0.0f, 1.0f),
            FloatOptions{.smoothing = Smoothing::linear(20.0f), .value_to_string = framework::v2s_rounded(2)}),
      gain(gain_param("Gain", 0.0f, 12.0f)),
      fx(init_preset().fx, fernhook::effects::kDefaultFxOrder),
      pedal_hold("Pedal Holds Notes", false),
      zoom(std::make_shared<SharedF32>(1.0f)) {}

framework::ParamMap TolvanelParams::param_map() {
  using framework::map_entry;
  // Preset and model come first, then each array member with its 1-based index, then the single
  // parameters, the prefixed effects and mod matrix, and pedal_hold last.
  framework::ParamMap map{map_entry("preset", preset), map_entry("model", model)};
  const auto append = [&map](framework::ParamMap part) {
    // Moves each part's entries onto the end of map, in their order.
    map.insert(map.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  };
  const auto array_member = [&](std::string_view id, auto& param, std::size_t i, std::string_view group) {
    framework::ParamMap member{map_entry(std::string(id), param)};
    // i + 1 numbers the members from 1, so the third slider is member 3 of the Continental sliders
    // group.
    framework::array_member_param_map(member, i + 1, group);
    append(std::move(member));
  };
  for (std::size_t i = 0; i < sliders.size(); ++i) array_member("slider", sliders[i], i, "Continental sliders");
  for (std::size_t i = 0; i < tabs.size(); ++i) array_member("tab", tabs[i], i, "Compact voice tabs");
  for (std::size_t i = 0; i < boosters.size(); ++i) array_member("mtb", boosters[i], i, "Compact booster tabs");
  append({map_entry("bass_level", bass_level), map_entry("vib_fast", vib_fast), map_entry("vib_heavy", vib_heavy),
          map_entry("vib_on", vib_on), map_entry("vib_rate", vib_rate), map_entry("vib_depth", vib_depth),
          map_entry("flute_hz", flute_hz), map_entry("reed_tilt", reed_tilt), map_entry("oct_tone", oct_tone),
          map_entry("pulse", pulse), map_entry("low_cut", low_cut), map_entry("c_round", c_round),
          map_entry("c_sharp_shift", c_sharp_shift), map_entry("c_pulse", c_pulse),
          map_entry("c_mtb_sharp", c_mtb_sharp), map_entry("octave", octave), map_entry("tuning", tuning),
          map_entry("click", click), map_entry("gain", gain)});
  // prefix_param_map tags the effects entries with fx and the Effects group, and the mod matrix
  // entries with mod.
  framework::ParamMap effects = fx.param_map();
  framework::prefix_param_map(effects, "fx", "Effects");
  append(std::move(effects));
  framework::ParamMap matrix = mod_matrix.param_map();
  framework::prefix_param_map(matrix, "mod", "Mod matrix");
  append(std::move(matrix));
  append({map_entry("pedal_hold", pedal_hold)});
  return map;
}

framework::FieldMap TolvanelParams::serialize_fields() const {
  // The zoom is the only extra field, written as text from the shared cell's current value.
  return {{"ui-zoom", framework::format_f32(zoom->load())}};
}

void TolvanelParams::deserialize_fields(const framework::FieldMap& fields) {
  // Every key other than ui-zoom is logged here, including the fx_ and mod_ keys that are also
  // handed on below.
  for (const auto& [key, text] : fields) {
    if (key == "ui-zoom") {
      // Only a zoom the editor can show is taken; anything else keeps the cell.
      if (const std::optional<float> value = parse_json_number(text); value && usable_zoom(*value)) {
        zoom->store(*value);
      }
    } else {
      log_unknown_field(key);
    }
  }
  // The nested arrays hold no fields: each member reports the keys it is handed.
  const auto hand_to_members = [&fields](std::size_t count) {
    // Every key ending in _n is logged without that suffix. Since each of the three arrays has
    // members 1 to 5, a key such as tab_3 is logged as tab once per call.
    for (std::size_t n = 1; n <= count; ++n) {
      const std::string suffix = fmt::format("_{}", n);
      for (const auto& [key, text] : fields) {
        if (key.ends_with(suffix)) log_unknown_field(std::string_view(key).substr(0, key.size() - suffix.size()));
      }
    }
  };
  hand_to_members(sliders.size());
  hand_to_members(tabs.size());
  hand_to_members(boosters.size());

  framework::FieldMap fx_fields;
  framework::FieldMap mod_fields;
  for (const auto& [key, text] : fields) {
    // Keys are split by prefix and stripped of it, so a key fx_name reaches the effects as name; a
    // key with neither prefix reaches neither.
    if (key.starts_with("fx_")) fx_fields.emplace(key.substr(3), text);
    if (key.starts_with("mod_")) mod_fields.emplace(key.substr(4), text);
  }
  fx.deserialize_fields(fx_fields);
  mod_matrix.deserialize_fields(mod_fields);
}

}  // namespace tolvanel::params
