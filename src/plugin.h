#pragma once
// The plug-in object: owns the organ engine, the effects state, the MIDI
// controller state and the note routes, and creates the handles it shares with
// the editor (parameters, refresh flag, note queue, oscilloscope ring,
// modulation and rotor snapshots). It has no editor of its own: the instrument
// the hosts load (src/instrument.h) adds it.

#include <array>
#include <atomic>
#include <memory>

#include "fernhook/effects/chain.h"
#include "fernhook/effects/kinds.h"
#include "fernhook/osc_buffer.h"
#include "fernhook/params/matrix.h"
#include "framework/core/plugin.h"
#include "src/engine/organ_engine.h"
#include "src/midi_input.h"
#include "src/note_queue.h"
#include "src/note_route.h"
#include "src/params/tolvanel_params.h"
#include "src/render_output.h"

namespace tolvanel {

using engine::ClickParams;

using SourceSnapshot = std::array<std::atomic<float>, fernhook::params::kModSourceCount>;
using SumSnapshot = std::array<std::atomic<float>, 64>;
// The horn and drum rotor phases in turns (0..1), for the rotary display.
using RotorSnapshot = std::array<std::atomic<float>, 2>;

class TolvanelPlugin : public framework::Plugin {
 public:
  TolvanelPlugin();
  ~TolvanelPlugin() override;

  static const framework::PluginInfo& info();

  std::shared_ptr<framework::Params> params() const override { return params_; }
  bool initialize(const framework::AudioIOLayout& layout, const framework::BufferConfig& config) override;
  void reset() override;
  framework::ProcessStatus process(framework::AudioBuffer& buffer, framework::ProcessContext& context) override;

  // Per-block synchronisation: key click, model changes, the effects' order and
  // switches; the rotor phases the chain stands at go to the editor.
  void sync_block();

  // Whether the render may leave out work that cannot change a sample (the
  // default): a voicing resting in silence, and the modulation matrix, the
  // sources and the smoothers while they stand still. Without it every step
  // runs every sample; the output is the same either way.
  void set_fast_paths_allowed(bool allowed);

  // Read-only views for the editor and for tests.
  const std::shared_ptr<params::TolvanelParams>& parameter_block() const { return params_; }
  const std::shared_ptr<NoteQueue>& note_queue() const { return note_queue_; }
  const std::shared_ptr<fernhook::OscBuffer>& scope() const { return scope_; }
  const std::shared_ptr<std::atomic<bool>>& refresh() const { return refresh_; }
  const std::shared_ptr<SourceSnapshot>& mod_source_snapshot() const { return mod_source_snapshot_; }
  const std::shared_ptr<SumSnapshot>& mod_sum_snapshot() const { return mod_sum_snapshot_; }
  const std::shared_ptr<RotorSnapshot>& rotor_snapshot() const { return rotor_snapshot_; }
  const MidiInputState& midi() const { return midi_; }
  const NoteRoute& route(std::uint8_t note) const { return routes_[note & 127]; }
  float sample_rate() const { return sample_rate_; }
  const ClickParams& click_params() const { return click_params_; }
  float pedal_coef() const { return pedal_coef_; }
  const engine::OrganEngine& organ() const { return engine_; }
  const fernhook::effects::FxChain& fx_chain() const { return fx_chain_; }

 private:
  void apply_action(const KeyAction& action);
  // A key down for `note` through the note routes, as host and editor notes share them.
  void press_note(std::uint8_t note, float velocity);
  void release_note(std::uint8_t note);
  void free_all_routes();
  void release_route_key(const NoteRoute& old);
  // What the samples of one call read from the parameters alike, and the
  // effect settings as they carry from one sample to the next.
  struct BlockSettings {
    engine::EngineSettings organ;
    fernhook::effects::FxSettings fx;         // the knobs that stand still; tempo sync too while none glides
    fernhook::effects::FxSettings stepped;    // while knobs glide: fx with their steps and tempo sync
    fernhook::effects::FxSettings modulated;  // the matrix's push on top of fx or stepped
    const fernhook::effects::FxSettings* settings = nullptr;  // the record of the current sample
    render::FxGlides glides;                  // the effect knobs that glide in this call
    render::TempoSync sync;
    render::ModRouting routing;
    render::ModPush push;             // of the last sample the sums were worked out for
    bool push_moves = false;          // push.moves()
    std::array<float, 2> amounts{};  // the slots' Amt values (stepped each sample while they glide)
    float gain = 1.0f;                // Gain while it stands still
    bool fx_steady = false;
    bool synced = false;          // a Sync is on
    bool mod_quiet = false;       // the matrix can reach nothing in this call
    bool amounts_glide = true;
    bool gain_glides = true;
    bool sources_moving = true;  // the modulation sources may move at the next sample
    bool per_sample = true;      // the next sample works its effect settings out afresh
    // The effects whose settings may move from sample to sample in this call
    // (bit k for EffectKind k): those with a gliding knob, and those the
    // matrix's destinations belong to while it can reach them.
    std::uint32_t moving_effects = 0;
  };
  void prepare_block(float tempo, bool renders);
  // After events: the controllers may have moved.
  void controllers_moved();
  // The effect settings of one sample into block_.settings.
  void sample_settings();
  // `count` samples (at most the chain's run; `silent` when the organ rests
  // in silence, OrganEngine::rests_silent): the organ's voices, then the
  // chain over all of them, then the output gain. While the effect settings
  // stand still the chain takes the run with one record; while they move,
  // with the record of each sample (sample_settings one sample after the
  // other), the effects whose own settings stand still in their block steps.
  void render_run(bool silent, float* left, float* right, std::uint32_t count);
  void render_moving_run(bool silent, float* left, float* right, std::uint32_t count);
  // One sample, every step taken: the plug-in without its fast paths.
  fernhook::effects::Stereo render_sample(bool silent);
  // The organ's voices of a run into left and right.
  void render_voices(bool silent, float* left, float* right, std::uint32_t count);
  // The output gain over a run.
  void apply_output_gain(float* left, float* right, std::uint32_t count);

  void all_keys_off();

  engine::OrganEngine engine_;
  fernhook::effects::FxChain fx_chain_;
  // The effect settings of each sample of a run while they move.
  std::array<fernhook::effects::FxSettings, fernhook::effects::kMaxRun> moving_fx_{};
  MidiInputState midi_;
  std::array<NoteRoute, 128> routes_{};
  std::shared_ptr<params::TolvanelParams> params_;
  std::shared_ptr<std::atomic<bool>> refresh_;
  std::shared_ptr<NoteQueue> note_queue_;
  std::shared_ptr<fernhook::OscBuffer> scope_;
  std::shared_ptr<SourceSnapshot> mod_source_snapshot_;
  std::shared_ptr<SumSnapshot> mod_sum_snapshot_;
  std::shared_ptr<RotorSnapshot> rotor_snapshot_;
  float sample_rate_ = 44100.0f;
  ClickParams click_params_;
  float pedal_coef_ = 0.004524887f;
  render::ModState mod_;  // sources, pedal smoothing and per-destination sums
  BlockSettings block_;
  bool last_model_compact_ = false;
  bool fast_paths_ = true;
};

}  // namespace tolvanel
