// A small instrument for the host tests: a few parameters of every kind in
// nested groups, and a process that writes what it is given where the tests
// can see it (the "level" parameter on the left channel, the smoothed cutoff
// on the right, and every call in the probe).

#include <array>
#include <atomic>
#include <cmath>

#include "framework/params/float_param.h"
#include "framework/params/formatters.h"
#include "framework/params/int_param.h"
#include "framework/vst3/entry.h"
#include "vst3_host/fake_probe.h"

namespace {

using namespace framework;

// One probe for the whole library, so every FakePlugin instance adds to the same counters and
// arrays; nothing here ever resets them.
vst3_host::FakeProbe g_probe;

// Both arrays go together into choice_variants for "mode", so they must keep the same length and
// order.
constexpr std::array<const char*, 3> kModeIds = {"saw", "square", "pulse"};
constexpr std::array<const char*, 3> kModeNames = {"Saw", "Square", "Pulse"};

// Holds one parameter of each kind, plus zoom, which is no parameter and travels only through the
// field map.
class FakeParams final : public Params {
 public:
  FloatParam level{"Level", 0.5f, FloatRange::linear(0.0f, 1.0f)};
  // The only smoothed parameter; process pulls one smoothed value per sample into the right
  // channel, so a change shows up there as a ramp.
  FloatParam cutoff{"Cutoff", 440.0f, FloatRange::linear(20.0f, 20000.0f),
                    {.unit = " Hz", .smoothing = Smoothing::linear(10.0f), .value_to_string = v2s_rounded(0)}};
  FloatParam env{"Env Amount", 0.0f, FloatRange::linear(-1.0f, 1.0f)};
  IntParam octave{"Octave", 0, IntRange{-2, 2}, {.flags = kParamNonAutomatable}};
  BoolParam power{"Power", true};
  EnumParam mode{"Mode", 1, choice_variants(kModeIds, kModeNames)};
  // Hidden and non-automatable, and filed two groups deep under "Order/Slot 1".
  FloatParam slot{"Slot", 0.0f, FloatRange::linear(0.0f, 7.0f), {.flags = kParamHidden | kParamNonAutomatable}};
  BoolParam bypass{"Bypass", false, kParamBypass};
  // Read by serialize_fields and written by deserialize_fields, never by process.
  std::atomic<float> zoom{1.0f};

  // The first string is each parameter's id; the optional third is its group path, where "/"
  // nests, so "Filter/Env" places env inside Filter, and entries without a path sit at the top
  // level.
  ParamMap param_map() override {
    return {map_entry("level", level),          map_entry("cutoff", cutoff, "Filter"),
            map_entry("env", env, "Filter/Env"), map_entry("octave", octave),
            map_entry("power", power),          map_entry("mode", mode),
            map_entry("slot_1", slot, "Order/Slot 1"), map_entry("bypass", bypass)};
  }
  FieldMap serialize_fields() const override { return {{"zoom", format_decimals(zoom.load(), 2)}}; }
  // A missing "zoom" key, or text parse_float rejects, leaves zoom as it was.
  void deserialize_fields(const FieldMap& fields) override {
    if (const auto it = fields.find("zoom"); it != fields.end()) {
      if (const auto v = parse_float(it->second)) zoom.store(*v);
    }
  }
};

// Declared here because FakePlugin::info calls it before kFeatures and the definition appear.
const PluginInfo& fake_info();

class FakePlugin final : public Plugin {
 public:
  static const PluginInfo& info() { return fake_info(); }
  std::shared_ptr<Params> params() const override { return params_; }

  // Only records the rate and largest block it was given, and always accepts.
  bool initialize(const AudioIOLayout&, const BufferConfig& config) override {
    ++g_probe.initialize_calls;
    g_probe.initialize_rate = config.sample_rate;
    g_probe.initialize_max_block = config.max_buffer_size;
    return true;
  }
  void reset() override { ++g_probe.reset_calls; }

  ProcessStatus process(AudioBuffer& buffer, ProcessContext& context) override {
    ++g_probe.process_calls;
    g_probe.had_tempo = context.transport().tempo.has_value();
    g_probe.tempo = context.transport().tempo.value_or(0.0);
    // Only the first 256 calls are recorded; later ones still raise process_calls.
    if (g_probe.sub_block_count < 256) {
      g_probe.sub_blocks[g_probe.sub_block_count++] = {buffer.offset, buffer.samples, params_->level.value()};
    }
    while (const NoteEvent* e = context.next_event()) {
      if (g_probe.event_count < 256) {
        // Adding buffer.offset makes the stored timing count from the start of the host block, as
        // FakeProbe::Event expects, not from the sub-block.
        g_probe.events[g_probe.event_count++] = {std::uint8_t(e->type), buffer.offset + e->timing, e->note,
                                                 e->cc,                  e->velocity,                e->value};
      }
    }
    // The smoothed cutoff advances once per sample even without a right channel, so its ramp is
    // the same whatever the channel count.
    for (std::uint32_t i = 0; i < buffer.samples; ++i) {
      const float right = params_->cutoff.smoothed.next();
      if (buffer.channel_count > 0) buffer.channel(0)[i] = params_->level.value();
      if (buffer.channel_count > 1) buffer.channel(1)[i] = right;
    }
    return ProcessStatus::KeepAlive;
  }

 private:
  // Created with the plug-in and shared out by params(), so the host and process see the same
  // values.
  std::shared_ptr<FakeParams> params_ = std::make_shared<FakeParams>();
};

constexpr std::array<const char*, 1> kFeatures = {"instrument"};

// Built once, on the first call, and returned by reference after that.
const PluginInfo& fake_info() {
  static const PluginInfo info{
      .name = "Fake Synth",
      .vendor = "Test Vendor",
      .url = "https://example.invalid/fake",
      .email = "fake@example.invalid",
      .version = "1.2.3",
      .clap_id = "invalid.fake",
      .clap_description = "",
      .clap_manual_url = "",
      .clap_support_url = "",
      .clap_features = kFeatures,
      .vst3_class_id = {'f', 'a', 'k', 'e', '_', 's', 'y', 'n', 't', 'h', '_', 'c', 'l', 'a', 's', 's'},
      .vst3_subcategories = "Instrument|Synth",
  };
  return info;
}

}  // namespace

// Exports FakePlugin through the framework's VST3 entry points, which the host looks up when it
// opens the library.
FRAMEWORK_VST3_ENTRY(FakePlugin)

extern "C" SMTG_EXPORT_SYMBOL vst3_host::FakeProbe* fake_probe() { return &g_probe; }
