#include "src/plugin.h"

#include <cmath>

#include "fernhook/effects/numeric.h"
#include "framework/core/log.h"
#include "src/editor/editor.h"
#include "src/editor/window_state.h"
#include "src/identity.h"

namespace tolvanel {
namespace {

// The one-pole coefficient of the 5 ms smoothing of the pedal sources.
float pedal_coefficient(float sample_rate) {
  if (!(std::isfinite(sample_rate) && sample_rate > 0.0f)) return 0.00415802f;  // the 48 kHz value
  return fernhook::effects::one_minus_exp(-1.0f / (std::max(sample_rate, 1.0f) * 0.005f));
}

// A velocity that can reach a key contact: 0..1, NaN as 0.
float usable_velocity(float velocity) {
  if (!(velocity >= 0.0f)) return 0.0f;
  return velocity > 1.0f ? 1.0f : velocity;
}

}  // namespace

const framework::PluginInfo& TolvanelPlugin::info() { return kPluginInfo; }

TolvanelPlugin::TolvanelPlugin()
    : engine_(44100.0f),
      fx_chain_(44100.0f),
      params_(std::make_shared<params::TolvanelParams>()),
      window_state_(editor::default_editor_state()),
      refresh_(std::make_shared<std::atomic<bool>>(true)),
      note_queue_(std::make_shared<NoteQueue>()),
      scope_(std::make_shared<fernhook::OscBuffer>()),
      mod_source_snapshot_(std::make_shared<SourceSnapshot>()),
      mod_sum_snapshot_(std::make_shared<SumSnapshot>()) {
  // Pedal Holds Notes defaults to off; the first block copies the parameter.
  midi_.pedal_holds = 0;
}

TolvanelPlugin::~TolvanelPlugin() = default;

std::unique_ptr<framework::Editor> TolvanelPlugin::editor(std::shared_ptr<framework::BackgroundTasks> tasks) {
  tasks.reset();
  return editor::create_editor({params_, note_queue_, scope_, mod_source_snapshot_, mod_sum_snapshot_}, window_state_,
                               refresh_);
}

bool TolvanelPlugin::initialize(const framework::AudioIOLayout&, const framework::BufferConfig& config) {
  sample_rate_ = config.sample_rate;
  engine_ = engine::OrganEngine(sample_rate_);
  fx_chain_ = fernhook::effects::FxChain(sample_rate_);
  pedal_coef_ = pedal_coefficient(sample_rate_);
  free_all_routes();
  note_queue_->held.clear_all();
  return true;
}

void TolvanelPlugin::reset() {
  free_all_routes();
  all_keys_off();
  engine_.reset();
  fx_chain_.reset();
  midi_.clear();
  mod_.pedal_smoothing = {};
}

void TolvanelPlugin::all_keys_off() {
  engine_.continental().all_keys_off(click_params_);
  engine_.compact().all_keys_off(click_params_);
}

void TolvanelPlugin::free_all_routes() {
  for (std::size_t n = 0; n < routes_.size(); ++n) {
    if (routes_[n].in_use()) note_queue_->held.clear(std::uint8_t(n));
    routes_[n] = NoteRoute{};
  }
}

void TolvanelPlugin::sync_block() {
  const float click = params_->click.value();
  click_params_ = ClickParams{std::isfinite(click) ? click : 0.0f, 0.0005f, 0.004f};
  const bool compact = params_->is_compact();
  if (compact != last_model_compact_) {
    free_all_routes();
    engine_.release_for_model_change(compact, click_params_);
    last_model_compact_ = compact;
  }
  fx_chain_.prepare_block(params_->fx);
  midi_.pedal_holds = params_->pedal_hold.value() ? 1 : 0;
}

void TolvanelPlugin::release_route_key(const NoteRoute& old) {
  if (!old.in_use()) return;
  for (const NoteRoute& other : routes_) {
    if (other.same_key(old)) return;  // another note still holds the key
  }
  engine_.key_up(old.model_tag == 1, old.bass == 1, old.key, click_params_);
}

void TolvanelPlugin::press_note(std::uint8_t note, float velocity) {
  if (note >= 128) return;
  const bool compact = params_->is_compact();
  const std::optional<KeyAddress> address = note_to_key(compact, note, params_->octave.value());
  if (!address) return;  // outside the manuals: nothing changes
  const NoteRoute old = routes_[note];
  routes_[note] = NoteRoute{};
  release_route_key(old);
  note_queue_->held.clear(note);
  routes_[note] = NoteRoute{std::uint8_t(compact ? 1 : 0), std::uint8_t(address->bass ? 1 : 0), address->key};
  engine_.key_down(compact, address->bass, address->key, click_params_, usable_velocity(velocity));
  note_queue_->held.set(note);
}

void TolvanelPlugin::release_note(std::uint8_t note) {
  if (note >= 128) return;
  const NoteRoute old = routes_[note];
  routes_[note] = NoteRoute{};
  release_route_key(old);
  note_queue_->held.clear(note);
}

void TolvanelPlugin::apply_action(const KeyAction& action) {
  switch (action.kind) {
    case KeyActionKind::KeyDown:
      press_note(action.note, action.velocity);
      break;
    case KeyActionKind::KeyUp:
    case KeyActionKind::Choke:
      release_note(action.note);
      break;
    case KeyActionKind::PedalChange:
    case KeyActionKind::None:
      break;
  }
}

framework::ProcessStatus TolvanelPlugin::process(framework::AudioBuffer& buffer, framework::ProcessContext& context) {
  sync_block();

  note_queue_->drain([this](const NoteRequest& request) {
    if (request.kind == NoteRequest::Kind::NoteOn) {
      press_note(request.note, request.velocity);
    } else {
      release_note(request.note);
    }
  });

  const std::optional<double> host_tempo = context.transport().tempo;
  const float tempo = host_tempo ? static_cast<float>(*host_tempo) : 120.0f;

  const auto apply_event = [this](const framework::NoteEvent& event) {
    KeyActions actions = midi_.handle_event(event);
    for (KeyAction action = actions.next(); action.kind != KeyActionKind::None; action = actions.next()) {
      apply_action(action);
    }
  };

  // Within one call the parameters stand still (the host's changes split the
  // block, and a change from another thread is taken up by the next call):
  // what every sample would read from them alike is read once here.
  BlockSettings block = block_settings(tempo);

  float* left = buffer.channel_count > 0 ? buffer.channel(0) : nullptr;
  float* right = buffer.channel_count > 1 ? buffer.channel(1) : nullptr;
  for (std::uint32_t i = 0; i < buffer.samples; ++i) {
    while (const framework::NoteEvent* event = context.next_event_until(i)) apply_event(*event);
    const fernhook::effects::Stereo out = render_sample(block, tempo);
    if (left != nullptr) left[i] = out.left;
    if (right != nullptr) right[i] = out.right;
  }
  // Events the host stamped at or past the end of the block still apply: a lost
  // note-off would leave its key stuck.
  while (const framework::NoteEvent* event = context.next_event()) apply_event(*event);

  for (std::size_t i = 0; i < mod_source_snapshot_->size(); ++i) {
    (*mod_source_snapshot_)[i].store(mod_.sources.values[i], std::memory_order_relaxed);
  }
  for (std::size_t i = 0; i < mod_sum_snapshot_->size(); ++i) {
    (*mod_sum_snapshot_)[i].store(mod_.sums[i], std::memory_order_relaxed);
  }
  refresh_->store(true, std::memory_order_relaxed);
  return framework::ProcessStatus::KeepAlive;
}

TolvanelPlugin::BlockSettings TolvanelPlugin::block_settings(float tempo) {
  params::TolvanelParams& p = *params_;
  BlockSettings block;
  block.organ = engine::EngineSettings::from_params(p, midi_.mod_wheel);
  engine_.apply_tone_settings(block.organ.tone);
  engine_.prepare_voicing(block.organ.organ);
  block.fx = render::take_fx_block(p.fx, block.glides);
  block.fx_steady = block.glides.count == 0;
  if (block.fx_steady) render::apply_tempo_sync(block.fx, p.fx, tempo);
  block.mod_quiet = render::mod_matrix_quiet(p.mod_matrix);
  if (block.mod_quiet) render::clear_mod_sums(mod_);
  block.routing = render::ModRouting::from_params(p.mod_matrix);
  return block;
}

// Inlined into the loop of process(), its one caller, which then keeps what it
// carries from sample to sample in registers.
[[gnu::always_inline]] inline fernhook::effects::Stereo TolvanelPlugin::render_sample(BlockSettings& block,
                                                                                      float tempo) {
  params::TolvanelParams& p = *params_;
  // The organ's voice, swell included; the knee lever follows the mod wheel
  // sample by sample.
  if (auto* compact = std::get_if<engine::CompactSettings>(&block.organ.organ.model)) {
    compact->knee_lever = midi_.mod_wheel;
  }
  const float voice = engine_.render_prepared_voice(block.organ, midi_.expression);

  // Modulation sources, one smoothing step of every effect parameter, tempo
  // sync and the matrix, into this sample's effect settings.
  render::update_mod_sources(mod_, midi_, pedal_coef_);
  const fernhook::effects::FxSettings* settings = &block.fx;
  if (!block.fx_steady) {
    // The knobs that stand still keep the block's values; the gliding ones step.
    block.scratch = block.fx;
    block.glides.step(block.scratch);
    render::apply_tempo_sync(block.scratch, p.fx, tempo);
    settings = &block.scratch;
  }
  const std::array<float, 2> amounts = {p.mod_matrix.slots[0].amt.smoothed.next(),
                                        p.mod_matrix.slots[1].amt.smoothed.next()};
  if (!block.mod_quiet) {
    const render::ModPush push = render::mod_sums(mod_, amounts, block.routing);
    // A push of exactly 0 changes no setting: the block's settings serve as they are.
    if (push.moves()) {
      if (settings != &block.scratch) block.scratch = block.fx;
      render::apply_mod_push(mod_, push, p.fx, block.scratch);
      settings = &block.scratch;
    }
  }

  const fernhook::effects::Stereo chain = fx_chain_.process({voice, voice}, *settings);
  const fernhook::effects::Stereo out = render::output_gain(chain, p.gain.smoothed.next());
  scope_->push((out.left + out.right) * 0.5f);
  return out;
}

}  // namespace tolvanel
