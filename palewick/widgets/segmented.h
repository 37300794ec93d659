#pragma once
// The selector for a parameter with a few discrete values: a recessed well
// with one segment per value, the current value's segment raised. A press on
// another segment edits the parameter in one gesture (Begin, Set, End); a
// segment shows a short text or a small waveform glyph.
//
//   Element<ParamEdit>(Segmented(p.bass_level, text_labels({"p", "mf", "f"}), toolkit::px(150))).map(to_gui)
//
// It binds a choice, an integer or a switch alike: segment i stands for the
// parameter's i-th value from its minimum, and labels beyond the last value
// select the last. The selection is never stored: it is read from the
// parameter at every draw and event, the raised segment from its shown
// (modulated) value, and a press compares with the value the user set.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "toolkit/core/widget.h"

namespace palewick::widgets {

// A segment's label: a text, or a waveform drawn from a function of the
// phase 0..1 to a level (clamped to -1..1 when drawn).
struct SegmentLabel {
  std::string text;
  std::function<float(float)> wave;  // set for a waveform glyph

  static SegmentLabel of_text(std::string text) { return {std::move(text), {}}; }
  static SegmentLabel of_wave(std::function<float(float)> wave) { return {{}, std::move(wave)}; }
  bool is_wave() const { return bool(wave); }
};
std::vector<SegmentLabel> text_labels(std::initializer_list<const char*> texts);
// Waveform labels of LFO shape codes: 1 a triangle, any other code a sine.
std::vector<SegmentLabel> wave_labels(std::initializer_list<int> shape_codes);
// The level of an LFO shape code at phase t: the triangle rises from 0 to 1
// at a quarter, falls to -1 at three quarters; the sine is sin(2 pi t).
float lfo_shape_level(int shape_code, float t);

enum class SegmentStatus : std::uint8_t { Idle, Hovered, Shown };
struct SegmentLook {
  bool raised = false;  // the shown segment stands out of the well
  bool tinted = false;  // a hovered one gets a faint tint
  Color text;
  toolkit::Font font;
  Color glyph;
};
SegmentLook segment_look(SegmentStatus status, Color accent, toolkit::Font font);

struct SegmentedState {
  std::optional<std::size_t> hovered;  // the segment under the pointer at the last move
};

class Segmented final : public toolkit::Widget<ParamEdit> {
 public:
  Segmented(const framework::Param& param, std::vector<SegmentLabel> labels, toolkit::Length width);
  Segmented& text_size(float size);
  Segmented& font(toolkit::Font font);  // of the labels not shown; the shown one is Geist Medium
  Segmented& accent(Color accent);      // the shown waveform glyph

  toolkit::Sizing size() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<SegmentedState>(); }
  toolkit::State state() const override { return toolkit::State::make<SegmentedState>(); }
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                         toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;

 private:
  SegmentStatus status(const SegmentedState& state, std::size_t segment) const;
  void press_edit(std::size_t segment, std::vector<ParamEdit>& out) const;

  const framework::Param* param_;
  std::vector<SegmentLabel> labels_;
  toolkit::Length width_;
  float text_size_ = 11;
  toolkit::Font font_ = GEIST;
  Color accent_ = ACCENT;
};

// ---- Geometry: numbers in, rectangles and indices out ----

inline constexpr float kSegmentedHeight = 28;

// Segment i of `count` (at least one): the well shows 2 px around the segments
// and 2 px between neighbours.
toolkit::Rectangle segment_rect(toolkit::Rectangle bounds, std::size_t count, std::size_t i);
// The segment under a point: within 2 px of the top or bottom edge, in a gap
// or outside, none.
std::optional<std::size_t> segment_hit(toolkit::Rectangle bounds, std::size_t count, toolkit::Point p);
// The segment drawn raised, the one of the value after the host's
// modulation: 0 .. value count - 1 (0 for NaN).
std::size_t shown_segment(const framework::Param& param);
// The segment of the value the user set, which a press compares with.
std::size_t stored_segment(const framework::Param& param);

// A waveform glyph w x h centred on (cx, cy), positive levels up, 1.5 px wide.
void draw_wave_glyph(toolkit::render::Renderer& r, const std::function<float(float)>& wave, Color colour, float cx,
                     float cy, float w, float h);

}  // namespace palewick::widgets
