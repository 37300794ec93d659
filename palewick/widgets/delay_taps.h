#pragma once
// The Delay effect's live display. Above, the echoes on a time axis: the dry
// tap at 0 and the repeats at multiples of the delay time, each as high as
// its level after that many passes through the feedback (on a 48 dB scale),
// shading from the accent towards blue the more the loop filter darkens
// them. Below, "Feedback loop filter": the loop's low-cut and high-cut pair as
// it acts on the first repeat and on the third, from the effect's own
// coefficients at 48000 Hz. The Delay panel builds it on every view:
//
//   DelayTapsView v(d.lcut, d.hcut, accent);
//   v.time_s = delay_time_shown(d, lookup);  v.feedback = shown(d.fb);
//   if (!d.synced_time(120)) v.echo_params = DelayEchoParams{&d.time, &d.fb};
//   Element<ParamEdit>(std::move(v)).map(to_gui)
//
// Handles, in this order: the echo point at the top of the first repeat
// (time across, feedback up and down; only for a free delay time, so a synced
// delay has none and its other handles move up one index), then a loop point
// on the one-pass curve at each cut frequency (its frequency across).

#include <cstdint>
#include <optional>
#include <vector>

#include "palewick/palette.h"
#include "palewick/widgets/display.h"
#include "palewick/widgets/handle_drag.h"

namespace palewick::widgets {

// The two parameters the echo point edits.
struct DelayEchoParams {
  const framework::Param* time;      // "Delay Time", seconds
  const framework::Param* feedback;  // "Delay Feedback"
};

// Where the two parts sit, and the time the taps area spans.
struct DelayTapsLayout {
  toolkit::Rectangle plot;  // the display's plot area
  toolkit::Rectangle loop;  // the loop filter's plot
  float baseline = 0;       // the taps' baseline: the taps area's bottom
  float taps_height = 0;    // 0.58 of the plot, whole pixels
  float span_s = 0;         // seconds across the plot's width
};
DelayTapsLayout delay_taps_layout(toolkit::Rectangle bounds, float span_s);

// The seconds the taps area spans. A free delay shows the longest time its
// parameter can be set to (at least 0.6 s), so the echo point can reach it;
// a synced one 6.5 delay times, within 0.6 .. 8 s.
float delay_span_s(const std::optional<DelayEchoParams>& echo, float time_s);

// The height of a repeat of gain a as a fraction of the taps' full height: 1
// at 0 dB, 0 at -48 dB and below (and for a gain of 0 or NaN).
float echo_level(float gain);

// How much the loop filter darkens each pass, for the shading of the
// repeats: 0.12 for a loop band three decades wide or more, up to 0.62 with
// the high cut at or below the low cut.
float loop_darkness(float low_cut_hz, float high_cut_hz);

// One repeat as drawn: the top of its bar, its level and its colour.
struct DelayRepeat {
  toolkit::Point top;
  float level = 0;
  Color colour;
};
// The repeats j = 1 .. 63 while they stay above -48 dB and inside the plot.
std::vector<DelayRepeat> delay_repeats(const DelayTapsLayout& l, float time_s, float feedback, Color accent,
                                       float darkness);

// One point per whole pixel column of the loop plot: the loop filter's
// magnitude after `passes` passes, on the +6 .. -36 dB axis.
std::vector<toolkit::Point> loop_curve(const DelayTapsLayout& l, float low_cut_hz, float high_cut_hz, int passes);

// What the taps draw from (their shade darkens with the loop's cuts), and
// what the loop's plot draws from: a time or a feedback that moves leaves
// the loop's curves as they were recorded.
struct DelayTapsKey {
  float time_s = 0, feedback = 0, low_cut_hz = 0, high_cut_hz = 0, span_s = 0;
  toolkit::Size size;
  friend bool operator==(const DelayTapsKey&, const DelayTapsKey&) = default;
};
struct DelayLoopKey {
  float low_cut_hz = 0, high_cut_hz = 0;
  toolkit::Size size;
  friend bool operator==(const DelayLoopKey&, const DelayLoopKey&) = default;
};

struct DelayTapsState {
  HandleDragState drag;
  // Everything but the handles: the taps with their grid, then the loop's plot.
  mutable RecordedDrawing<DelayTapsKey> taps;
  mutable RecordedDrawing<DelayLoopKey> loop;
};

class DelayTapsView final : public Display<DelayTapsView, DelayTapsState> {
 public:
  enum class Handle : std::uint8_t { Echo, LowCut, HighCut };

  DelayTapsView(const framework::Param& low_cut_param, const framework::Param& high_cut_param, Color accent)
      : low_cut_param_(&low_cut_param), high_cut_param_(&high_cut_param), accent_(accent) {}

  // The parameters to edit: the echo point's, only for a free delay time.
  std::optional<DelayEchoParams> echo_params;
  // What to draw (modulated values).
  float time_s = 0.25f;
  float feedback = 0.3f;

  // The handles present, in index order.
  std::vector<Handle> handle_kinds() const;
  // Their points, in the same order.
  std::vector<toolkit::Point> handles(const DelayTapsLayout& l) const;
  // The parameters handle i moves; none past the last.
  GestureParams handle_params(std::size_t i) const;
  // The cut frequencies shown: the cut parameters' modulated values.
  float low_cut_hz() const;
  float high_cut_hz() const;

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;

 private:
  DelayTapsLayout layout_for(toolkit::Rectangle bounds) const;

  const framework::Param* low_cut_param_;
  const framework::Param* high_cut_param_;
  Color accent_;
};

// The echo point at the top of the first repeat (1 px above the baseline
// with no feedback), and a loop point on the one-pass curve at its cut.
toolkit::Point echo_point(const DelayTapsLayout& l, float time_s, float feedback);
toolkit::Point loop_point(const DelayTapsLayout& l, float cut_hz, float low_cut_hz, float high_cut_hz);

// What a drag of the echo point asks for at p: the time under its x (0 at
// the left edge), and the feedback whose level puts a repeat's top at its y:
// 1 at 0.9 of the taps' height above the baseline or higher, 10^(-2.4) at the
// baseline or below.
float echo_time_at(const DelayTapsLayout& l, float x);
float echo_feedback_at(const DelayTapsLayout& l, float y);

}  // namespace palewick::widgets
