/*
 * Draws and drives a segmented selector bound to one discrete parameter. The geometry helpers
 * split the bounds into equal segments inside a well, and draw and hit testing share one
 * segment_rect, so a drawn segment and its clickable area agree. The selection is worked out from
 * the parameter on every call: draw raises the segment of the modulated value, while update
 * compares a press with the unmodulated value. When they differ, update emits the edit through
 * press_edit. The only tree state is the segment hovered at the last cursor move.
 */
#include "palewick/widgets/segmented.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "palewick/canvas.h"
#include "palewick/painters.h"

namespace palewick::widgets {
namespace {

constexpr float kInset = 2;  // the well around and between the segments
constexpr float kWellRadius = 8;
constexpr float kSegmentRadius = 6;
// This is the widest a waveform glyph gets; draw narrows it to the segment width minus 6 px.
constexpr float kGlyphWidth = 22;
constexpr float kGlyphHeight = 12;
// The number of straight pieces in a waveform glyph; its polyline has one more point than this.
constexpr int kGlyphSteps = 48;

// The highest index of a parameter's values (at least 1, so a division by it is safe).
std::int32_t steps_of(const framework::Param& param) { return std::max(param.value_count(), 2) - 1; }

// The stored index; a choice stored outside its list counts as its first value.
std::int32_t stored_index(const framework::Param& param) {
  const float stored = param.unmodulated_plain_value();
  // A switch counts as on above the midpoint, so a stored 0.7 gives 1.
  if (param.kind() == framework::ParamKind::Bool) return stored > 0.5f ? 1 : 0;
  // The negated range test also catches NaN, which fails both comparisons; e.g. a stored 7 with a
  // range of 0..4 yields the minimum, 0.
  if (!(stored >= param.plain_min() && stored <= param.plain_max())) return std::int32_t(param.plain_min());
  // In range, the plain value is rounded, e.g. 2.6 becomes 3.
  return std::int32_t(std::round(stored));
}

// The index a normalized value selects: 0 .. steps, 0 for NaN and below.
std::size_t segment_of(const framework::Param& param, float normalized) {
  const std::int32_t steps = steps_of(param);
  // Example: 3 values give steps 2, so normalized 0.3 rounds 0.6 to 1, and 0.8 rounds 1.6 to 2.
  const float index = std::round(normalized * float(steps));
  if (!(index > 0)) return 0;  // negative or NaN
  // Values past 1 are held at the last segment: normalized 1.4 with steps 2 rounds 2.8 to 3, then
  // min gives 2.
  return std::size_t(std::min(index, float(steps)));
}

}  // namespace

std::vector<SegmentLabel> text_labels(std::initializer_list<const char*> texts) {
  std::vector<SegmentLabel> labels;
  for (const char* t : texts) labels.push_back(SegmentLabel::of_text(t));
  return labels;
}

// Shape code 1 is a triangle over the fractional phase; every other code falls through to the
// sine.
float lfo_shape_level(int shape_code, float t) {
  if (shape_code == 1) {
    // Taking the fractional part makes the triangle periodic, also for negative t: t = -0.1 gives
    // a = 0.9.
    const float a = t - std::floor(t);
    if (a < 0.25f) return 4 * a;
    if (a < 0.75f) return 2 - 4 * a;
    // The last quarter climbs from -1 back to 0, e.g. a = 0.875 gives -0.5.
    return 4 * a - 4;
  }
  return std::sin(2 * std::numbers::pi_v<float> * t);
}

std::vector<SegmentLabel> wave_labels(std::initializer_list<int> shape_codes) {
  std::vector<SegmentLabel> labels;
  // Each function captures its code by value, so it stays usable after the initializer list is
  // gone.
  for (int code : shape_codes) labels.push_back(SegmentLabel::of_wave([code](float t) { return lfo_shape_level(code, t); }));
  return labels;
}

// Only the shown segment is raised and gets GEIST_MEDIUM text and the accent glyph; a hovered one
// is tinted but keeps the dim glyph; idle falls through to the dim look after the switch.
SegmentLook segment_look(SegmentStatus status, Color accent, toolkit::Font font) {
  switch (status) {
    case SegmentStatus::Shown:
      return {true, false, TEXT, GEIST_MEDIUM, accent};
    case SegmentStatus::Hovered:
      return {false, true, TEXT, font, TEXT_DIM};
    case SegmentStatus::Idle:
      break;
  }
  return {false, false, TEXT_DIM, font, TEXT_DIM};
}

toolkit::Rectangle segment_rect(toolkit::Rectangle bounds, std::size_t count, std::size_t i) {
  // A count of 0 is treated as 1 so the division stays defined.
  const float m = float(std::max<std::size_t>(count, 1));
  // The bounds minus two outer insets and count - 1 gaps, split evenly: 150 px wide with 3
  // segments gives (150 - 4 - 4) / 3 ≈ 47.33 px.
  const float w = (bounds.width - 2 * kInset - kInset * (m - 1)) / m;
  return {bounds.x + kInset + float(i) * (w + kInset), bounds.y + kInset, w, bounds.height - 2 * kInset};
}

std::optional<std::size_t> segment_hit(toolkit::Rectangle bounds, std::size_t count, toolkit::Point p) {
  // A point within the inset of the top or bottom edge misses; the negated test also rejects a NaN
  // y.
  if (!(p.y >= bounds.y + kInset && p.y < bounds.bottom() - kInset)) return std::nullopt;
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    const toolkit::Rectangle r = segment_rect(bounds, count, i);
    // The test is half-open: a point exactly on a segment's right edge lies in the following gap.
    if (r.x <= p.x && p.x < r.right()) return i;
  }
  return std::nullopt;
}

