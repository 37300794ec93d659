/*
 * Builds the effect rack's parameters from FxSettings defaults and answers the editor's questions
 * about them. Each effect group makes its parameters through a few local factories (mix, dB, Hz,
 * cut, plain float) and lists them under short keys in param_map. FxParams prefixes and joins
 * those lists, then adds its eight order slots and eight pads. At construction it records which
 * float parameter fills each modulation target, so knob_target and apply_modulation can map
 * between the two. Other methods give knob lists, pad axes, the order and on flags, batches of
 * ParamAssignment for reordering or resetting, and the text conversions for cut and pre-delay
 * values.
 */
#include "fernhook/params/fx.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "framework/core/log.h"
#include "framework/params/formatters.h"
#include "framework/params/range.h"

namespace fernhook::params {
namespace {

using effects::EffectKind;
using effects::FxSettings;
using framework::FloatOptions;
using framework::FloatRange;
using framework::ParamMap;
using framework::Smoothing;
using framework::map_entry;

// Every unknown-field message is logged under this target at Trace level.
constexpr const char* kLogTarget = "fernhook::params::fx";
// Skew factor for rate and Q ranges, milder than the 0.25 the frequency factories use.
constexpr float kSkewFifth = 0.35355339f;  // 2^-1.5

// Each ids array runs parallel to its names array: entry i of one pairs with entry i of the other,
// and choice() checks indices against the ids' length.
constexpr const char* kFilterModeIds[] = {"lp", "hp", "bp", "notch"};
constexpr const char* kFilterModeNames[] = {"Lowpass", "Highpass", "Bandpass", "Notch"};
constexpr const char* kDistShapeIds[] = {"soft", "hard", "fold"};
constexpr const char* kDistShapeNames[] = {"Soft", "Hard", "Fold"};
constexpr const char* kLfoShapeIds[] = {"sine", "tri"};
constexpr const char* kLfoShapeNames[] = {"Sine", "Triangle"};
constexpr const char* kDelayTypeIds[] = {"digital", "pingpong", "tape", "bbd"};
constexpr const char* kDelayTypeNames[] = {"Digital", "Ping-Pong", "Tape", "BBD"};
constexpr const char* kReverbTypeIds[] = {"room", "hall", "plate"};
constexpr const char* kReverbTypeNames[] = {"Room", "Hall", "Plate"};
constexpr const char* kRotarySpeedIds[] = {"stop", "slow", "fast"};
constexpr const char* kRotarySpeedNames[] = {"Stop", "Slow", "Fast"};
// Position here is the sync division index, so it must line up with kSyncDivisionBeats and
// kSyncSecondsAtOneBpm; index 0 ("off") is the free-running Hz rate, for which neither table has a
// length.
constexpr const char* kSyncIds[] = {"off", "4", "2", "1", "1_2", "1_4", "1_4t", "1_8d", "1_8", "1_8t", "1_16", "1_16t", "1_32"};
constexpr const char* kSyncNames[] = {"Hz", "4/1", "2/1", "1/1", "1/2", "1/4", "1/4T", "1/8D", "1/8", "1/8T", "1/16", "1/16T", "1/32"};

// Delay length of each sync division in seconds at one beat per minute.
constexpr float kSyncSecondsAtOneBpm[effects::kSyncDivisionCount] = {
    0.0f, 960.0f, 480.0f, 240.0f, 120.0f, 60.0f, 40.0f, 45.0f, 30.0f, 20.0f, 15.0f, 10.0f, 7.5f};

// An On switch defaults to on exactly when the effect's mix is above zero.
bool on_by_default(float mix) { return mix > 0.0f; }

// A stored index that is negative or not below the number of ids becomes variant 0, so a setting
// out of range still gives a valid choice.
EnumParam choice(std::string name, std::int32_t index, std::span<const char* const> ids,
                 std::span<const char* const> names) {
  const std::int32_t n = std::int32_t(ids.size());
  return EnumParam(std::move(name), (index >= 0 && index < n) ? index : 0, framework::choice_variants(ids, names));
}

// Shared shape of every 0..1 amount: linear range, Smoothing::linear(20) and text rounded to two
// decimals.
FloatParam mix_param(std::string name, float value) {
  return FloatParam(std::move(name), value, FloatRange::linear(0.0f, 1.0f),
                    FloatOptions{.smoothing = Smoothing::linear(20.0f), .value_to_string = framework::v2s_rounded(2)});
}

// Gain of plus or minus 18 dB on a linear range, smoothed and rounded like a mix.
FloatParam db_param(std::string name, float value) {
  return FloatParam(std::move(name), value, FloatRange::linear(-18.0f, 18.0f),
                    FloatOptions{.unit = " dB",
                                 .smoothing = Smoothing::linear(20.0f),
                                 .value_to_string = framework::v2s_rounded(2)});
}

// Frequency on a range skewed by 0.25, with Hz/kHz text in both directions.
FloatParam hz_param(std::string name, float value, float min, float max) {
  return FloatParam(std::move(name), value, FloatRange::skewed(min, max, 0.25f),
                    FloatOptions{.smoothing = Smoothing::linear(20.0f),
                                 .value_to_string = framework::v2s_hz_then_khz(0),
                                 .string_to_value = framework::s2v_hz_then_khz()});
}

// Like hz_param, but its text shows "Off" at the `off` end of the range and typed text is parsed
// by cut_text_to_value.
FloatParam cut_param(std::string name, float value, float min, float max, float off) {
  return FloatParam(std::move(name), value, FloatRange::skewed(min, max, 0.25f),
                    FloatOptions{.smoothing = Smoothing::linear(20.0f),
                                 .value_to_string = cut_value_to_text(off, min),
                                 .string_to_value = cut_text_to_value(off, min)});
}

// A float with its own range, `decimals` decimals and a unit.
FloatParam float_param(std::string name, float value, FloatRange range, int decimals, std::string unit,
                       Smoothing smoothing = Smoothing::linear(20.0f)) {
  // Fallback for parameters with their own range and unit; only delay time and the rotary's
  // distance and spread pass a smoothing other than the default.
  return FloatParam(std::move(name), value, range,
                    FloatOptions{.unit = std::move(unit),
                                 .smoothing = smoothing,
                                 .value_to_string = framework::v2s_rounded(decimals)});
}

// Calls make(0), make(1), … in index order and builds the array from the results, so each element
// can be constructed from its own index.
template <std::size_t... I, typename F>
auto make_array(std::index_sequence<I...>, F&& make) -> std::array<decltype(make(std::size_t{})), sizeof...(I)> {
  return {make(I)...};
}

// Only logs; the key's value is never applied anywhere.
void log_unknown_field(std::string_view key) {
  framework::log(framework::LogLevel::Trace, kLogTarget,
                 "Unknown serialized field name: {} (this may not be accurate when using nested param structs)", key);
}

}  // namespace

// Every group's On switch follows the same rule: it starts on only when the setting's mix is above
// zero.
FilterParams::FilterParams(const FxSettings& s)
    : on("Filter On", on_by_default(s.filter_mix)),
      mode(choice("Filter Mode", s.filter_mode, kFilterModeIds, kFilterModeNames)),
      cutoff(hz_param("Filter Cutoff", s.filter_cutoff, 20.0f, 20000.0f)),
      res(mix_param("Filter Resonance", s.filter_res)),
      mix(mix_param("Filter Mix", s.filter_mix)) {}

// These keys become each parameter's name within its group; FxParams::param_map prefixes them with
// the group's id.
ParamMap FilterParams::param_map() {
  return {map_entry("on", on), map_entry("mode", mode), map_entry("cutoff", cutoff), map_entry("res", res),
          map_entry("mix", mix)};
}

// Drive spans 1..20 on a range skewed by 0.5; bias runs from -1 to 1 with no unit.
DistortionParams::DistortionParams(const FxSettings& s)
    : on("Dist On", on_by_default(s.dist_mix)),
      drive(float_param("Dist Drive", s.dist_drive, FloatRange::skewed(1.0f, 20.0f, 0.5f), 2, "")),
      tone(mix_param("Dist Tone", s.dist_tone)),
      mix(mix_param("Dist Mix", s.dist_mix)),
      shape(choice("Dist Shape", s.dist_shape, kDistShapeIds, kDistShapeNames)),
      bias(float_param("Dist Bias", s.dist_bias, FloatRange::linear(-1.0f, 1.0f), 2, "")),
      lcut(hz_param("Dist Low Cut", s.dist_lcut, 20.0f, 800.0f)),
      pres(float_param("Dist Presence", s.dist_pres, FloatRange::linear(0.0f, 12.0f), 2, " dB")),
      xover(hz_param("Dist Crossover", s.dist_xover, 60.0f, 500.0f)),
      keep(mix_param("Dist Keep", s.dist_keep)) {}

ParamMap DistortionParams::param_map() {
  return {map_entry("on", on),     map_entry("drive", drive), map_entry("tone", tone),   map_entry("mix", mix),
          map_entry("shape", shape), map_entry("bias", bias), map_entry("lcut", lcut),   map_entry("pres", pres),
          map_entry("xover", xover), map_entry("keep", keep)};
}

// Sync always starts at index 0 ("off"), whatever the settings hold; tone is a cut parameter that
// reads "Off" at 20000 and above.
ChorusParams::ChorusParams(const FxSettings& s)
    : on("Chorus On", on_by_default(s.chorus_mix)),
      rate(float_param("Chorus Rate", s.chorus_rate, FloatRange::skewed(0.05f, 10.0f, kSkewFifth), 2, " Hz")),
      sync(choice("Chorus Sync", 0, kSyncIds, kSyncNames)),
      depth(float_param("Chorus Depth", s.chorus_depth, FloatRange::linear(0.0f, 15.0f), 2, " ms")),
      delay(float_param("Chorus Delay", s.chorus_delay, FloatRange::linear(1.0f, 25.0f), 2, " ms")),
      mix(mix_param("Chorus Mix", s.chorus_mix)),
      voices("Chorus Voices", s.chorus_voices, framework::IntRange{1, 4}),
      spread(mix_param("Chorus Spread", s.chorus_spread)),
      shape(choice("Chorus Shape", s.chorus_shape, kLfoShapeIds, kLfoShapeNames)),
      phase(float_param("Chorus Phase", s.chorus_phase, FloatRange::linear(0.0f, 180.0f), 2, "°")),
      tone(cut_param("Chorus Tone", s.chorus_tone, 1000.0f, 20000.0f, 20000.0f)),
      drift(mix_param("Chorus Drift", s.chorus_drift)) {}

// Sync appears in the map as its own entry beside rate.
ParamMap ChorusParams::param_map() {
  return {map_entry("on", on),         map_entry("rate", rate),     map_entry("sync", sync),
          map_entry("depth", depth),   map_entry("delay", delay),   map_entry("mix", mix),
          map_entry("voices", voices), map_entry("spread", spread), map_entry("shape", shape),
          map_entry("phase", phase),   map_entry("tone", tone),     map_entry("drift", drift)};
}

// Feedback spans -0.95..0.95, so it can invert; damp is a plain frequency, not a cut with an Off
// end.
FlangerParams::FlangerParams(const FxSettings& s)
    : on("Flanger On", on_by_default(s.flanger_mix)),
      rate(float_param("Flanger Rate", s.flanger_rate, FloatRange::skewed(0.05f, 10.0f, kSkewFifth), 2, " Hz")),
      sync(choice("Flanger Sync", 0, kSyncIds, kSyncNames)),
      depth(float_param("Flanger Depth", s.flanger_depth, FloatRange::linear(0.1f, 7.0f), 2, " ms")),
      delay(float_param("Flanger Delay", s.flanger_delay, FloatRange::linear(1.0f, 15.0f), 2, " ms")),
      fb(float_param("Flanger Feedback", s.flanger_fb, FloatRange::linear(-0.95f, 0.95f), 2, "")),
      mix(mix_param("Flanger Mix", s.flanger_mix)),
      shape(choice("Flanger Shape", s.flanger_shape, kLfoShapeIds, kLfoShapeNames)),
      phase(float_param("Flanger Phase", s.flanger_phase, FloatRange::linear(0.0f, 180.0f), 2, "°")),
      damp(hz_param("Flanger Damp", s.flanger_damp, 500.0f, 20000.0f)) {}

// The ten flanger entries, keyed by the names the group uses.
ParamMap FlangerParams::param_map() {
  return {map_entry("on", on),       map_entry("rate", rate), map_entry("sync", sync), map_entry("depth", depth),
          map_entry("delay", delay), map_entry("fb", fb),     map_entry("mix", mix),   map_entry("shape", shape),
          map_entry("phase", phase), map_entry("damp", damp)};
}

// Time alone has no smoothing (Smoothing::none()); its sync, like the chorus's, starts off.
DelayParams::DelayParams(const FxSettings& s)
    : on("Delay On", on_by_default(s.delay_mix)),
      type(choice("Delay Type", s.delay_type, kDelayTypeIds, kDelayTypeNames)),
      sync(choice("Delay Sync", 0, kSyncIds, kSyncNames)),
      time(float_param("Delay Time", s.delay_time, FloatRange::skewed(0.02f, 2.0f, 0.5f), 3, " s", Smoothing::none())),
      fb(float_param("Delay Feedback", s.delay_fb, FloatRange::linear(0.0f, 0.95f), 2, "")),
      lcut(hz_param("Delay Low Cut", s.delay_lcut, 20.0f, 2000.0f)),
      hcut(hz_param("Delay High Cut", s.delay_hcut, 500.0f, 20000.0f)),
      mix(mix_param("Delay Mix", s.delay_mix)) {}

// Eight entries, sync among them, as with the chorus and flanger.
ParamMap DelayParams::param_map() {
  return {map_entry("on", on), map_entry("type", type), map_entry("sync", sync), map_entry("time", time),
          map_entry("fb", fb), map_entry("lcut", lcut), map_entry("hcut", hcut), map_entry("mix", mix)};
}

// Looks the division up in kSyncSecondsAtOneBpm and divides by the tempo, then clamps to the ends
// of the time range. For example, division 5 ("1_4", 60 s at one beat per minute) at 120 bpm gives
// 0.5 s, and division 1 (960 s) at 120 bpm gives 8 s, clamped to 2 s.
std::optional<float> DelayParams::synced_time(float bpm) const {
  const std::int32_t division = sync.value();
  // Index 0 means free-running, and any other index outside the table has no synced time.
  if (division < 1 || division >= std::int32_t(effects::kSyncDivisionCount)) return std::nullopt;
  // A tempo that is not finite, or not above 1, counts as 1 bpm, so the division's longest time
  // follows, which the clamp then caps at the top of the range.
  const float tempo = std::isfinite(bpm) && bpm > 1.0f ? bpm : 1.0f;
  const float seconds = kSyncSecondsAtOneBpm[division] / tempo;
  return std::clamp(seconds, time.range().unnormalize(0.0f), time.range().unnormalize(1.0f));
}

// Pre-delay always starts at 0 and ignores the settings; it is stored in seconds (0..0.25) but
// shown and typed in milliseconds, with no smoothing given in its options.
ReverbParams::ReverbParams(const FxSettings& s)
    : on("Reverb On", on_by_default(s.reverb_mix)),
      type(choice("Reverb Type", s.reverb_type, kReverbTypeIds, kReverbTypeNames)),
      size(mix_param("Reverb Size", s.reverb_size)),
      damp(mix_param("Reverb Damp", s.reverb_damp)),
      width(mix_param("Reverb Width", s.reverb_width)),
      mix(mix_param("Reverb Mix", s.reverb_mix)),
      pre("Reverb Pre-delay", 0.0f, FloatRange::linear(0.0f, 0.25f),
          FloatOptions{.unit = " ms", .value_to_string = seconds_to_ms_text(), .string_to_value = ms_text_to_seconds()}) {}

// Seven entries, pre-delay last.
ParamMap ReverbParams::param_map() {
  return {map_entry("on", on),       map_entry("type", type), map_entry("size", size), map_entry("damp", damp),
          map_entry("width", width), map_entry("mix", mix),   map_entry("pre", pre)};
}

// The low cut reads "Off" at its bottom (20 Hz) and the high cut at its top (20000 Hz); mid Q uses
// the milder fifth skew.
EqParams::EqParams(const FxSettings& s)
    : on("EQ On", on_by_default(s.eq_mix)),
      lcut(cut_param("EQ Low Cut", s.eq_lcut, 20.0f, 1000.0f, 20.0f)),
      lfreq(hz_param("EQ Low Freq", s.eq_lfreq, 30.0f, 500.0f)),
      lgain(db_param("EQ Low Gain", s.eq_lgain)),
      mfreq(hz_param("EQ Mid Freq", s.eq_mfreq, 100.0f, 10000.0f)),
      mgain(db_param("EQ Mid Gain", s.eq_mgain)),
      mq(float_param("EQ Mid Q", s.eq_mq, FloatRange::skewed(0.3f, 8.0f, kSkewFifth), 2, "")),
      hfreq(hz_param("EQ High Freq", s.eq_hfreq, 1000.0f, 16000.0f)),
      hgain(db_param("EQ High Gain", s.eq_hgain)),
      hcut(cut_param("EQ High Cut", s.eq_hcut, 1000.0f, 20000.0f, 20000.0f)),
      mix(mix_param("EQ Mix", s.eq_mix)) {}

// Key order does not match the knob order that knobs() gives the EQ; the pads index into knobs(),
// not into this map.
ParamMap EqParams::param_map() {
  return {map_entry("on", on),       map_entry("lcut", lcut),   map_entry("lfreq", lfreq), map_entry("lgain", lgain),
          map_entry("mfreq", mfreq), map_entry("mgain", mgain), map_entry("mq", mq),       map_entry("hfreq", hfreq),
          map_entry("hgain", hgain), map_entry("hcut", hcut),   map_entry("mix", mix)};
}

// Brake is on whenever the stored value is nonzero; distance and spread smooth over 200 rather
// than 20.
RotaryParams::RotaryParams(const FxSettings& s)
    : on("Rotary On", on_by_default(s.rotary_mix)),
      speed(choice("Rotary Speed", s.rotary_speed, kRotarySpeedIds, kRotarySpeedNames)),
      brake("Rotary Brake", s.rotary_brake != 0),
      dist(float_param("Rotary Distance", s.rotary_dist, FloatRange::linear(0.4f, 2.0f), 2, " m",
                       Smoothing::linear(200.0f))),
      spread(float_param("Rotary Spread", s.rotary_spread, FloatRange::linear(0.0f, 180.0f), 2, "°",
                         Smoothing::linear(200.0f))),
      bal(float_param("Rotary Balance", s.rotary_bal, FloatRange::linear(-1.0f, 1.0f), 2, "")),
      mix(mix_param("Rotary Mix", s.rotary_mix)) {}

// Speed is a three-way choice, and brake is a switch, so neither is a knob.
ParamMap RotaryParams::param_map() {
  return {map_entry("on", on),         map_entry("speed", speed), map_entry("brake", brake), map_entry("dist", dist),
          map_entry("spread", spread), map_entry("bal", bal),     map_entry("mix", mix)};
}

// Hidden and not automatable, labelled with its 1-based number; its value is an effect kind plus
// one, and 0 is what order_slot_changes writes for an empty slot.
FxSlotParams::FxSlotParams(std::size_t number, std::int32_t default_value)
    : kind(fmt::format("FX Slot {}", number), default_value, framework::IntRange{0, 15},
           {.flags = framework::kParamHidden | framework::kParamNonAutomatable}) {}

// The two axes start at different knobs, 0 and 1, so a fresh pad drives two distinct knobs.
FxPadParams::FxPadParams()
    : x("FX Pad X", 0, framework::IntRange{0, 15}, {.flags = framework::kParamHidden | framework::kParamNonAutomatable}),
      y("FX Pad Y", 1, framework::IntRange{0, 15}, {.flags = framework::kParamHidden | framework::kParamNonAutomatable}) {}

// Slot i starts at the kind in position i of default_order plus one, matching what
// order_slot_changes writes.
FxParams::FxParams(const FxSettings& s, effects::FxOrder default_order)
    : filter(s),
      dist(s),
      chorus(s),
      flanger(s),
      delay(s),
      reverb(s),
      eq(s),
      rotary(s),
      slots(make_array(std::make_index_sequence<8>{},
                       [&](std::size_t i) { return FxSlotParams(i + 1, std::int32_t(default_order.at(i)) + 1); })),
      pads(make_array(std::make_index_sequence<8>{}, [](std::size_t) { return FxPadParams(); })) {
  // Each target's parameter is the one that fills the target's field.
  for_each_setting(*this, [this](auto& param, auto field) {
    // Only float fields can be modulation targets; the check is made at compile time, so int and
    // enum fields are skipped without any comparison.
    if constexpr (std::is_same_v<decltype(field), float FxSettings::*>) {
      // A parameter goes into targets_ only if some entry of kFxTargetKnobs names its field; a
      // target whose field no parameter fills keeps its initial entry.
      for (const FxTargetKnob& knob : kFxTargetKnobs) {
        if (knob.field == field) targets_[knob.target] = &param;
      }
    }
  });
}

// Matches by address, so only the FxParams' own parameter objects are found; any other object,
// even one equal in value, yields kNoTarget.
effects::FxTarget FxParams::knob_target(const FloatParam& knob) const {
  for (std::size_t t = 0; t < targets_.size(); ++t) {
    if (targets_[t] == &knob) return effects::FxTarget(t);
  }
  return effects::kNoTarget;
}

// The position of each knob in these lists is what the pad values index, so reordering a list
// moves which knobs the saved pads drive.
std::vector<FxKnob> FxParams::knobs(EffectKind kind) const {
  const auto knob = [this](const char* label, const FloatParam& param) {
    return FxKnob{label, &param, knob_target(param)};
  };
  switch (kind) {
    case EffectKind::Filter:
      return {knob("Cutoff", filter.cutoff), knob("Resonance", filter.res), knob("Mix", filter.mix)};
    case EffectKind::Distortion:
      return {knob("Drive", dist.drive),     knob("Tone", dist.tone),    knob("Mix", dist.mix),
              knob("Bias", dist.bias),       knob("Low cut", dist.lcut), knob("Presence", dist.pres),
              knob("Crossover", dist.xover), knob("Low keep", dist.keep)};
    case EffectKind::Chorus:
      return {knob("Rate", chorus.rate), knob("Depth", chorus.depth),   knob("Time", chorus.delay),
              knob("Mix", chorus.mix),   knob("Spread", chorus.spread), knob("Phase", chorus.phase),
              knob("Tone", chorus.tone), knob("Drift", chorus.drift)};
    case EffectKind::Flanger:
      return {knob("Time", flanger.delay),  knob("Feedback", flanger.fb), knob("Rate", flanger.rate),
              knob("Depth", flanger.depth), knob("Mix", flanger.mix),     knob("Phase", flanger.phase),
              knob("Damp", flanger.damp)};
    case EffectKind::Delay:
      return {knob("Time", delay.time), knob("Feedback", delay.fb), knob("Low cut", delay.lcut),
              knob("High cut", delay.hcut), knob("Mix", delay.mix)};
    case EffectKind::Reverb:
      return {knob("Size", reverb.size), knob("Damping", reverb.damp), knob("Width", reverb.width),
              knob("Pre-delay", reverb.pre), knob("Mix", reverb.mix)};
    case EffectKind::Eq:
      return {knob("Mid freq", eq.mfreq),  knob("Mid gain", eq.mgain), knob("Low", eq.lfreq),
              knob("Low gain", eq.lgain),  knob("Q", eq.mq),           knob("High", eq.hfreq),
              knob("High gain", eq.hgain), knob("Low cut", eq.lcut),   knob("High cut", eq.hcut),
              knob("Mix", eq.mix)};
    case EffectKind::Rotary:
      return {knob("Spread", rotary.spread), knob("Distance", rotary.dist), knob("Balance", rotary.bal),
              knob("Mix", rotary.mix)};
  }
  // Reached only for a kind outside the enumerators; the empty list then has no knobs.
  return {};
}

// Clamps both saved axes into 0..n-1 and keeps them apart. For example, a filter (three knobs)
// with x=5 and y=2 gives x=2 and y=2; since x+1 equals 3, y wraps to 0, giving (2, 0).
std::pair<std::size_t, std::size_t> FxParams::pad_axes(EffectKind kind) const {
  const std::size_t n = knobs(kind).size();
  const FxPadParams& pad = pads[std::size_t(kind)];
  const auto clamp_axis = [n](std::int32_t v) -> std::size_t {
    if (v < 0) return 0;
    return std::min(std::size_t(v), n - 1);
  };
  const std::size_t x = clamp_axis(pad.x.value());
  std::size_t y = clamp_axis(pad.y.value());
  // Moves y to the next knob, wrapping to the first, so that with two or more knobs the pad never
  // drives one knob on both axes.
  if (y == x) y = (x + 1 == n) ? 0 : x + 1;
  return {x, y};
}

// Hands the raw slot values, kind plus one or 0, to FxOrder::from_slots, which decides how they
// are read.
effects::FxOrder FxParams::order() const {
  std::array<std::int32_t, 8> values{};
  for (std::size_t i = 0; i < slots.size(); ++i) values[i] = slots[i].kind.value();
  return effects::FxOrder::from_slots(values);
}

// Falls back to the filter's switch for a kind outside the enumerators.
const BoolParam& FxParams::on_switch(EffectKind kind) const {
  switch (kind) {
    case EffectKind::Filter: return filter.on;
    case EffectKind::Distortion: return dist.on;
    case EffectKind::Chorus: return chorus.on;
    case EffectKind::Flanger: return flanger.on;
    case EffectKind::Delay: return delay.on;
    case EffectKind::Reverb: return reverb.on;
    case EffectKind::Eq: return eq.on;
    case EffectKind::Rotary: return rotary.on;
  }
  return filter.on;
}

// Flags follow position in `order`, not kind: flags[j] is the On switch of the effect in position
// j.
std::array<std::uint8_t, 8> FxParams::enabled_flags(effects::FxOrder order) const {
  std::array<std::uint8_t, 8> flags{};
  for (std::size_t j = 0; j < flags.size(); ++j) flags[j] = on_switch(order.at(j)).value() ? 1 : 0;
  return flags;
}

// Slot i gets the kind in position i plus one, and slots past the end of `order` get 0; the plus
// one is done in eight bits, so it wraps to 0 after 255. Each value is normalized through its
// slot's range before it is returned.
std::vector<framework::ParamAssignment> FxParams::order_slot_changes(std::span<const EffectKind> order) {
  std::vector<framework::ParamAssignment> changes;
  changes.reserve(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::int32_t value = i < order.size() ? std::int32_t(std::uint8_t(std::uint8_t(order[i]) + 1)) : 0;
    IntParam& slot = slots[i].kind;
    changes.push_back({{slot.kind(), &slot}, slot.range().normalize(value)});
  }
  return changes;
}

// Eight slots, three syncs and the pre-delay make the twelve reserved entries.
std::vector<framework::ParamAssignment> FxParams::unpreset_values() {
  std::vector<framework::ParamAssignment> values;
  values.reserve(12);
  for (FxSlotParams& slot : slots) values.push_back({{slot.kind.kind(), &slot.kind}, slot.kind.default_normalized_value()});
  for (EnumParam* sync : {&chorus.sync, &flanger.sync, &delay.sync}) {
    const std::int32_t d = sync->default_value();
    // A sync default outside the twelve divisions is written as 0, free-running.
    const std::int32_t index = (d >= 1 && d <= 12) ? d : 0;
    values.push_back({{sync->kind(), sync}, sync->range().normalize(index)});
  }
  values.push_back({{reverb.pre.kind(), &reverb.pre}, reverb.pre.default_normalized_value()});
  return values;
}

// Groups come first in a fixed order, then the slots and then the pads, each member numbered from
// 1.
ParamMap FxParams::param_map() {
  ParamMap map;
  const auto append = [&map](ParamMap group, std::string_view prefix, std::string_view name) {
    framework::prefix_param_map(group, prefix, name);
    map.insert(map.end(), std::make_move_iterator(group.begin()), std::make_move_iterator(group.end()));
  };
  append(filter.param_map(), "filter", "Filter");
  append(dist.param_map(), "dist", "Distortion");
  append(chorus.param_map(), "chorus", "Chorus");
  append(flanger.param_map(), "flanger", "Flanger");
  append(delay.param_map(), "delay", "Delay");
  append(reverb.param_map(), "reverb", "Reverb");
  append(eq.param_map(), "eq", "EQ");
  append(rotary.param_map(), "rotary", "Rotary");
  for (std::size_t i = 0; i < slots.size(); ++i) {
    ParamMap member{map_entry("kind", slots[i].kind)};
    framework::array_member_param_map(member, i + 1, "FX order");
    map.insert(map.end(), std::make_move_iterator(member.begin()), std::make_move_iterator(member.end()));
  }
  for (std::size_t i = 0; i < pads.size(); ++i) {
    ParamMap member{map_entry("x", pads[i].x), map_entry("y", pads[i].y)};
    framework::array_member_param_map(member, i + 1, "FX pad");
    map.insert(map.end(), std::make_move_iterator(member.begin()), std::make_move_iterator(member.end()));
  }
  return map;
}

// Logs each key whole, once more with each matching group prefix removed, and once more for each
// "_1" to "_8" suffix it ends with, with that suffix removed. For example, "delay_time_3" is
// logged as "delay_time_3", "time_3" and "delay_time". No field changes any parameter.
void FxParams::deserialize_fields(const framework::FieldMap& fields) const {
  // No group or member of the rack holds fields: each reports what it is handed.
  static constexpr std::string_view kPrefixes[] = {"filter_", "dist_", "chorus_", "flanger_",
                                                   "delay_",  "reverb_", "eq_",    "rotary_"};
  for (const auto& [key, text] : fields) log_unknown_field(key);
  for (const std::string_view prefix : kPrefixes) {
    for (const auto& [key, text] : fields) {
      if (key.starts_with(prefix)) log_unknown_field(std::string_view(key).substr(prefix.size()));
    }
  }
  for (int n = 1; n <= 8; ++n) {
    const std::string suffix = fmt::format("_{}", n);
    for (const auto& [key, text] : fields) {
      if (key.ends_with(suffix)) log_unknown_field(std::string_view(key).substr(0, key.size() - suffix.size()));
    }
  }
}

// Converts a plain value to the parameter's normalized form and clamps it to 0..1, so a value
// beyond the range previews at its end.
framework::ParamAssignment param_preview(FloatParam& param, float plain) {
  return {{param.kind(), &param}, std::clamp(param.preview_normalized(plain), 0.0f, 1.0f)};
}

float apply_modulation(const FxParams& params, effects::FxTarget target, float value, float offset) {
  if (target >= effects::kFxTargetCount) return value;
  const FloatParam& param = params.target_param(target);
  // A NaN stays NaN and maps to NaN.
  return param.preview_plain(framework::clamp01(param.preview_normalized(value) + offset));
}

// When off_value is at or below range_min, this is a low cut and values at or below it read "Off";
// otherwise it is a high cut and values at or above it do. For example, the EQ low cut (off 20,
// min 20) reads "Off" at 20, and a high cut (off 20000, min 1000) reads "Off" from 20000 up.
framework::ValueToString cut_value_to_text(float off_value, float range_min) {
  const framework::ValueToString hz = framework::v2s_hz_then_khz(0);
  return [off_value, range_min, hz](float v) {
    const bool off = off_value <= range_min ? v <= off_value : v >= off_value;
    return off ? std::string("Off") : hz(v);
  };
}

framework::StringToValue cut_text_to_value(float off_value, float range_min) {
  const framework::StringToValue hz = framework::s2v_hz_then_khz();
  // "20 Hz" is the text of the EQ Low Cut just above its off value of 20, and
  // "20.0 kHz" that of a high cut just below 20000: typed back, such a number
  // gives a value a thousandth inside, which shows that text and is not off.
  const float inside = off_value <= range_min ? off_value * 1.001f : off_value * 0.999f;
  // A parsed number equal to off_value becomes `inside`, 20.02 for a low cut at 20 or 19980 for a
  // high cut at 20000, so typing the text shown there does not switch the cut off.
  return framework::s2v_off_or(off_value, [off_value, inside, hz](std::string_view text) -> std::optional<float> {
    const std::optional<float> value = hz(text);
    if (value && *value == off_value) return inside;
    return value;
  });
}

// Seconds are shown as whole milliseconds: 0.25 s reads 250.
framework::ValueToString seconds_to_ms_text() {
  return [](float seconds) { return framework::format_decimals(seconds * 1000.0f, 0); };
}

// Strips every trailing "ms", then trims and parses the rest as milliseconds: "120 ms" becomes
// "120 ", then "120", then 0.12 s; text that does not parse gives nothing.
framework::StringToValue ms_text_to_seconds() {
  return [](std::string_view text) -> std::optional<float> {
    while (text.ends_with("ms")) text.remove_suffix(2);
    const std::optional<float> ms = framework::parse_float(framework::trim(text));
    if (!ms) return std::nullopt;
    return *ms / 1000.0f;
  };
}

}  // namespace fernhook::params
