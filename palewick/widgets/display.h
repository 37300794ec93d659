#pragma once
// The frame every live display of the effect panels shares: the toolkit side
// of a leaf widget (its width and height, fill by default; its tree state),
// the plot area 8 px inside its bounds, and a cache for the parts of a
// drawing that depend only on a few values.
//
// A display is a plain value the panel builds afresh on every view: the
// parameters its handles edit (references, where every edit starts, from
// their unmodulated values), the values to draw (modulated, filled in by the
// panel) and its colours. What must outlive a rebuild (a drag, a hover, a
// cache, a start time) lives in its tree state:
//
//   class ChorusView final : public Display<ChorusView, ChorusState> { ... };
//   Element<ParamEdit>(ChorusView(accent).width(toolkit::Length::fill())).map(to_gui)
//
// Every display draws paint_screen over its bounds first, then the rest in a
// clip layer of its bounds: a handle at the plot's edge shows its ring cut by
// the frame, and a display too small for its sections keeps them inside,
// rather than drawing over its neighbours (the toolkit clips nothing). The
// displays' sizes are unscaled logical pixels: the panel gives them their
// bounds, and the drawing never multiplies by the UI scale.

#include <concepts>
#include <optional>
#include <utility>

#include "palewick/param_edit.h"
#include "palewick/widgets/handle_drag.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/widget.h"
#include "toolkit/render/display_list.h"

namespace palewick::widgets {

// The sample rate the displays evaluate the effects' mathematics at, whatever
// the host's rate (the reverb's tail is the one exception: 24000 Hz).
inline constexpr float DISPLAY_RATE = 48000.0f;
// The tempo the displays show synced times and rates at, whatever the host's.
inline constexpr float DISPLAY_TEMPO_BPM = 120.0f;

// The plot area: the bounds inset by 8 px on every side, at least 1 x 1.
// NaN sides give a 1 x 1 plot.
toolkit::Rectangle display_plot_area(toolkit::Rectangle bounds);

// The frequency a fraction u of the 20 Hz - 20 kHz log axis stands for:
// 20 x 1000^u, the inverse of freq_to_unit (unclamped).
float unit_to_freq(float u);
// The frequency under x on a plot whose width spans the log axis: 20 Hz at
// its left edge and before it, 20 kHz at its right edge and after it; NaN
// gives 20 Hz. What a handle that drags a frequency asks for.
float freq_at(toolkit::Rectangle plot, float x);

// The level of a filter's magnitude on the +6 .. -36 dB axis of the drive's
// and the delay's filter plots, as a fraction from the top: 0 at +6 dB, 1 at
// -36 dB, clamped; `passes` multiplies the loss in dB (the delay's third
// repeat has been through its loop filter three times). Magnitudes below
// 1e-6, and NaN, count as 1e-6 (-120 dB).
float filter_plot_level(float magnitude, float passes = 1);

// The frequency grid of a log-axis plot spanning x .. x + width: a SURFACE
// hairline at 100 Hz, 1 kHz and 10 kHz from `top` over `height`, each with
// its label ("100", "1k", "10k", Geist Mono 9, MID) centred at label_y.
void draw_freq_grid(toolkit::render::Renderer& r, float x, float width, float top, float height, float label_y,
                    toolkit::Rectangle clip);

// Labels of the displays: Geist Mono 9.
inline constexpr float DISPLAY_LABEL_SIZE = 9;

// The toolkit side of a display. `Self` is the display (the setters return
// it); `State` its tree state, void for a display that keeps none (then the
// tag is the toolkit's for widgets without state). A state with a
// HandleDragState named `drag` makes a handle display: the closed hand while a
// handle is dragged (wherever the cursor is), the open hand while one is
// hovered. The display writes draw, and update when it takes input.
template <class Self, class State = void>
class Display : public toolkit::Widget<ParamEdit> {
 public:
  Self& width(toolkit::Length w) {
    width_ = w;
    return static_cast<Self&>(*this);
  }
  Self& height(toolkit::Length h) {
    height_ = h;
    return static_cast<Self&>(*this);
  }

  toolkit::Sizing size() const final { return {width_, height_}; }
  // A leaf with no intrinsic size: a fill length takes what the parent
  // grants, a fixed one is clamped into the limits.
  toolkit::Node layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) final {
    return toolkit::leaf::atomic(limits, size());
  }
  toolkit::Tag tag() const final {
    if constexpr (std::is_void_v<State>) {
      return toolkit::Tag::stateless();
    } else {
      return toolkit::Tag::of<State>();
    }
  }
  toolkit::State state() const final {
    if constexpr (std::is_void_v<State>) {
      return {};
    } else {
      return toolkit::State::make<State>();
    }
  }
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node&, toolkit::Cursor,
                                         const toolkit::Rectangle&) const final {
    if constexpr (kHandles) return handle_interaction(tree.state_as<State>().drag);
    return toolkit::Interaction::None;
  }
  bool is_dragging(const toolkit::Tree& tree) const final {
    if constexpr (kHandles) return tree.state_as<State>().drag.dragged.has_value();
    return false;
  }

 private:
  static constexpr bool kHandles = [] {
    if constexpr (std::is_void_v<State>) {
      return false;
    } else {
      return requires(const State& s) { { s.drag } -> std::convertible_to<const HandleDragState&>; };
    }
  }();

  toolkit::Length width_ = toolkit::Length::fill();
  toolkit::Length height_ = toolkit::Length::fill();
};

// A part of a drawing recorded once and replayed while its key stays the
// same: a curve with its tint, keyed by the values and the plot size that
// fully describe it. It lives in a tree state as a mutable member (draw sees
// the state as const). The recording is made with the corner of the plot at
// the origin and replayed translated to where the plot is now, so moving a
// display does not record it again. Replaying hands the renderer the very
// geometry recorded, which a back end may keep rasterised.
//
//   state.curve.draw(r, plot.position(), CurveKey{cutoff_hz, resonance, mode, plot.size()},
//                    [&](Renderer& local) { ... draw with (0, 0) the plot's corner ... });
template <class Key>
class RecordedDrawing {
 public:
  template <class Record>
  void draw(toolkit::render::Renderer& r, toolkit::Vector origin, const Key& key, Record&& record) {
    if (!key_ || !(*key_ == key)) {
      list_.clear();
      toolkit::render::Renderer local(list_, r.measure());
      record(local);
      key_ = key;
    }
    r.with_translation(origin, [&] {
      for (const toolkit::render::Command& c : list_.commands) r.list().commands.push_back(c);
    });
  }
  void clear() { key_.reset(); }

 private:
  std::optional<Key> key_;
  toolkit::render::DisplayList list_;
};

}  // namespace palewick::widgets
