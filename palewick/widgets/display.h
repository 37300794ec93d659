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
// Every display draws paint_screen over its bounds first, then its plot. The
// displays' sizes are unscaled logical pixels: the panel gives them their
// bounds, and the drawing never multiplies by the UI scale.

#include <optional>
#include <utility>

#include "palewick/param_edit.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/widget.h"
#include "toolkit/render/display_list.h"

namespace palewick::widgets {

// The plot area: the bounds inset by 8 px on every side, at least 1 x 1.
// NaN sides give a 1 x 1 plot.
toolkit::Rectangle display_plot_area(toolkit::Rectangle bounds);

// The toolkit side of a display. `Self` is the display (the setters return
// it); `State` its tree state, void for a display that keeps none (then the
// tag is the toolkit's for widgets without state). The display writes draw,
// and update and mouse_interaction when it takes input.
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

 private:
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
