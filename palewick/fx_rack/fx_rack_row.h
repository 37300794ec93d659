#pragma once
// One row of the effects rack: the drag handle, the effect's On switch, its
// name, a small Mix knob and the Mix value. Pressing the row (anywhere no
// child took the press) selects the effect and starts dragging it; the row
// under the pointer shows the drop border while another effect is dragged.
//
//   for (std::uint8_t p = 0; p < 8; ++p) rows.push(fx_rack_row(rack, p, order.at(p), fx));
//
// The rows emit FxRackMessage; their switch's and knob's edits come as its
// ParamEdit alternative. A drag on the Mix knob or a press on the switch is
// theirs alone: the row never sees it, so it never starts a reorder.

#include <array>
#include <cstdint>

#include "fernhook/effects/kinds.h"
#include "fernhook/params/fx.h"
#include "palewick/fx_rack/fx_rack_state.h"
#include "toolkit/core/widget.h"
#include "toolkit/widgets/look.h"

namespace palewick::fx_rack {

// The name a row and the effect card show: "Filter" .. "Rotary".
const char* effect_name(EffectKind kind);

// A row's look: raised with a drop shadow when selected, a dark tint
// otherwise; a 1-px accent border on the drop target; the dragged row
// (`lifted`) keeps its surface under a tint of the accent.
toolkit::ContainerLook rack_row_style(Color accent, bool selected, bool drop_target, bool lifted = false);

toolkit::Element<FxRackMessage> fx_rack_row(const FxRackState& state, std::uint8_t position, EffectKind kind,
                                            const fernhook::params::FxParams& fx);

// The drag handle: six dots in two columns of three, as the braille "⠿"
// shows them (no embedded font has that glyph).
class GripDots final : public toolkit::Widget<FxRackMessage> {
 public:
  explicit GripDots(Color colour) : colour_(colour) {}
  toolkit::Sizing size() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;

 private:
  Color colour_;
};

// The dot centres of a handle in `bounds` (8 x 16): two columns 4 px apart,
// three rows 4 px apart, centred.
std::array<toolkit::Point, 6> grip_dot_centres(toolkit::Rectangle bounds);

inline constexpr float kRackRowHeight = 30;
inline constexpr float kRackMixDiameter = 24;

}  // namespace palewick::fx_rack
