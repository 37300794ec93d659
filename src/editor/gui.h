#pragma once
// The editor application: the state that lives while the editor window is
// open, its message, the update that handles every message, the window-wide
// event filters, and the main window's view.
//
// The toolkit builds TolvanelGui on the window's thread when the window opens,
// calls update for every message and rebuilds the view after each. The
// application reaches the host only through the editor context (parameter
// gestures, the window's scale) and the audio thread only through the shared
// handles: notes go into the note queue, held notes, the oscilloscope ring and
// the parameter values are read back. It never polls: the framework turns
// the shared refresh flag into a window-moved event at (0, 0) once per frame
// at most, which the subscription turns into a Refresh.
//
// When the window goes (the user closes it, the host destroys the editor), the
// application ends what it began: a note still held on the on-screen keyboard
// gets its note-off, and every gesture still open its end. A widget that
// leaves the view in the middle of a drag (a model switch, a preset or state
// load that changes the page) ends its gesture on that same rebuild: the
// toolkit asks rebuilt() after each one, and the Ends and note-offs the
// dropped widgets left behind are dispatched at once, each only when it is
// still open, so nothing ends twice.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "framework/core/editor.h"
#include "palewick/fx_rack/fx_rack_state.h"
#include "palewick/modulation/state.h"
#include "palewick/param_edit.h"
#include "palewick/widgets/animation.h"
#include "palewick/widgets/keyboard.h"
#include "framework/editor/toolkit_editor.h"
#include "src/editor/editor.h"
#include "src/editor/window_state.h"
#include "src/preset_browser.h"
#include "toolkit/core/view_key.h"
#include "toolkit/runtime/application.h"

namespace tolvanel::editor {

using palewick::ParamEdit;
using palewick::fx_rack::FxRackMessage;
using palewick::modulation::ModulationMessage;
using palewick::widgets::KeyZone;

// ---- Messages ------------------------------------------------------------

namespace ui {
struct Refresh {};        // the audio side or the host changed something: read the shared state again
struct WindowResized {};  // the window's size changed
struct SetZoom { float zoom; };  // a choice of the zoom list
struct Browser { PresetBrowserMessage message; };  // the preset bar, the browser and its keys
struct NoteOn { std::uint8_t note; };   // an on-screen key went down
struct NoteOff { std::uint8_t note; };  // and up
struct EndAbandonedInput {};  // a rebuild dropped widgets that held a gesture or a note
}  // namespace ui
using UiMessage = std::variant<ui::Refresh, ui::WindowResized, ui::SetZoom, ui::Browser, ui::NoteOn, ui::NoteOff,
                               ui::EndAbandonedInput>;

struct SetPage { unsigned page; };        // the page tabs
struct SetModel { std::uint8_t model; };  // the model switch: 0 Continental, 1 Compact

using GuiMessage = std::variant<UiMessage, ParamEdit, SetPage, SetModel, FxRackMessage, ModulationMessage>;

// The constructors the views pass down to their pages as message maps.
inline GuiMessage ui_message(UiMessage m) { return GuiMessage{std::move(m)}; }
inline GuiMessage param_message(ParamEdit e) { return GuiMessage{e}; }
inline GuiMessage page_message(unsigned page) { return GuiMessage{SetPage{page}}; }
inline GuiMessage fx_rack_message(FxRackMessage m) { return GuiMessage{std::move(m)}; }
inline GuiMessage modulation_message(ModulationMessage m) { return GuiMessage{std::move(m)}; }

// ---- Derived values --------------------------------------------------------

// The start page from SYNTH_PAGE: an unsigned decimal number, "+" allowed in
// front; unset, empty, signed negative, non-digits or an overflow give 0.
unsigned start_page_from_env();
unsigned parse_start_page(const char* text);

// The zoom choice nearest to a scale (ties to the smaller; not finite: 100%).
float nearest_zoom_choice(float scale);

// The "Manual bass" zone of the Compact at an octave shift: the notes of 36..96
// that land on its manual bass; none when no note does (Octave +1, +2).
std::optional<KeyZone> manual_bass_zone(std::int32_t octave);

// Whether any parameter of a preset's change list differs from its entry by
// more than 0.0001 (each entry's value taken through the parameter's steps first).
bool differs_from_preset(const std::vector<framework::ParamAssignment>& changes);

// The factory preset the "Preset" parameter names: its index when 1..50, else 0.
FactoryPreset current_preset(const params::TolvanelParams& params);

// ---- Event filters (the subscription, in this order) -------------------------

std::optional<UiMessage> refresh_event_filter(const toolkit::Event& e, toolkit::Status status);
std::optional<UiMessage> window_resized_filter(const toolkit::Event& e, toolkit::Status status);
// Only while the browser is open: Enter no widget took confirms; the arrows step; Escape cancels.
std::optional<UiMessage> preset_browser_keys(const toolkit::Event& e, toolkit::Status status);
// The pointer's moves, the left release, the pointer leaving the window and Escape.
std::optional<ModulationMessage> modulation_event_filter(const toolkit::Event& e, toolkit::Status status);
std::optional<FxRackMessage> fx_rack_event_filter(const toolkit::Event& e, toolkit::Status status);

// ---- The application ----------------------------------------------------------

// The gestures and on-screen notes in flight, ended when the window goes.
class OpenInput {
 public:
  OpenInput(std::shared_ptr<framework::GuiContext> context, std::shared_ptr<NoteQueue> notes)
      : context_(std::move(context)), notes_(std::move(notes)) {}
  OpenInput(OpenInput&& other) noexcept;
  OpenInput& operator=(OpenInput&&) = delete;
  ~OpenInput() { end_all(); }

