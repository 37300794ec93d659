#pragma once
// A passive plot of a few frequency responses on the 20 Hz - 20 kHz log axis
// and the +6 .. -48 dB level axis, each curve with its legend. The organ page
// shows the voicing curves in it:
//
//   ToneCurves<GuiMessage>({{flute_db, "~ flute", FLUTE_COLOUR}, {reed_db, "M reed", REED_COLOUR}})
//
// It keeps no state, edits nothing and ignores all input; every frame is drawn
// from its curves.

#include <string>
#include <utility>
#include <vector>

#include "palewick/palette.h"
#include "toolkit/core/widget.h"

namespace palewick::widgets {

// One response in dB, its values equally spaced on the log axis from 20 Hz
// (the first) to 20 kHz (the last); the plot resamples it to its width.
struct ToneCurve {
  std::vector<float> values;
  std::string name;  // the legend
  Color colour;      // stroke, legend and (alone in the plot) the tint under it
};

// Plot geometry: the area 8 px inside the bounds, at least 1 x 1.
toolkit::Rectangle tone_plot_area(toolkit::Rectangle bounds);
// One point per pixel column of the plot (at least two): the curve's values
// interpolated in straight lines; a value that is not finite sits at -54 dB,
// and levels beyond the axis lie on its edges. Empty for fewer than two values.
std::vector<toolkit::Point> tone_curve_points(toolkit::Rectangle plot, const std::vector<float>& values);
// Draws the screen, the grid, the curves and their legends; the labels are
// clipped to the viewport.
void draw_tone_curves(toolkit::render::Renderer& r, toolkit::Rectangle bounds, const std::vector<ToneCurve>& curves,
                      toolkit::Rectangle viewport);

template <class Message>
class ToneCurves final : public toolkit::Widget<Message> {
 public:
  explicit ToneCurves(std::vector<ToneCurve> curves) : curves_(std::move(curves)) {}
  ToneCurves& width(toolkit::Length w) {
    width_ = w;
    return *this;
  }
  ToneCurves& height(toolkit::Length h) {
    height_ = h;
    return *this;
  }

  toolkit::Sizing size() const override { return {width_, height_}; }
  toolkit::Node layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) override {
    return toolkit::leaf::atomic(limits, size());
  }
  void draw(const toolkit::Tree&, toolkit::render::Renderer& r, const toolkit::DrawStyle&, const toolkit::Node& layout,
            toolkit::Cursor, const toolkit::Rectangle& viewport) const override {
    draw_tone_curves(r, layout.bounds(), curves_, viewport);
  }

 private:
  std::vector<ToneCurve> curves_;
  toolkit::Length width_ = toolkit::Length::fill();
  toolkit::Length height_ = toolkit::Length::fill();
};

}  // namespace palewick::widgets
