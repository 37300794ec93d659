/*
 * Implements the editor application declared in gui.h: small helpers that work out values from
 * parameters and text, event filters that turn window, keyboard and pointer events into messages,
 * OpenInput, and TolvanelGui. OpenInput sits between the view and the host. It sends gestures to
 * the GuiContext and notes to the NoteQueue, and it records which gestures are open and which
 * notes are sounding, so end_abandoned and end_all end only what is still open.
 * TolvanelGui::update routes each message variant to one of these: refresh, load_preset,
 * OpenInput, the rack state or the modulation state. refresh reads the shared state again, counts
 * down a pending preset load, and works out preset_edited again only when its key changes.
 */
#include "src/editor/gui.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fernhook/presets/factory.h"
#include "palewick/gesture.h"
#include "src/note_route.h"
#include "src/presets.h"

namespace tolvanel::editor {

namespace {

// Two refs are the same parameter when kind and parameter pointer both match; open_ uses this to
// keep one entry per parameter.
bool same_param(framework::ParamRef a, framework::ParamRef b) { return a.kind == b.kind && a.param == b.param; }

}  // namespace

// ---- Derived values --------------------------------------------------------

unsigned parse_start_page(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  if (*p == '+') ++p;
  // A lone "+" or an empty string gives 0.
  if (*p == '\0') return 0;
  unsigned value = 0;
  for (; *p != '\0'; ++p) {
    // A '-' is not a digit, so a negative number also gives 0.
    if (*p < '0' || *p > '9') return 0;
    const unsigned digit = unsigned(*p - '0');
    // This rejects any step where value * 10 + digit would pass the maximum. With a 32-bit
    // unsigned and "4294967296", the last step has value 429496729, while (4294967295 - 6) / 10 is
    // 429496728, so the result is 0.
    if (value > (std::numeric_limits<unsigned>::max() - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

unsigned start_page_from_env() { return parse_start_page(std::getenv("SYNTH_PAGE")); }

float nearest_zoom_choice(float scale) {
  // A NaN would fail every comparison in the loop and leave the front choice, so a scale that is
  // not finite maps straight to 1.0.
  if (!std::isfinite(scale)) return 1.0f;
  float best = kZoomChoices.front();
  for (const float z : kZoomChoices) {
    // The strict < keeps the earlier choice when two are equally near.
    if (std::abs(z - scale) < std::abs(best - scale)) best = z;
  }
  return best;
}

std::optional<KeyZone> manual_bass_zone(std::int32_t octave) {
  const auto on_bass = [octave](int note) {
    const auto key = note_to_key(true, std::uint8_t(note), octave);
    return key && key->bass;
  };
  // Scans up from 36 for the first note that lands on the bass. The zone then runs from that note
  // to the last such note found by scanning down from 96; the notes in between are not checked.
  int lo = 36;
  while (lo <= 96 && !on_bass(lo)) ++lo;
  if (lo > 96) return std::nullopt;
  int hi = 96;
  while (hi > lo && !on_bass(hi)) --hi;
  return KeyZone{palewick::ACCENT, std::uint8_t(lo), std::uint8_t(hi), "Manual bass"};
}

bool differs_from_preset(const std::vector<framework::ParamAssignment>& changes) {
  for (const framework::ParamAssignment& a : changes) {
    const framework::Param& p = *a.param.param;
    // The stored value is taken to plain and back, so a stepped parameter is compared at the step
    // it would actually take.
    const float wanted = p.preview_normalized(p.preview_plain(a.normalized));
    // The negated <= also counts a NaN difference as a change.
    if (!(std::abs(wanted - p.unmodulated_normalized_value()) <= 0.0001f)) return true;
  }
  return false;
}

FactoryPreset current_preset(const params::TolvanelParams& params) {
  const std::int32_t index = params.preset.unmodulated_value();
  // Any index outside 1..50 maps to preset 0.
  return index >= 1 && index <= 50 ? FactoryPreset(index) : FactoryPreset(0);
}

// ---- Event filters -----------------------------------------------------------

std::optional<UiMessage> refresh_event_filter(const toolkit::Event& e, toolkit::Status) {
  const auto* moved = toolkit::event_as<toolkit::window::Moved>(e);
  if (moved != nullptr && moved->position.x == 0.0f && moved->position.y == 0.0f) return ui::Refresh{};
  return std::nullopt;
}

std::optional<UiMessage> window_resized_filter(const toolkit::Event& e, toolkit::Status) {
  if (toolkit::event_as<toolkit::window::Resized>(e)) return ui::WindowResized{};
  return std::nullopt;
}

std::optional<UiMessage> preset_browser_keys(const toolkit::Event& e, toolkit::Status status) {
  using toolkit::keyboard::Named;
  const auto* key = toolkit::event_as<toolkit::keyboard::KeyPressed>(e);
  if (key == nullptr) return std::nullopt;
  // Enter confirms only when no widget took the key. The arrows and Escape act whatever the
  // status.
  if (key->key.is(Named::Enter) && status == toolkit::Status::Ignored) return ui::Browser{browser::Confirm{}};
  if (key->key.is(Named::ArrowDown)) return ui::Browser{browser::Step{true}};
  if (key->key.is(Named::ArrowUp)) return ui::Browser{browser::Step{false}};
  if (key->key.is(Named::Escape)) return ui::Browser{browser::Cancel{}};
  return std::nullopt;
}

std::optional<ModulationMessage> modulation_event_filter(const toolkit::Event& e, toolkit::Status) {
  namespace mod = palewick::modulation;
  if (const auto* m = toolkit::event_as<toolkit::mouse::CursorMoved>(e)) return mod::PointerMoved{m->position};
  if (const auto* f = toolkit::event_as<toolkit::touch::FingerMoved>(e)) return mod::PointerMoved{f->position};
  if (toolkit::is_left_release(e)) return mod::PointerReleased{};
  if (toolkit::event_as<toolkit::mouse::CursorLeft>(e)) return mod::PointerLeft{};
  const auto* key = toolkit::event_as<toolkit::keyboard::KeyPressed>(e);
  if (key != nullptr && key->key.is(toolkit::keyboard::Named::Escape)) return mod::Escape{};
  return std::nullopt;
}

std::optional<FxRackMessage> fx_rack_event_filter(const toolkit::Event& e, toolkit::Status) {
  // Only the left release is needed window-wide, so a rack drag ends even when the button comes up
  // outside the rack.
  if (toolkit::is_left_release(e)) return palewick::fx_rack::Release{};
  return std::nullopt;
}

// ---- Open input ----------------------------------------------------------------

OpenInput::OpenInput(OpenInput&& other) noexcept
    : context_(std::move(other.context_)), notes_(std::move(other.notes_)), open_(std::move(other.open_)),
      sounding_(other.sounding_) {
  // Emptying the moved-from lists keeps its destructor's end_all from sending a second end or
  // note-off. Its context_, left null by the move, blocks dispatch too.
  other.open_.clear();
  other.sounding_.reset();
}

void OpenInput::begin(framework::ParamRef p) {
  // A repeated Begin adds no second entry but is still forwarded to the host.
  if (std::none_of(open_.begin(), open_.end(), [&](framework::ParamRef o) { return same_param(o, p); })) {
    open_.push_back(p);
  }
  context_->begin_set_parameter(p);
}

void OpenInput::end(framework::ParamRef p) {
  // Removes every matching entry. The host's end is sent even when the parameter was not recorded
  // as open.
  std::erase_if(open_, [&](framework::ParamRef o) { return same_param(o, p); });
  context_->end_set_parameter(p);
}

void OpenInput::dispatch(const ParamEdit& edit) {
  // A moved-from OpenInput, or an edit with no parameter, drops the edit.
  if (context_ == nullptr || edit.param.param == nullptr) return;
  switch (edit.tag) {
    case ParamEdit::Tag::Begin: begin(edit.param); break;
    case ParamEdit::Tag::Set: context_->set_parameter_normalized(edit.param, edit.normalized); break;
    case ParamEdit::Tag::End: end(edit.param); break;
    // SetOnce goes through palewick's helper and leaves open_ untouched.
    case ParamEdit::Tag::SetOnce: palewick::dispatch_param_edit(*context_, edit); break;
  }
}

void OpenInput::apply(std::vector<framework::ParamAssignment> changes) {
  if (context_ != nullptr) palewick::apply_param_changes(*context_, std::move(changes));
}

void OpenInput::note_on(std::uint8_t note) {
  // The bitset has 128 bits, so notes above 127 are dropped before they reach it or the queue.
  if (notes_ == nullptr || note > 127) return;
  sounding_.set(note);
  notes_->push({NoteRequest::Kind::NoteOn, note, TolvanelGui::kNoteVelocity});
}

void OpenInput::note_off(std::uint8_t note) {
  if (notes_ == nullptr || note > 127) return;
  sounding_.reset(note);
  notes_->push({NoteRequest::Kind::NoteOff, note, 0.0f});
}

void OpenInput::end_abandoned() {
  for (const ParamEdit& e : palewick::take_abandoned_gesture_ends()) {
    const bool open = std::any_of(open_.begin(), open_.end(), [&](framework::ParamRef o) { return same_param(o, e.param); });
    // An abandoned end is sent only for a gesture still in open_, so a widget that already ended
    // it does not end it twice.
    if (open) end(e.param);
  }
  for (const std::uint8_t note : palewick::widgets::take_abandoned_notes()) {
    if (sounding(note)) note_off(note);
  }
}

void OpenInput::end_all() {
  if (context_ != nullptr) {
    // std::exchange empties open_ first, and the ends go straight to the context rather than
    // through end().
    for (const framework::ParamRef p : std::exchange(open_, {})) context_->end_set_parameter(p);
  }
  if (notes_ != nullptr && sounding_.any()) {
    // One hold, so the note-offs reach the audio thread in one block.
    auto hold = notes_->hold();
    for (std::size_t n = 0; n < 128; ++n) {
      if (sounding_[n]) notes_->push_held({NoteRequest::Kind::NoteOff, std::uint8_t(n), 0.0f});
    }
    sounding_.reset();
  }
}

// ---- The application ----------------------------------------------------------

TolvanelGui::TolvanelGui(EditorData handles, std::shared_ptr<framework::GuiContext> context)
    : mod_edit(palewick::modulation::LiveValues(handles.mod_source_snapshot),
               palewick::modulation::LiveValues(handles.mod_sum_snapshot)),
      browser(preset_order()),
      page(start_page_from_env()),
      handles_(std::move(handles)),
      input_(std::move(context), handles_.note_queue) {
  // Read before refresh, which reads it again from the same parameters.
  is_continental = !handles_.params->is_compact();
  for (const framework::ParamMapEntry& e : handles_.params->param_map()) {
    // Parameters are sorted by id prefix: "fx_" goes to effects, "mod_" to matrix, everything else
    // to organ, in param_map order. These lists make up preset_edited's key.
    std::vector<const framework::Param*>& part = e.id.starts_with("fx_")    ? shown_.effects
                                                 : e.id.starts_with("mod_") ? shown_.matrix
                                                                            : shown_.organ;
    part.push_back(e.param.param);
  }
  refresh();
  pending_preset.reset();
}

float TolvanelGui::shown_zoom() const { return nearest_zoom_choice(input_.context().scale_factor()); }

void TolvanelGui::refresh() {
  params::TolvanelParams& p = params();
  const FactoryPreset current = current_preset(p);
  if (pending_preset) {
    // While the host has not yet reported the loaded preset, one refresh is spent. With countdown
    // 30, thirty refreshes without a match bring it to 0, and the thirty-first clears the pending
    // load.
    if (current != pending_preset->preset && pending_preset->countdown != 0) {
      --pending_preset->countdown;
    } else {
      pending_preset.reset();
    }
  }
  // The lit keys are a copy of the audio side's held notes at this refresh.
  if (handles_.note_queue != nullptr) lit = handles_.note_queue->held.snapshot();
  is_continental = !p.is_compact();
  zones.clear();
  // Only the Compact gets a manual-bass zone, and none when its octave leaves no note on the bass.
  if (!is_continental) {
    if (auto zone = manual_bass_zone(p.octave.unmodulated_value())) zones.push_back(std::move(*zone));
  }
  // The key is the current preset plus every shown parameter's stored value. The first refresh
  // always computes, since preset_edited_for_ starts empty.
  toolkit::ViewKey edited_for;
  edited_for.add(current);
  for (const auto* part : {&shown_.organ, &shown_.effects, &shown_.matrix})
    for (const framework::Param* param : *part) edited_for.add(param->unmodulated_normalized_value());
  if (preset_edited_for_ != edited_for) {
    preset_edited =
        differs_from_preset(preset_param_changes(fernhook::presets::factory_preset_data(current), p, current));
    preset_edited_for_ = edited_for;
  }
}

void TolvanelGui::load_preset(const PresetBrowserMessage& message, std::optional<toolkit::Task>& task) {
  // Stepping starts from a load still waiting for the host, not from the preset the host reports.
  const FactoryPreset current = pending_preset ? pending_preset->preset : current_preset(params());
  const PresetBrowserResult result = browser.update(message, current);
  if (result.load != fernhook::presets::kNoPreset) {
    // The pending load is recorded before its changes are applied, so the next refreshes count
    // down against it.
    pending_preset = PendingPreset{result.load, kPresetCountdown};
    input_.apply(preset_param_changes(fernhook::presets::factory_preset_data(result.load), params(), result.load));
  }
  // The browser can ask for a widget to take the focus, for example its list after opening.
  if (result.focus) task = toolkit::Task::focus_widget(toolkit::Id{std::string(*result.focus)});
}

void TolvanelGui::update_ui(const UiMessage& message, std::optional<toolkit::Task>& task) {
  if (std::holds_alternative<ui::Refresh>(message)) {
    refresh();
  } else if (std::holds_alternative<ui::WindowResized>(message)) {
    // Only records the state; the new size is not read here.
    input_.context().record_window_state();
  } else if (const auto* z = std::get_if<ui::SetZoom>(&message)) {
    framework::GuiContext& context = input_.context();
    context.set_scale_factor(z->zoom);
    // What the window took: a host that refused the new size keeps the old.
    handles_.params->zoom->store(context.scale_factor());
  } else if (const auto* b = std::get_if<ui::Browser>(&message)) {
    load_preset(b->message, task);
  } else if (const auto* on = std::get_if<ui::NoteOn>(&message)) {
    input_.note_on(on->note);
  } else if (const auto* off = std::get_if<ui::NoteOff>(&message)) {
    input_.note_off(off->note);
  } else if (std::holds_alternative<ui::EndAbandonedInput>(message)) {
    input_.end_abandoned();
  }
}

std::optional<GuiMessage> TolvanelGui::rebuilt() const {
  // Returns a message only while palewick holds abandoned ends or notes, so the toolkit does not
  // loop once end_abandoned has taken them.
  if (palewick::has_abandoned_gesture_ends() || palewick::widgets::has_abandoned_notes()) {
    return ui_message(ui::EndAbandonedInput{});
  }
  return std::nullopt;
}

std::optional<toolkit::Task> TolvanelGui::update(GuiMessage message) {
  std::optional<toolkit::Task> task;
  if (const auto* ui = std::get_if<UiMessage>(&message)) {
    update_ui(*ui, task);
  } else if (const auto* edit = std::get_if<ParamEdit>(&message)) {
    input_.dispatch(*edit);
  } else if (const auto* p = std::get_if<SetPage>(&message)) {
    page = p->page;
    // Leaving the page lets the modulation state drop whatever it held for the old page.
    mod_edit.leave_page();
  } else if (const auto* m = std::get_if<SetModel>(&message)) {
    framework::EnumParam& model = params().model;
    // The model switch sends a single assignment of the model's normalised value.
    input_.apply({{framework::ParamRef::of(model), palewick::normalized_of(model, m->model)}});
  } else if (const auto* r = std::get_if<FxRackMessage>(&message)) {
    // The rack returns at most one action: an edit to forward as a gesture, or a list of changes
    // to apply at once.
    const auto action = rack.update(*r, params().fx);
    if (const auto* f = std::get_if<palewick::fx_rack::FxRackForward>(&action)) input_.dispatch(f->edit);
    if (const auto* a = std::get_if<palewick::fx_rack::FxRackApply>(&action)) input_.apply(a->changes);
  } else if (const auto* mod = std::get_if<ModulationMessage>(&message)) {
    // One reading of now serves both the update and next_deadline, so the redraw time matches the
    // state just computed.
    const toolkit::Instant now = palewick::modulation::Clock::now();
    const auto outcome = mod_edit.update(*mod, params().mod_matrix.slots, now);
    if (const auto* e = std::get_if<ParamEdit>(&outcome)) input_.dispatch(*e);
    if (const auto* list = std::get_if<std::vector<framework::ParamAssignment>>(&outcome)) input_.apply(*list);
    // A notice or a flash ends by time alone: the view changes then.
    if (const auto when = mod_edit.next_deadline(now)) task = toolkit::Task::redraw_at(*when);
  }
  return task;
}

toolkit::Subscription<GuiMessage> TolvanelGui::subscription() const {
  using Sub = toolkit::Subscription<UiMessage>;
  Sub ui = Sub::batch(Sub::on_event(refresh_event_filter), Sub::on_event(window_resized_filter));
  // The browser's key filter is added only while the browser is open, so its arrows and Escape do
  // not act on a closed browser.
  if (browser.open) ui.push(preset_browser_keys);
  return toolkit::Subscription<GuiMessage>::batch(
      std::move(ui).map(ui_message),
      toolkit::Subscription<ModulationMessage>::on_event(modulation_event_filter).map(modulation_message),
      toolkit::Subscription<FxRackMessage>::on_event(fx_rack_event_filter).map(fx_rack_message));
}

framework::editor::WindowSettings editor_settings() {
  framework::editor::WindowSettings settings;
  // The size is logical, before the zoom scale.
  settings.logical_size = {float(kWindowWidth), float(kWindowHeight)};
  settings.zoom_choices.assign(kZoomChoices.begin(), kZoomChoices.end());
  settings.background = palewick::WINDOW_BG;
  settings.text_color = palewick::TEXT;
  settings.default_text_size = palewick::DEFAULT_TEXT_SIZE;
  return settings;
}

}  // namespace tolvanel::editor