  void dispatch(const ParamEdit& edit);
  void apply(std::vector<framework::ParamAssignment> changes);
  void note_on(std::uint8_t note);
  void note_off(std::uint8_t note);
  // Ends the gestures and releases the notes that widgets dropped from the
  // view left behind (palewick's abandoned lists), those still open only.
  void end_abandoned();
  // Ends every open gesture and releases every sounding note.
  void end_all();

  framework::GuiContext& context() { return *context_; }
  const framework::GuiContext& context() const { return *context_; }
  bool sounding(std::uint8_t note) const { return sounding_[note & 127]; }

 private:
  void begin(framework::ParamRef p);
  void end(framework::ParamRef p);

  std::shared_ptr<framework::GuiContext> context_;  // null once moved from
  std::shared_ptr<NoteQueue> notes_;
  std::vector<framework::ParamRef> open_;
  std::bitset<128> sounding_;
};

struct PendingPreset {
  FactoryPreset preset = 0;
  std::uint8_t countdown = 0;
  bool operator==(const PendingPreset&) const = default;
};

class TolvanelGui {
 public:
  using Message = GuiMessage;

  static constexpr std::uint8_t kPresetCountdown = 30;  // refreshes a load may wait for the host
  static constexpr float kNoteVelocity = 0.7f;

  TolvanelGui(EditorData handles, std::shared_ptr<framework::GuiContext> context);

  std::optional<toolkit::Task> update(GuiMessage message);
  toolkit::Subscription<GuiMessage> subscription() const;
  // Asked by the toolkit after every rebuild of the view: EndAbandonedInput
  // while dropped widgets left gestures or notes behind.
  std::optional<GuiMessage> rebuilt() const;
  // Asked by the toolkit with every frame: the window keeps the keyboard from
  // the host while the preset browser is open, whatever has the focus and
  // wherever the pointer is, so its arrows, Enter and Escape keep working.
  bool keeps_keyboard() const { return browser.open; }
  // The whole window, built with the UI scale of the window's size.
  toolkit::Element<GuiMessage> view() const;

  // ---- The main window and the slots the pages fill ----
  toolkit::Element<GuiMessage> main_window(toolkit::Size window) const;
  toolkit::Element<GuiMessage> header() const;
  toolkit::Element<GuiMessage> body() const;
  toolkit::Element<GuiMessage> keyboard() const;
  // The dragged source's chip by the pointer, or nothing while no source is dragged.
  toolkit::Element<GuiMessage> drag_overlay() const;
  toolkit::Element<GuiMessage> organ_page() const;
  toolkit::Element<GuiMessage> effects_page() const;
  toolkit::Element<GuiMessage> mod_page() const;
  toolkit::Element<GuiMessage> fx_chain() const;
  toolkit::Element<UiMessage> preset_bar() const;
  toolkit::Element<UiMessage> preset_browser() const;

  // ---- State, readable by tests and views ----
  palewick::modulation::ModulationState mod_edit;
  palewick::fx_rack::FxRackState rack;
  PresetBrowser browser;
  std::vector<KeyZone> zones;
  std::array<bool, 128> lit{};
  float keyboard_height = 56.0f;
  std::optional<PendingPreset> pending_preset;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> key_range{{36, 96}};
  bool is_continental = true;
  unsigned page = 0;
  bool preset_edited = false;
  // The clock the animated displays read; none: the monotonic clock (a test
  // stops time with one).
  palewick::widgets::DisplayClock display_clock = nullptr;

  // The parameters each part of the view shows, by the page that holds them
  // (the organ's own, the effects', the modulation matrix's): what the keys
  // of the memoised parts are made of.
  struct ShownParams {
    std::vector<const framework::Param*> organ, effects, matrix;
  };
  const ShownParams& shown_params() const { return shown_; }

  const EditorData& handles() const { return handles_; }
  params::TolvanelParams& params() const { return *handles_.params; }
  const OpenInput& input() const { return input_; }
  // The zoom the list shows: the window's, at the nearest of the five choices.
  float shown_zoom() const;

 private:
  void refresh();
  void update_ui(const UiMessage& message, std::optional<toolkit::Task>& task);
  void load_preset(const PresetBrowserMessage& message, std::optional<toolkit::Task>& task);

  EditorData handles_;
  OpenInput input_;
  ShownParams shown_;
  // What preset_edited was worked out from last: the preset and every
  // parameter's stored value (the change list is made again only when one moved).
  std::optional<toolkit::ViewKey> preset_edited_for_;
};

// The header's model switch: segment i emits SetModel{i}.
toolkit::Element<GuiMessage> model_switch(const std::vector<std::string>& labels, std::size_t selected);

// The window's settings: its size, background and default text.
framework::editor::WindowSettings editor_settings();

}  // namespace tolvanel::editor