std::size_t shown_segment(const framework::Param& param) { return segment_of(param, param.normalized_value()); }

std::size_t stored_segment(const framework::Param& param) {
  // The unmodulated value is used, so a press is judged against what the user set.
  return segment_of(param, param.unmodulated_normalized_value());
}

void draw_wave_glyph(toolkit::render::Renderer& r, const std::function<float(float)>& wave, Color colour, float cx,
                     float cy, float w, float h) {
  // Levels outside -1..1 are clamped so the glyph stays within its h-high box.
  const auto level = [&](float t) { return std::clamp(wave(t), -1.0f, 1.0f); };
  // One path through the 49 points: the same line as 48 joined segments.
  std::vector<toolkit::Point> points;
  points.reserve(kGlyphSteps + 1);
  // Screen y grows downward, so subtracting level times h/2 puts positive levels above cy.
  points.push_back({cx - w / 2, cy - level(0) * h / 2});
  for (int k = 1; k <= kGlyphSteps; ++k) {
    const float t = float(k) / kGlyphSteps;
    // A function that takes the fractional phase, as the triangle does, would wrap to phase 0 at t
    // = 1; 0.9999 keeps the last point at the end of the cycle.
    points.push_back({cx - w / 2 + t * w, cy - level(std::min(t, 0.9999f)) * h / 2});
  }
  stroke_polyline(r, std::move(points), colour, 1.5f);
}

// The parameter is kept by address, so it must stay alive while the widget draws or handles
// events.
Segmented::Segmented(const framework::Param& param, std::vector<SegmentLabel> labels, toolkit::Length width)
    : param_(&param), labels_(std::move(labels)), width_(width) {}

// The setters return the widget so calls chain after the constructor.
Segmented& Segmented::text_size(float size) {
  text_size_ = size;
  return *this;
}
Segmented& Segmented::font(toolkit::Font font) {
  font_ = font;
  return *this;
}
Segmented& Segmented::accent(Color accent) {
  accent_ = accent;
  return *this;
}

// The height is always kSegmentedHeight; only the width is chosen by the caller.
toolkit::Sizing Segmented::size() const { return {width_, toolkit::Length::fixed(kSegmentedHeight)}; }

toolkit::Node Segmented::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) {
  return toolkit::leaf::atomic(limits, size());
}

// Shown is tested before hovered, so hovering the raised segment does not tint it.
SegmentStatus Segmented::status(const SegmentedState& state, std::size_t segment) const {
  if (segment == shown_segment(*param_)) return SegmentStatus::Shown;
  if (state.hovered == segment) return SegmentStatus::Hovered;
  return SegmentStatus::Idle;
}

