#include "src/plugin.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "fernhook/effects/numeric.h"
#include "framework/core/log.h"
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
      refresh_(std::make_shared<std::atomic<bool>>(true)),
      note_queue_(std::make_shared<NoteQueue>()),
      scope_(std::make_shared<fernhook::OscBuffer>()),
      mod_source_snapshot_(std::make_shared<SourceSnapshot>()),
      mod_sum_snapshot_(std::make_shared<SumSnapshot>()),
      rotor_snapshot_(std::make_shared<RotorSnapshot>()) {
  // Pedal Holds Notes defaults to off; the first block copies the parameter.
  midi_.pedal_holds = 0;
}

TolvanelPlugin::~TolvanelPlugin() = default;

bool TolvanelPlugin::initialize(const framework::AudioIOLayout&, const framework::BufferConfig& config) {
  sample_rate_ = config.sample_rate;
  engine_ = engine::OrganEngine(sample_rate_);
  set_fast_paths_allowed(fast_paths_);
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
  render::prepare_chain(fx_chain_, params_->fx);
  const std::array<double, 2> rotor = fx_chain_.rotor_phases();
  for (std::size_t i = 0; i < rotor.size(); ++i) {
    (*rotor_snapshot_)[i].store(float(rotor[i]), std::memory_order_relaxed);
  }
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

void TolvanelPlugin::set_fast_paths_allowed(bool allowed) {
  fast_paths_ = allowed;
  engine_.continental().set_skips_allowed(allowed);
  engine_.compact().set_skips_allowed(allowed);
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
  prepare_block(tempo, buffer.samples > 0);

  // The samples between two events run without looking at the queue, and
  // reach the oscilloscope in runs.
  // A channel the host does not give is written to a spare run and dropped.
  constexpr std::uint32_t kRun = fernhook::effects::kMaxRun;
  std::array<float, kRun> mono, spare_left, spare_right;
  float* left = buffer.channel_count > 0 ? buffer.channel(0) : nullptr;
  float* right = buffer.channel_count > 1 ? buffer.channel(1) : nullptr;
  const std::uint32_t n = buffer.samples;
  for (std::uint32_t i = 0; i < n;) {
    if (context.next_timing() <= i) {
      while (const framework::NoteEvent* event = context.next_event_until(i)) apply_event(*event);
      controllers_moved();
    }
    const std::uint32_t count = std::min({n, context.next_timing(), i + kRun}) - i;
    float* l = left != nullptr ? left + i : spare_left.data();
    // A host that hands one buffer for both channels gets the right channel,
    // as a sample-by-sample write of left then right leaves it.
    float* r = right != nullptr && right != left ? right + i : spare_right.data();
    // Without an event nothing can wake an organ that rests in silence.
    const bool silent = fast_paths_ && engine_.rests_silent(block_.organ);
    if (!fast_paths_) {
      for (std::uint32_t k = 0; k < count; ++k) {
        const fernhook::effects::Stereo out = render_sample(silent);
        l[k] = out.left;
        r[k] = out.right;
      }
    } else if (block_.per_sample) {
      render_moving_run(silent, l, r, count);
    } else {
      render_run(silent, l, r, count);
    }
    for (std::uint32_t j = 0; j < count; ++j) mono[j] = (l[j] + r[j]) * 0.5f;
    if (right != nullptr && right == left) std::copy_n(r, count, right + i);
    scope_->push(std::span<const float>(mono.data(), count));
    i += count;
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

void TolvanelPlugin::prepare_block(float tempo, bool renders) {
  params::TolvanelParams& p = *params_;
  BlockSettings& b = block_;
  b.organ = engine::EngineSettings::from_params(p, midi_.mod_wheel);
  engine_.prepare(b.organ, renders);

  b.fx = render::take_fx_block(p.fx, b.glides);
  b.fx_steady = b.glides.count == 0;
  b.sync = render::TempoSync::from_params(p.fx, tempo);
  b.synced = b.sync.any();
  if (b.fx_steady) {
    b.sync.apply(b.fx);
  } else {
    b.stepped = b.fx;
  }
  b.settings = &b.fx;

  auto& slots = p.mod_matrix.slots;
  b.mod_quiet = render::mod_matrix_quiet(p.mod_matrix);
  if (b.mod_quiet) render::clear_mod_sums(mod_);
  b.routing = render::ModRouting::from_params(p.mod_matrix);
  b.moving_effects = 0;
  for (std::size_t g = 0; g < b.glides.count; ++g) {
    b.moving_effects |= fernhook::effects::FxChain::knob_effect(b.glides.fields[g]);
  }
  if (!b.mod_quiet) b.moving_effects |= render::effects_reached(b.routing);
  b.push = {};
  b.push_moves = false;
  // A smoother that stands still answers its value without a step.
  b.amounts_glide = !fast_paths_ || slots[0].amt.smoothed.is_smoothing() || slots[1].amt.smoothed.is_smoothing();
  if (!b.amounts_glide) b.amounts = {slots[0].amt.smoothed.next(), slots[1].amt.smoothed.next()};
  b.gain_glides = !fast_paths_ || p.gain.smoothed.is_smoothing();
  if (!b.gain_glides) b.gain = p.gain.smoothed.next();

  b.sources_moving = true;
  b.per_sample = true;
}

void TolvanelPlugin::controllers_moved() {
  BlockSettings& b = block_;
  b.sources_moving = true;
  b.per_sample = true;
  // The knee lever follows the mod wheel.
  if (auto* compact = std::get_if<engine::CompactSettings>(&b.organ.organ.model)) compact->knee_lever = midi_.mod_wheel;
}

void TolvanelPlugin::sample_settings() {
  BlockSettings& b = block_;
  params::TolvanelParams& p = *params_;
  // Modulation sources and amounts: while neither moves, the sums stand as
  // the last sample left them.
  bool moved = false;
  if (b.sources_moving) {
    render::update_mod_sources(mod_, midi_, pedal_coef_);
    b.sources_moving = !fast_paths_ || !render::mod_sources_settled(mod_, midi_);
    moved = true;
  }
  if (b.amounts_glide) {
    b.amounts = {p.mod_matrix.slots[0].amt.smoothed.next(), p.mod_matrix.slots[1].amt.smoothed.next()};
    moved = true;
  }
  // One smoothing step of the gliding knobs, tempo sync, and the matrix.
  const fernhook::effects::FxSettings* base = &b.fx;
  if (!b.fx_steady) {
    b.glides.step(b.stepped);
    if (b.synced) b.sync.apply(b.stepped);
    base = &b.stepped;
  }
  b.settings = base;
  if (!b.mod_quiet) {
    if (moved) {
      b.push = render::mod_sums(mod_, b.amounts, b.routing);
      b.push_moves = b.push.moves();
    }
    // A push of exactly 0 changes no setting: the record serves as it is.
    if (b.push_moves) {
      b.modulated = *base;
      render::apply_mod_push(mod_, b.push, p.fx, b.modulated);
      b.settings = &b.modulated;
    }
  }
  b.per_sample = b.sources_moving || b.amounts_glide || !b.fx_steady;
}

void TolvanelPlugin::render_voices(bool silent, float* left, float* right, std::uint32_t count) {
  const BlockSettings& b = block_;
  if (silent) {
    engine_.render_silent_voices(b.organ, midi_.expression, left, count);
  } else {
    engine_.render_prepared_voices(b.organ, midi_.expression, left, count);
  }
  std::copy_n(left, count, right);
}

void TolvanelPlugin::apply_output_gain(float* left, float* right, std::uint32_t count) {
  if (!block_.gain_glides) {
    render::output_gain_run(left, right, count, block_.gain);
    return;
  }
  for (std::uint32_t k = 0; k < count; ++k) {
    const fernhook::effects::Stereo out = render::output_gain({left[k], right[k]}, params_->gain.smoothed.next());
    left[k] = out.left;
    right[k] = out.right;
  }
}

void TolvanelPlugin::render_run(bool silent, float* left, float* right, std::uint32_t count) {
  render_voices(silent, left, right, count);
  fx_chain_.process_block(left, right, count, *block_.settings);
  apply_output_gain(left, right, count);
}

void TolvanelPlugin::render_moving_run(bool silent, float* left, float* right, std::uint32_t count) {
  render_voices(silent, left, right, count);
  // Modulation sources, one smoothing step of every effect parameter, tempo
  // sync and the matrix, into each sample's effect settings while any of
  // them moves; the samples after keep the last record.
  BlockSettings& b = block_;
  std::uint32_t k = 0;
  for (; k < count && b.per_sample; ++k) {
    sample_settings();
    moving_fx_[k] = *b.settings;
  }
  // One record serves the run where only the first sample's was worked out,
  // or where no effect's settings move.
  const std::uint32_t moving = k > 1 ? b.moving_effects : 0;
  if (moving == 0) {
    fx_chain_.process_block(left, right, count, *b.settings);
  } else {
    fx_chain_.process_moving(left, right, k, moving_fx_.data(), moving);
    if (k < count) fx_chain_.process_block(left + k, right + k, count - k, *b.settings);
  }
  apply_output_gain(left, right, count);
}

// Every step, sample by sample, for a plug-in without its fast paths: what
// the runs answer as. Inlined into the loop of process(), its one caller.
[[gnu::always_inline]] inline fernhook::effects::Stereo TolvanelPlugin::render_sample(bool silent) {
  BlockSettings& b = block_;
  const float voice = silent ? engine_.render_silent_voice(b.organ, midi_.expression)
                             : engine_.render_prepared_voice(b.organ, midi_.expression);
  if (b.per_sample) sample_settings();
  const fernhook::effects::Stereo chain = fx_chain_.process({voice, voice}, *b.settings);
  return render::output_gain(chain, b.gain_glides ? params_->gain.smoothed.next() : b.gain);
}

}  // namespace tolvanel
