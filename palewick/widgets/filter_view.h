#pragma once
// The Filter effect's live display: the filter's response in its mode, with
// one handle at the cutoff that drags cutoff (across) and resonance (up and
// down). The Filter panel builds it on every view:
//
//   FilterView view(fx.filter.cutoff, fx.filter.res, accent);
//   view.cutoff_hz = shown(cutoff);  view.resonance = shown(res);  view.mode = mode_index;
//   Element<ParamEdit>(std::move(view)).map(to_gui)
//
// The curve is the Filter effect's own response (fernhook's
// filter_response_magnitude) at 48000 Hz, whatever the host's rate: the
// state-variable filter with its own cutoff and resonance limits, so a
// resonant peak is drawn as high as it sounds. On the level axis +12 dB is
// the top of the plot and -48 dB its bottom; the curve is clamped to the
// plot. The handle sits on the response at the cutoff, held inside the
// display: a resonant peak far above the scale (+34 dB at full resonance)
// leaves it at the top, over the plot's upper edge, and the notch's null at
// the bottom, rather than over the panel's header or below the panel.
//
// Dragging moves the cutoff to the frequency under the cursor (20 Hz at the
// left edge, 20 kHz at the right) and the resonance by the vertical travel
// since the press, 160 px for its whole range, upwards increasing. A double
// click resets both.

#include <cstdint>
#include <vector>

#include "palewick/palette.h"
#include "palewick/widgets/display.h"
#include "palewick/widgets/handle_drag.h"

namespace palewick::widgets {

struct FilterCurveKey {
  std::uint8_t mode = 0;
  float cutoff_hz = 0, resonance = 0;
  toolkit::Size plot;
  friend bool operator==(const FilterCurveKey&, const FilterCurveKey&) = default;
};

struct FilterViewState {
  HandleDragState drag;
  float anchor_y = 0;           // the cursor's y at the press
  float anchor_resonance = 0;   // the resonance's unmodulated normalized value at the press
  mutable RecordedDrawing<FilterCurveKey> curve;
};

class FilterView final : public Display<FilterView, FilterViewState> {
 public:
  FilterView(const framework::Param& cutoff_param, const framework::Param& resonance_param, Color accent)
      : cutoff_param_(&cutoff_param), resonance_param_(&resonance_param), accent_(accent) {}

  // What to draw (the modulated values), filled in by the panel.
  float cutoff_hz = 1000;
  float resonance = 0;   // 0..1
  std::uint8_t mode = 0; // FilterMode: 0 low-pass, 1 high-pass, 2 band-pass, 3 notch; others draw low-pass

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;

 private:
  const framework::Param* cutoff_param_;
  const framework::Param* resonance_param_;
  Color accent_;
};

// ---- Geometry: numbers in, points out ---------------------------------------

// The height of a magnitude on the filter's level axis, as a fraction of the
// plot from its top: 0 at +12 dB, 0.2 at 0 dB, 1 at -48 dB; unclamped (above
// the top is negative). A magnitude of 0, or not a number, is taken as 1e-9
// (-180 dB): 3.2.
float filter_level(float magnitude);

// The magnitude the filter in `mode` (an index, others low-pass) has at `hz`.
float filter_magnitude_at(std::uint8_t mode, float cutoff_hz, float resonance, float hz);

// One point per whole pixel column of the plot, from the left edge: column i
// at 20 x 1000^(i / width) Hz, its level clamped into the plot. None for a
// width that is not a number.
std::vector<toolkit::Point> filter_curve(toolkit::Rectangle plot, std::uint8_t mode, float cutoff_hz,
                                         float resonance);

// The handle: at the cutoff across (the left edge below 20 Hz, the right
// above 20 kHz), at the response there up and down, held 4.5 px inside the
// plot's top and bottom edges, where its lit ring still lies inside the
// display (the middle of a plot too low for that).
toolkit::Point filter_handle(toolkit::Rectangle plot, std::uint8_t mode, float cutoff_hz, float resonance);

// The cutoff a drag asks for is freq_at (display.h) of the cursor's x.
// The normalized resonance a drag asks for at y, from the press: 160 px up
// for the whole range, clamped to 0..1.
float filter_resonance_at(float anchor_y, float anchor_resonance, float y);

}  // namespace palewick::widgets