void Segmented::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                     const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const toolkit::Rectangle bounds = layout.bounds();
  // The well is painted first so the segments draw over it.
  paint_well(r, bounds, kWellRadius, 1);
  const SegmentedState& state = tree.state_as<SegmentedState>();
  // labels_.size() is passed to segment_rect just as update passes it to segment_hit, so the drawn
  // and hit segments line up.
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const toolkit::Rectangle seg = segment_rect(bounds, labels_.size(), i);
    const SegmentLook look = segment_look(status(state, i), accent_, font_);
    if (look.raised) paint_raised(r, seg, kSegmentRadius, RAISED_TOP, RAISED_BOTTOM, 1);
    if (look.tinted) fill_rounded(r, seg, HOVER_TINT, kSegmentRadius);
    const toolkit::Point c = seg.center();
    const SegmentLabel& label = labels_[i];
    if (label.is_wave()) {
      // Glyph room is the segment width less 6 px, capped at kGlyphWidth: a 15 px segment gives 9
      // px, and the glyph is never narrower than 1 px.
      const float room = std::min(kGlyphWidth, seg.width - 6);
      draw_wave_glyph(r, label.wave, look.glyph, c.x, c.y, std::isnan(room) ? kGlyphWidth : std::max(room, 1.0f),
                      kGlyphHeight);
    } else {
      // The text is laid out in a box the size of the segment and centred on the segment's centre.
      r.fill_text(toolkit::render::Text{label.text, seg.size(), text_size_, LINE_HEIGHT, look.font,
                                        toolkit::HAlign::Center, toolkit::VAlign::Center},
                  c, look.text, viewport);
    }
  }
}

void Segmented::press_edit(std::size_t segment, std::vector<ParamEdit>& out) const {
  const framework::Param& p = *param_;
  const std::int32_t steps = steps_of(p);
  // The segment is clamped to the last value and turned into a normalized position: 3 values
  // (steps 2) and segment 5 give 2 / 2 = 1.0.
  const float target_normalized = float(std::min<std::size_t>(segment, std::size_t(steps))) / float(steps);
  const std::int32_t target =
      p.kind() == framework::ParamKind::Bool ? (segment != 0 ? 1 : 0) : index_of(p, target_normalized);
  const ParamRef ref = ParamRef::of(p);
  out.push_back(ParamEdit::begin(ref));
  // When the target equals the stored value, only the Begin and End are emitted.
  if (target != stored_index(p)) out.push_back(ParamEdit::set(ref, normalized_of(p, target)));
  out.push_back(ParamEdit::end(ref));
}

void Segmented::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                       toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  SegmentedState& state = tree.state_as<SegmentedState>();
  // Without a cursor position nothing is hit, so the next move clears the hover.
  const std::optional<std::size_t> hit =
      cursor.available() ? segment_hit(layout.bounds(), labels_.size(), *cursor.position()) : std::nullopt;
  if (toolkit::is_cursor_move(event)) {
    // A redraw is requested only when the hovered segment changes.
    if (state.hovered != hit) {
      state.hovered = hit;
      shell.request_redraw();
    }
  } else if (toolkit::is_left_press(event) && hit) {
    // Against the value the user set: under the host's modulation the shown
    // segment may be another one, and a press on it still sets it.
    if (*hit != stored_segment(*param_)) {
      press_edit(*hit, shell.messages());
      shell.request_redraw();
    }
    // The press is captured even when it changes nothing.
    shell.capture_event();
  }
}

toolkit::Interaction Segmented::mouse_interaction(const toolkit::Tree&, const toolkit::Node& layout,
                                                  toolkit::Cursor cursor, const toolkit::Rectangle&) const {
  // The pointer shows only over a segment, not over the well's border or the gaps.
  if (cursor.available() && segment_hit(layout.bounds(), labels_.size(), *cursor.position())) {
    return toolkit::Interaction::Pointer;
  }
  return toolkit::Interaction::None;
}

}  // namespace palewick::widgets
