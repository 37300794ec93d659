#pragma once
// The Chorus effect's live display: how each voice's delay moved over the
// last three seconds, on a 0..40 ms scale, the voices coloured from the left
// channel's colour to the right one's by where they sit in the stereo field,
// and, while the tone filter is in, a small inset with its response.
//
// The Chorus panel builds it on every view with the values to draw (the
// modulated ones where modulation reaches them):
//
//   ChorusView view;                               // ACCENT left, CYAN right
//   view.rate_hz = synced_or_shown_rate;  view.depth_ms = shown(depth);  view.delay_ms = delay;
//   view.voices = voices;  view.spread = spread;  view.phase = phase_deg / 360;  ...
//   Element<ParamEdit>(std::move(view)).map(to_gui)
//
// It takes no input. It animates from the clock: every draw shows the
// traces at the time since the display was first drawn, so it moves whenever
// the window redraws. The sweep and the drift are the Chorus effect's own
// (fernhook's chorus_sweep at 48000 Hz): the shortest delay is one sample, as
// the voices read it, and the drift's band is the room the depth leaves.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "palewick/palette.h"
#include "palewick/widgets/animation.h"
#include "palewick/widgets/display.h"
#include "toolkit/render/geometry.h"

namespace palewick::widgets {

// Where the chorus draws: the inner box 8 px inside the bounds, and the plot
// 30 px in from its left (the delay labels), 14 px down (the caption) and
// 4 px from its right, 8 px above its bottom (the "now" caption); every side
// at least 1, and inside the inner box when the box is too small for all that.
using ChorusLayout = LabelledPlot;
inline ChorusLayout chorus_layout(toolkit::Rectangle bounds) { return labelled_plot(bounds, 30, 14, 34, 22); }

// The part of the drawing that moves with none of the traces: keyed by
// everything it is drawn from.
struct ChorusFrameKey {
  toolkit::Size plot;
  float delay_ms = 0, depth_ms = 0, drift = 0, tone_hz = 0;
  unsigned voices = 0;
  Color tone_colour;
  friend bool operator==(const ChorusFrameKey&, const ChorusFrameKey&) = default;
};

// Everything the traces are drawn from but the time.
struct ChorusTraceKey {
  toolkit::Rectangle plot;
  float rate_hz = 0, depth_ms = 0, delay_ms = 0, spread = 0, phase = 0;
  unsigned voices = 0;
  bool triangle = false;
  Color left_colour, right_colour;
  friend bool operator==(const ChorusTraceKey&, const ChorusTraceKey&) = default;
};

// A finished piece of the traces (the steps from `start` on), in its own
// coordinates.
struct ChorusTracePiece {
  long start = 0;
  toolkit::geometry::Geometry traces;
};

struct ChorusViewState {
  AnimationStart start;
  mutable RecordedDrawing<ChorusFrameKey> grid;    // under the traces
  mutable RecordedDrawing<ChorusFrameKey> legend;  // over them: the voice count and the tone inset
  // The finished pieces that show, oldest first, drawn from `pieces_key`.
  mutable std::optional<ChorusTraceKey> pieces_key;
  mutable std::vector<ChorusTracePiece> pieces;
  // The memory the pieces are made in, kept from frame to frame; the points
  // of one of them.
  mutable toolkit::geometry::FramePool piece_frames{32};
  mutable std::array<std::vector<toolkit::Point>, 4> points;
};

class ChorusView final : public AnimatedDisplay<ChorusView, ChorusViewState> {
 public:
  explicit ChorusView(Color left_colour = ACCENT, Color right_colour = CYAN)
      : left_colour(left_colour), right_colour(right_colour) {}

  // What to draw.
  float rate_hz = 0.8f;     // LFO rate (the synced rate at 120 BPM when synced)
  float depth_ms = 4;       // sweep depth
  float delay_ms = 12;      // centre delay
  float spread = 1;         // 0..1: how far apart the voices sit in the stereo field
  float phase = 0.25f;      // LFO offset from one voice to the next, in turns
  float tone_hz = 20000;    // tone filter corner; 20000 and above: off
  float drift = 0;          // 0..1
  std::uint8_t voices = 2;  // 0 draws one, above 4 four
  bool triangle = false;    // the LFO shape: triangle, else sine
  Color left_colour, right_colour;

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
};

// ---- Geometry: numbers in, points out ---------------------------------------

// The height of a delay on the plot: 0 ms at the bottom edge, 40 ms at the
// top; beyond them unclamped.
float chorus_delay_y(toolkit::Rectangle plot, float delay_ms);

// The voices drawn: 1..4 as they are, 0 as 1, more than 4 as 4.
unsigned chorus_voices_drawn(std::uint8_t voices);

// The sweep the voices make, in ms: the depth the effect allows around the
// delay (its reads stay 1 sample or more behind), and the room left for the
// drift each way. Both 0 for a delay of 1 sample or less.
struct ChorusSweepMs {
  float depth = 0, drift_room = 0;
};
ChorusSweepMs chorus_sweep_ms(float delay_ms, float depth_ms);

// How far the drift can take the delay either way, in ms: 1.6 ms at drift 1,
// held to the room the sweep leaves; 0 without drift.
float chorus_drift_band_ms(const ChorusView& view);

// The colour of voice `index`: from the left colour (hard left) to the right
// one (hard right) by its pan; a single voice, in the middle, takes the colour
// halfway.
Color chorus_voice_colour(const ChorusView& view, unsigned index);

// Voice `index`'s delay over the last three seconds at `elapsed_s`, from the
// plot's left edge (three seconds ago) to its right edge (now): a point every
// 3 px, at whole steps of the time 3 px stand for (the first at or just
// before the left edge), then one at now; each at the delay the voice's LFO
// gave it then, and on the triangle a point at each corner in between. None
// for a plot width or a time that is not a number.
std::vector<toolkit::Point> chorus_voice_trace(const ChorusView& view, unsigned index, double elapsed_s,
                                               toolkit::Rectangle plot);

// The tone filter's response in the inset `box`: 118 points one pixel apart
// from 100 Hz (6 px in) to about 19 kHz, 0 dB 8 px below the box's top and
// 24 dB down (or more) 28 px lower.
std::vector<toolkit::Point> chorus_tone_points(toolkit::Rectangle box, float tone_hz);

// The inset's box, in the plot's top right corner: 130 x 50, 8 px in from the
// right, 6 px down.
toolkit::Rectangle chorus_tone_box(toolkit::Rectangle plot);

}  // namespace palewick::widgets
