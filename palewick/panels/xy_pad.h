#pragma once
// The XY pad of an effect panel: one puck that plays two of the effect's knob
// parameters at once (X to the right, Y upward), the wheel on the effect's
// Mix, and the two axis rows that choose which knobs the axes drive.
//
//   XyPad pad(x_knob.param, y_knob.param, mix, accent);
//   pad.x_label = "Size";  pad.x_modulated = lookup(x_knob.target);
//   Element<ParamEdit>(std::move(pad)).map(lift)
//
// A press jumps both values to the cursor (Shift: they stay, and the drag
// moves them a tenth as far); a double click resets both; the wheel moves
// Mix by 0.03 of its range per line. The pad keeps no value of its own
// between gestures: the puck stands where the parameters (or their live
// modulation) put it at every draw. A pad dropped mid-drag, or rebuilt on
// other axes (the host moved an axis choice), leaves the Ends of both axes to
// the editor's list of abandoned gesture ends.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fernhook/effects/kinds.h"
#include "fernhook/params/fx.h"
#include "palewick/gesture.h"
#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "toolkit/core/click.h"
#include "toolkit/core/widget.h"

namespace palewick::panels {

// ---- Persistent state ----------------------------------------------------------

struct XyPadState {
  std::optional<toolkit::mouse::Click> last_click;
  toolkit::Modifiers modifiers;  // only Shift is read
  OpenGesture gesture;                    // on both axes, from the press to the release
  toolkit::Point last_cursor;            // at the press and at each drag step
  std::pair<float, float> current{0, 0};  // the pad's own normalized pair during a drag, unsnapped
  bool hovered = false;

  bool dragging() const { return gesture.is_open(); }
};

// ---- The widget ------------------------------------------------------------------

class XyPad final : public toolkit::Widget<ParamEdit> {
 public:
  XyPad(const framework::Param& x_param, const framework::Param& y_param, const framework::Param* mix_param,
        Color accent)
      : x_param_(&x_param), y_param_(&y_param), mix_param_(mix_param), accent_(accent) {}

  XyPad& width(float w) { width_ = w; return *this; }    // 280 on the panels
  XyPad& height(float h) { height_ = h; return *this; }

  // What to show: the live modulated normalized values of the axis knobs, when
  // the modulation reaches them; the stored values otherwise.
  std::optional<float> x_modulated, y_modulated;
  std::string x_label, y_label;  // the knobs' short labels, for the readout

  toolkit::Sizing size() const override { return {toolkit::px(width_), toolkit::px(height_)}; }
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<XyPadState>(); }
  toolkit::State state() const override { return toolkit::State::make<XyPadState>(); }
  void diff(toolkit::Tree& tree) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout,
                                         toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  bool is_dragging(const toolkit::Tree& tree) const override;

  // The pair the puck stands at: the modulated values where present, else the stored ones.
  std::pair<float, float> shown_pair() const;
  // The two parameters' stored normalized values.
  std::pair<float, float> base_pair() const;

 private:
  void set_pair(std::pair<float, float> pair, toolkit::Shell<ParamEdit>& shell) const;

  const framework::Param* x_param_;
  const framework::Param* y_param_;
  const framework::Param* mix_param_;
  Color accent_;
  float width_ = 280, height_ = 280;
};

// ---- Geometry: numbers in, points out ----------------------------------------------

// The field the puck moves in: the bounds inset by 16 px on every side, at
// least 1 x 1.
toolkit::Rectangle pad_field(toolkit::Rectangle bounds);
// Where a normalized pair lies: u from the field's left edge to its right, v
// from its bottom edge up to its top.
toolkit::Point pad_point(toolkit::Rectangle field, std::pair<float, float> pair);
// The pair under a point, each component clamped to 0..1 (NaN gives 0);
// outside the field it is pinned to the nearest edge.
std::pair<float, float> pad_pair_at(toolkit::Rectangle field, toolkit::Point p);
// A fine (Shift) step: the cursor's travel over the field's size times 0.1,
// v against the screen's y; clamped to 0..1 (NaN gives 0).
std::pair<float, float> pad_fine_step(toolkit::Rectangle field, std::pair<float, float> from, toolkit::Vector travel);
// The Mix value a wheel step asks for: 0.03 per line, a line being 40 px of a
// pixel scroll; clamped to 0..1.
float pad_wheel_mix(float mix_normalized, const toolkit::mouse::ScrollDelta& delta);
// The readout box beside the puck: right of it and above, flipped to the left
// near the bounds' right edge and below near their top, at least 4 px inside
// the left edge. `text_width_px` is the wider of the two lines.
toolkit::Rectangle pad_readout_box(toolkit::Rectangle bounds, toolkit::Point puck, float text_width_px);

// ---- The axis rows and the pad block -------------------------------------------------

// The knob an axis may choose: shown as its label.
struct AxisChoice {
  std::string label;
  std::size_t index = 0;  // into the effect's knob list
  friend bool operator==(const AxisChoice& a, const AxisChoice& b) { return a.index == b.index; }
};

// The modulation lookup of a panel: the live normalized value of a knob
// target, when some route reaches it.
using ModLookup = std::function<std::optional<float>(fernhook::effects::FxTarget)>;

// What the axis rows and the pad read: the effect's knobs and the modulation.
struct PadContext {
  std::vector<fernhook::params::FxKnob> knobs;
  ModLookup lookup;
  Color accent = ACCENT;
};

// The choices of an axis: every knob but the one the other axis drives.
std::vector<AxisChoice> axis_choices(const std::vector<fernhook::params::FxKnob>& knobs, std::size_t excluded_index);
// The normalized value an axis row shows for a knob: the lookup's when the
// knob has a target and the lookup answers, else the stored one.
float axis_shown_value(const PadContext& context, const fernhook::params::FxKnob& knob);

// One axis row: the letter, the list of knobs (choosing one sets the axis
// parameter in one step) and the driven knob's value text.
toolkit::Element<ParamEdit> pad_axis_row(const PadContext& context, const framework::Param& axis_param,
                                         std::size_t current_index, std::size_t excluded_index, std::string letter);

// The Mix parameter of an effect.
const framework::FloatParam& effect_mix(const fernhook::params::FxParams& fx, fernhook::effects::EffectKind kind);

// The pad block of an effect: the Y row, the pad, the X row and the hint,
// 280 wide.
toolkit::Element<ParamEdit> xy_pad_column(const fernhook::params::FxParams& fx, fernhook::effects::EffectKind kind,
                                          const ModLookup& lookup, Color accent);

inline constexpr float kPadSize = 280;

}  // namespace palewick::panels
