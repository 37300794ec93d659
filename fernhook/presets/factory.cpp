/*
 * Supplies the factory presets from two sources keyed by the same preset number. A table of organ
 * rows gives each preset's id, name, model, level, voicing, vibrato and key click. A switch gives
 * the changes each preset makes to the default effects record. factory_preset_data decodes the
 * row's character strings and vibrato bits into PresetData and attaches the effects record, while
 * the id and name lookups read the same row. An out-of-range number falls back to preset 0 for
 * data but yields an empty view for id and name.
 */
#include "fernhook/presets/factory.h"

namespace fernhook::presets {
namespace {

using effects::DelayType;
using effects::DistShape;
using effects::FxSettings;
using effects::LfoShape;
using effects::ReverbType;

// The value is stored as the preset's organ_model byte, and it also picks which voicing decoding
// factory_preset_data applies.
enum class Model : std::uint8_t { Continental = 0, Compact = 1 };
// These are bit flags, left unscoped so rows can combine them: On | Fast is 3 and On | Fast |
// Heavy is 7. A Continental preset only ever uses the On bit.
enum Vibrato : std::uint8_t { Off = 0, On = 1, Fast = 2, Heavy = 4 };

// One preset's organ settings, read only by factory_preset_data, factory_preset_id and
// factory_preset_name.
struct OrganRow {
  const char* id;
  const char* name;
  Model model;
  float level_db;
  // Six digits 0..8 (16' first) for the Continental; for the Compact the seven
  // tabs, then the five boosters, one character each ('1' down).
  const char* voicing;
  // Five characters, read only for the Compact; Continental rows leave this empty because that
  // branch never touches it.
  const char* boosters;
  std::uint8_t bass;  // 0 p, 1 mf, 2 f
  // A set of Vibrato bits, not a single Vibrato value.
  std::uint8_t vibrato;
  float key_click;
};

// Row i is preset i, so the row order must match the case numbers in preset_fx. Moving a row would
// pair a preset with another preset's effects.
constexpr OrganRow kOrgan[kFactoryPresetCount] = {
    {"init", "Init", Model::Continental, 0.0f, "080008", "", 2, Off, 0.4f},
    {"cont_garage", "Garage", Model::Continental, -6.4f, "088408", "", 2, On, 0.6f},
    {"cont_flute", "Flute", Model::Continental, -5.5f, "084030", "", 2, Off, 0.3f},
    {"cont_reed", "Reed", Model::Continental, 0.0f, "080008", "", 2, On, 0.4f},
    {"cont_full", "Full Organ", Model::Continental, -8.8f, "555543", "", 2, Off, 0.4f},
    {"cont_mellow", "Mellow", Model::Continental, -7.8f, "880030", "", 2, On, 0.25f},
    {"cont_bright", "Bright Lead", Model::Continental, -8.3f, "088808", "", 2, Off, 0.7f},
    {"cont_sub", "Sub Bass", Model::Continental, -11.5f, "880038", "", 2, Off, 0.4f},
    {"cont_ballad", "Ballad", Model::Continental, -5.1f, "086030", "", 2, On, 0.2f},
    {"cont_vantry_riff", "Vantry Riff", Model::Continental, -6.5f, "088408", "", 2, Off, 0.6f},
    {"cont_vantry_lead", "Vantry Lead", Model::Continental, -5.2f, "080808", "", 2, On, 0.5f},
    {"cont_mover", "Sir Tamsel", Model::Continental, -5.4f, "088008", "", 2, On, 0.55f},
    {"cont_rising_sun", "Rising Sun", Model::Continental, -17.0f, "488488", "", 2, Off, 0.3f},
    {"cont_gadda", "Brass Lacewing", Model::Continental, -6.7f, "888308", "", 2, On, 0.5f},
    {"cont_believer", "Believer", Model::Continental, -5.3f, "088008", "", 2, Off, 0.5f},
    {"cont_oddlings", "Oddlings", Model::Continental, -7.7f, "088608", "", 2, On, 0.65f},
    {"compact_init", "Compact Init", Model::Compact, -11.2f, ".1.1...", ".....", 2, Off, 0.4f},
    {"compact_surf", "Surf", Model::Compact, -8.2f, ".1...1.", ".....", 2, On | Fast, 0.3f},
    {"compact_flute", "Compact Flute", Model::Compact, -7.9f, ".1..1..", ".....", 2, Off, 0.3f},
    {"compact_oboe", "Oboe", Model::Compact, -8.3f, "..1....", ".....", 2, On, 0.5f},
    {"compact_trumpet", "Trumpet", Model::Compact, -9.2f, "...1...", ".....", 2, Off, 0.5f},
    {"compact_strings", "Strings", Model::Compact, -9.4f, "....1.1", ".....", 2, On, 0.2f},
    {"compact_booster", "Booster", Model::Compact, -8.3f, ".......", ".11.1", 2, Off, 0.6f},
    {"compact_full", "Compact Full", Model::Compact, -10.9f, "1.1.1.1", ".....", 2, Off, 0.4f},
    {"compact_wooly", "Wooly", Model::Compact, -6.6f, "..1.1..", ".....", 1, Off, 0.65f},
    {"compact_incense", "Incense", Model::Compact, -11.2f, ".1.1...", ".....", 2, On | Fast, 0.55f},
    {"compact_church1", "Church Organ 1", Model::Compact, -7.6f, "1...1..", ".....", 2, Off, 0.3f},
    {"compact_church2", "Church Organ 2", Model::Compact, -7.6f, "1....1.", ".....", 2, Off, 0.3f},
    {"compact_church3", "Church Organ 3", Model::Compact, -8.5f, "1...11.", ".....", 2, Off, 0.3f},
    {"compact_church4", "Church Organ 4", Model::Compact, -7.6f, ".....1.", ".....", 2, Off, 0.3f},
    {"compact_strings_ens", "Strings Ensemble", Model::Compact, -11.6f, ".1..1.1", ".....", 2, On, 0.2f},
    {"compact_new_wave", "New Wave Organ", Model::Compact, -10.3f, ".......", "111.1", 2, Off, 0.5f},
    {"compact_jazz", "Jazz Organ", Model::Compact, -8.3f, ".......", "1.1.1", 2, Off, 0.5f},
    {"compact_carillon", "Carillon", Model::Compact, -6.7f, ".......", "..1.1", 2, Off, 0.4f},
    {"compact_concert", "Concert Organ", Model::Compact, -7.9f, ".......", "111.1", 2, On | Fast | Heavy, 0.3f},
    {"compact_planet_zorva", "Planet Zorva", Model::Compact, -8.7f, "..1..1.", ".....", 2, On | Fast, 0.5f},
    {"compact_double_shot", "Double Shot", Model::Compact, -12.7f, "...11..", ".....", 2, Off, 0.55f},
    {"cont_f71_1", "71 Preset 1", Model::Continental, -9.5f, "808044", "", 2, Off, 0.5f},
    {"cont_f71_2", "71 Preset 2", Model::Continental, -8.3f, "800844", "", 2, Off, 0.5f},
    {"cont_f71_3", "71 Preset 3", Model::Continental, -10.6f, "088044", "", 2, Off, 0.5f},
    {"cont_f71_4", "71 Preset 4", Model::Continental, -10.1f, "843144", "", 2, Off, 0.5f},
    {"cont_f71_5", "71 Preset 5", Model::Continental, -5.2f, "134844", "", 2, Off, 0.5f},
    {"cont_stage_twin", "Stage Twin", Model::Continental, -4.1f, "048208", "", 2, On, 0.5f},
    {"cont_mod_wash", "Wash", Model::Continental, 2.5f, "088408", "", 2, On, 0.2f},
    {"cont_mod_tape", "Tape Reed", Model::Continental, 2.2f, "084008", "", 2, Off, 0.3f},
    {"cont_mod_indie", "Indie Pump", Model::Continental, -2.9f, "088008", "", 2, Off, 0.6f},
    {"cont_mod_phase", "Phase Pad", Model::Continental, -8.2f, "880348", "", 2, On, 0.2f},
    {"compact_mod_dream", "Dream Strings", Model::Compact, -8.3f, ".1..1.1", ".....", 2, On | Heavy, 0.15f},
    {"compact_mod_pop", "Synthpop Oboe", Model::Compact, -5.6f, "..1....", ".....", 2, Off, 0.4f},
    {"compact_mod_fuzz", "Fuzz Stab", Model::Compact, -10.2f, "...1...", ".....", 2, Off, 0.6f},
    {"compact_mod_echo", "Echo Flute", Model::Compact, -5.1f, ".1..1..", ".....", 2, On, 0.25f},
};

// Each preset's effects start from the Init record and change a few fields.
FxSettings preset_fx(FactoryPreset preset) {
  // Default-constructed, this is the Init record. Presets without a case, such as 0, 1, 3 and 16,
  // keep it unchanged.
  FxSettings fx;
  switch (preset) {
    // Most presets only add reverb. Preset 2, for example, sets Reverb Mix to 0.15 and leaves
    // every other field at its Init value.
    case 2: fx.reverb_mix = 0.15f; break;
    case 4: fx.reverb_mix = 0.15f; break;
    case 5: fx.reverb_mix = 0.2f; break;
    case 7: fx.reverb_mix = 0.05f; break;
    case 8: fx.reverb_mix = 0.3f; break;
    case 9:
      fx.dist_drive = 2.5f;
      fx.dist_tone = 0.55f;
      fx.dist_mix = 0.25f;
      fx.reverb_mix = 0.08f;
      break;
    case 10: fx.reverb_mix = 0.12f; break;
    case 11: fx.reverb_mix = 0.06f; break;
    case 12: fx.reverb_mix = 0.2f; break;
    case 13:
      fx.dist_drive = 6.0f;
      fx.dist_mix = 0.5f;
      break;
    case 14: fx.reverb_mix = 0.08f; break;
    case 15: fx.reverb_mix = 0.05f; break;
    case 17: fx.reverb_mix = 0.15f; break;
    case 18: fx.reverb_mix = 0.2f; break;
    case 21: fx.reverb_mix = 0.25f; break;
    case 23: fx.reverb_mix = 0.15f; break;
    case 24: fx.reverb_mix = 0.05f; break;
    // Presets 26 to 29 fall through to the same Reverb Mix of 0.3.
    case 26:
    case 27:
    case 28:
    case 29: fx.reverb_mix = 0.3f; break;
    case 30: fx.reverb_mix = 0.25f; break;
    case 31:
      fx.dist_drive = 4.0f;
      fx.dist_mix = 0.4f;
      break;
    case 33: fx.reverb_mix = 0.5f; break;
    case 34: fx.reverb_mix = 0.3f; break;
    case 36: fx.reverb_mix = 0.08f; break;
    // From preset 43 on, several effects change at once. Choice fields such as the delay and
    // reverb types are stored as the enum's byte value, the form the settings record keeps.
    case 43:
      fx.chorus_depth = 6.0f;
      fx.chorus_mix = 0.5f;
      fx.chorus_voices = 3;
      fx.delay_time = 0.45f;
      fx.delay_fb = 0.55f;
      fx.delay_mix = 0.3f;
      fx.delay_type = std::uint8_t(DelayType::PingPong);
      fx.reverb_size = 0.9f;
      fx.reverb_mix = 0.5f;
      fx.reverb_type = std::uint8_t(ReverbType::Hall);
      break;
    case 44:
      fx.chorus_mix = 0.25f;
      fx.chorus_tone = 5000.0f;
      fx.chorus_drift = 0.4f;
      fx.delay_time = 0.28f;
      fx.delay_fb = 0.45f;
      fx.delay_mix = 0.35f;
      fx.delay_hcut = 4000.0f;
      fx.delay_type = std::uint8_t(DelayType::Tape);
      fx.reverb_mix = 0.2f;
      fx.reverb_type = std::uint8_t(ReverbType::Plate);
      break;
    case 45:
      fx.dist_drive = 3.0f;
      fx.dist_tone = 0.6f;
      fx.dist_mix = 0.35f;
      fx.dist_shape = std::uint8_t(DistShape::Hard);
      fx.delay_time = 0.375f;
      fx.delay_mix = 0.2f;
      fx.delay_type = std::uint8_t(DelayType::PingPong);
      fx.reverb_mix = 0.2f;
      fx.reverb_type = std::uint8_t(ReverbType::Plate);
      break;
    case 46:
      fx.chorus_mix = 0.3f;
      fx.flanger_rate = 0.12f;
      fx.flanger_depth = 3.0f;
      fx.flanger_fb = 0.6f;
      fx.flanger_mix = 0.5f;
      fx.reverb_size = 0.8f;
      fx.reverb_mix = 0.35f;
      fx.reverb_type = std::uint8_t(ReverbType::Hall);
      break;
    case 47:
      fx.chorus_depth = 5.0f;
      fx.chorus_mix = 0.5f;
      fx.chorus_voices = 3;
      fx.reverb_size = 0.9f;
      fx.reverb_mix = 0.5f;
      fx.reverb_type = std::uint8_t(ReverbType::Hall);
      break;
    case 48:
      fx.chorus_mix = 0.4f;
      fx.chorus_shape = std::uint8_t(LfoShape::Triangle);
      fx.delay_time = 0.25f;
      fx.delay_fb = 0.4f;
      fx.delay_mix = 0.25f;
      fx.delay_type = std::uint8_t(DelayType::PingPong);
      fx.reverb_mix = 0.2f;
      fx.reverb_type = std::uint8_t(ReverbType::Plate);
      break;
    case 49:
      fx.dist_drive = 8.0f;
      fx.dist_tone = 0.55f;
      fx.dist_mix = 0.7f;
      fx.dist_keep = 0.3f;
      fx.dist_shape = std::uint8_t(DistShape::Fold);
      break;
    case 50:
      fx.delay_time = 0.5f;
      fx.delay_fb = 0.6f;
      fx.delay_mix = 0.4f;
      fx.delay_hcut = 3500.0f;
      fx.delay_type = std::uint8_t(DelayType::Bbd);
      fx.reverb_mix = 0.25f;
      fx.reverb_type = std::uint8_t(ReverbType::Hall);
      break;
    default:
      break;
  }
  return fx;
}

}  // namespace

PresetData factory_preset_data(FactoryPreset preset) {
  // An out-of-range number becomes preset 0, so both the row lookup and preset_fx below read Init
  // instead of reading past the table.
  if (preset >= kFactoryPresetCount) preset = 0;
  const OrganRow& row = kOrgan[preset];
  // The fields of the model a preset does not use keep the Init values.
  PresetData data;
  // These starting values equal what the Init row "080008" and the Compact Init row ".1.1..."
  // decode to. Whichever model the preset does not use is left showing those settings.
  data.footage = {0, 8, 0, 0, 0, 8};
  data.tabs = {false, true, false, true, false, false, false};
  data.fx = preset_fx(preset);
  data.key_click = row.key_click;
  data.level_db = row.level_db;
  data.organ_model = std::uint8_t(row.model);
  // This is set from the On bit for both models; Fast and Heavy are decoded only in the Compact
  // branch.
  data.vibrato = (row.vibrato & On) != 0;
  if (row.model == Model::Continental) {
    // Each digit character minus '0' gives a level of 0..8, so "088408" yields footage 0, 8, 8, 4,
    // 0, 8. Exactly six characters are read, so every Continental voicing must have at least six.
    for (std::size_t i = 0; i < data.footage.size(); ++i) data.footage[i] = float(row.voicing[i] - '0');
  } else {
    // Only '1' switches a tab or booster on; '.' or any other character leaves it off. For
    // example, ".1...1." turns on tabs 1 and 5 (0-based). Seven voicing and five booster
    // characters are read.
    for (std::size_t i = 0; i < data.tabs.size(); ++i) data.tabs[i] = row.voicing[i] == '1';
    for (std::size_t i = 0; i < data.boosters.size(); ++i) data.boosters[i] = row.boosters[i] == '1';
    // Bass is copied only for the Compact, so the 2 that Continental rows carry is never read.
    data.bass = row.bass;
    // Taking the Compact row value 7 (On | Fast | Heavy) as an example, vibrato, vibrato_fast and
    // vibrato_heavy all come out true.
    data.vibrato_fast = (row.vibrato & Fast) != 0;
    data.vibrato_heavy = (row.vibrato & Heavy) != 0;
  }
  return data;
}

std::string_view factory_preset_id(FactoryPreset preset) {
  // Unlike factory_preset_data, an out-of-range number here yields an empty view instead of
  // falling back to preset 0.
  return preset < kFactoryPresetCount ? kOrgan[preset].id : "";
}

std::string_view factory_preset_name(FactoryPreset preset) {
  // Uses the same bounds rule as factory_preset_id: an empty view past the table.
  return preset < kFactoryPresetCount ? kOrgan[preset].name : "";
}

}  // namespace fernhook::presets
