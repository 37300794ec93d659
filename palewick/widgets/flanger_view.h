#pragma once
// The Flanger effect's live display: the comb response of the left and the
// right channel where the sweep has them now, between the responses at the
// two ends of the sweep, on a linear 0..10 kHz axis from +18 dB down to
// -36 dB.
//
// The Flanger panel builds it on every view with the values to draw (the
// modulated ones where modulation reaches them):
//
//   FlangerView view;                              // ACCENT left, CYAN right
//   view.rate_hz = synced_or_shown_rate;  view.depth_ms = shown(depth);  view.delay_ms = delay;
//   view.feedback = shown(fb);  view.mix = shown(mix);  view.phase = phase_deg / 360;  ...
//   Element<ParamEdit>(std::move(view)).map(to_gui)
//
// It takes no input. It animates from the clock, as the chorus display does.
// The curves are the Flanger's own comb (fernhook's flanger_comb_db) at
// 48000 Hz, for the delays its lines are read at (flanger_tap_delay).

#include <optional>
#include <string>
#include <vector>

#include "fernhook/effects/response.h"
#include "palewick/palette.h"
#include "palewick/widgets/animation.h"
#include "palewick/widgets/display.h"

namespace palewick::widgets {

// Where the flanger draws: the inner box 8 px inside the bounds, and the plot
// 30 px in from its left (the level labels), 14 px down and 4 px from its
// right, 16 px above its bottom (the frequency labels); every side at least
// 1, and inside the inner box when the box is too small for all that.
using FlangerLayout = LabelledPlot;
inline FlangerLayout flanger_layout(toolkit::Rectangle bounds) { return labelled_plot(bounds, 30, 14, 34, 30); }

// The delays a frame of the flanger draws, in samples at 48000 Hz, as its
// lines are read: the two channels now, and the two ends of the sweep.
struct FlangerDelays {
  float left = 1, right = 1, low = 1, high = 1;
};

// The part of the drawing that does not move: the grid, the labels and the
// curves at the ends of the sweep.
struct FlangerFrameKey {
  toolkit::Size plot;
  fernhook::effects::FlangerComb comb;
  float low = 0, high = 0;
  friend bool operator==(const FlangerFrameKey& a, const FlangerFrameKey& b) {
    return a.plot == b.plot && a.comb.feedback == b.comb.feedback && a.comb.mix == b.comb.mix &&
           a.comb.damp_hz == b.comb.damp_hz && a.low == b.low && a.high == b.high;
  }
};

// A text over the plot, recorded again only when it changes: where it goes
// (the plot, the texts' clip, and for the note whether it sits beside the
// legend or a line lower) and what it says.
struct FlangerTextKey {
  toolkit::Rectangle plot, clip;
  bool side_by_side = false;
  friend bool operator==(const FlangerTextKey&, const FlangerTextKey&) = default;
};
struct FlangerText {
  toolkit::render::Recorder drawing;
  std::optional<FlangerTextKey> key;
  std::string text;  // the note's, in memory kept from frame to frame
};

struct FlangerViewState {
  AnimationStart start;
  mutable RecordedDrawing<FlangerFrameKey> frame;
  mutable FlangerText legend, note;
  mutable std::string note_now;  // this frame's note, in memory kept from frame to frame
  // The moving curves' points and drawing, in memory kept from frame to frame.
  mutable std::vector<toolkit::Point> left, right;
  mutable toolkit::geometry::FramePool moving;
};

class FlangerView final : public AnimatedDisplay<FlangerView, FlangerViewState> {
 public:
  explicit FlangerView(Color left_colour = ACCENT, Color right_colour = CYAN)
      : left_colour(left_colour), right_colour(right_colour) {}

  // What to draw.
  float rate_hz = 0.3f;      // LFO rate (the synced rate at 120 BPM when synced)
  float depth_ms = 2;        // sweep depth
  float delay_ms = 3;        // centre delay
  float feedback = 0;        // -0.95..0.95
  float mix = 0.5f;          // 0..1
  float phase = 0.5f;        // the right channel's LFO offset, in turns
  float damp_hz = 20000;     // corner of the damping in the loop; 20000 and above: none
  bool triangle = false;     // the LFO shape: triangle, else sine
  Color left_colour, right_colour;

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
};

// ---- Geometry: numbers in, points out ---------------------------------------

// The comb settings of the view.
fernhook::effects::FlangerComb flanger_comb(const FlangerView& view);

// The delays at `elapsed_s`: the left LFO at rate x time, the right one
// `phase` turns on; the ends of the sweep at the LFO's -1 and +1. Never below
// 1 sample.
FlangerDelays flanger_delays(const FlangerView& view, double elapsed_s);

// The comb for a line read `delay` samples back, one point every other pixel
// column from the plot's left edge (0 Hz) to its right edge (10 kHz), each
// level held inside the plot (+18 dB at the top, -36 dB at the bottom).
std::vector<toolkit::Point> flanger_curve_points(toolkit::Rectangle plot, const fernhook::effects::FlangerComb& comb,
                                                 float delay);
// The same into `points`, whose memory it keeps.
void flanger_curve_points(toolkit::Rectangle plot, const fernhook::effects::FlangerComb& comb, float delay,
                          std::vector<toolkit::Point>& points);

// The note over the plot: how far apart the left channel's notches are for
// a line read `left_delay` samples back, or that a mix of 0 (up to 0.001)
// leaves the signal dry.
std::string flanger_note(float mix, float left_delay);
// The same into `note`, whose memory it keeps.
void flanger_note(float mix, float left_delay, std::string& note);

}  // namespace palewick::widgets
