#pragma once
// Sizes of the editor, which all scale with one UI scale factor, and the two
// axes the live displays share.
//
// The scale is kept per thread: the editor sets it from its window's size
// while it builds a view (UiScaleScope) and puts the previous value back
// afterwards, so every px() call made during that build sees the zoom of that
// window, and two windows on two threads never see each other's. Outside a
// view build it is 1.0. Widgets keep the sizes they were built with.
//
// palewick::px returns a scaled float; toolkit::px makes a fixed Length.

#include <cmath>

#include "framework/core/editor.h"

namespace palewick {

namespace detail {
inline thread_local float ui_scale_value = 1.0f;
}

// The UI scale factor of the calling thread; 1.0 until set.
inline float ui_scale() { return detail::ui_scale_value; }

// Sets the calling thread's scale; a value that is not a positive finite
// number sets 1.0.
inline void set_ui_scale(float scale) {
  detail::ui_scale_value = (std::isfinite(scale) && scale > 0.0f) ? scale : 1.0f;
}

// Sets the scale for its lifetime and restores the previous one.
class UiScaleScope {
 public:
  explicit UiScaleScope(float scale) : previous_(ui_scale()) { set_ui_scale(scale); }
  ~UiScaleScope() { detail::ui_scale_value = previous_; }
  UiScaleScope(const UiScaleScope&) = delete;
  UiScaleScope& operator=(const UiScaleScope&) = delete;

 private:
  float previous_;
};

// round(v x ui_scale), in 32-bit floats, halves away from zero (2.5 -> 3).
inline float px(float v) { return std::round(v * ui_scale()); }
inline float px16() { return px(16); }
inline float px12() { return px(12); }
inline float px10() { return px(10); }
inline float px8() { return px(8); }
inline float px6() { return px(6); }
inline float px4() { return px(4); }

// The scale at which a view laid out for the base size fits the given size:
// the smaller of the two ratios (one that is not a number yields to the
// other), clamped to 1.0..1.75. A base that is not positive, or no usable
// ratio at all, gives 1.0.
float fit_zoom(float width, float height, float base_width, float base_height);

// A scale above 0 becomes the window's scale factor; 0, negative and NaN leave it.
inline void scale_factor_guard(framework::EditorWindowState& window_state, float scale) {
  if (scale > 0.0f) window_state.scale.store(scale, std::memory_order_relaxed);
}

// The logarithmic frequency axis: 20 Hz at 0 to 20 kHz at 1, clamped; below
// 20 Hz and for NaN the result is 0.
float freq_to_unit(float hz);
// The level axis: +6 dB at 0 (the top) to -48 dB at 1 (the bottom), clamped;
// NaN gives 1.
float db_to_unit(float db);

}  // namespace palewick
