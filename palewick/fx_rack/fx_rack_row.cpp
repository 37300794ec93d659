/*
 * Builds one rack row as a row of elements inside a fixed-height container inside a mouse area,
 * along with the row looks and the grip handle it draws itself. fx_rack_row reads the effect's On
 * switch, its Mix parameter and the rack state. rack_row_style turns the selected, drop-target and
 * lifted flags into the container's look. Child widgets that emit ParamEdit are mapped through
 * lift into FxRackMessage, while the mouse area sends Press, Enter and Exit for the row itself.
 * GripDots sizes itself to kGripSize and paints the six dots that grip_dot_centres places.
 */
#include "palewick/fx_rack/fx_rack_row.h"

#include <string>

#include "palewick/metrics.h"
#include "palewick/painters.h"
#include "palewick/panels/xy_pad.h"
#include "palewick/styles.h"
#include "palewick/widgets/knob.h"
#include "palewick/widgets/toggles.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/mouse_area.h"
#include "toolkit/widgets/text.h"

namespace palewick::fx_rack {
namespace {

using toolkit::Element;
using toolkit::Length;

constexpr float kNameSize = 12;
constexpr float kMixTextSize = 11;
constexpr float kMixTextWidth = 36;
constexpr toolkit::Size kGripSize{8, 16};
constexpr float kGripPitch = 4;
constexpr float kGripDotRadius = 1.1f;

// Wraps a child's edit as the ParamEdit alternative, so the toggle and knob elements can sit in a
// row of FxRackMessage.
FxRackMessage lift(ParamEdit e) { return FxRackMessage{e}; }

}  // namespace

const char* effect_name(EffectKind kind) {
  static constexpr const char* kNames[] = {"Filter", "Distortion", "Chorus", "Flanger",
                                           "Delay",  "Reverb",     "EQ",     "Rotary"};
  const auto i = std::size_t(kind);
  // An index past the table, such as a kind cast from an unknown number, names the first entry
  // rather than reading past the end.
  return i < std::size(kNames) ? kNames[i] : kNames[0];
}

toolkit::ContainerLook rack_row_style(Color accent, bool selected, bool drop_target, bool lifted) {
  toolkit::ContainerLook look;
  if (selected) {
    look.background = raised_gradient();
    look.shadow = DROP_SHADOW;
  } else {
    look.background = Color{0, 0, 0, 0.18f};
  }
  // This runs after the selected branch, so a lifted row gets the accent-tinted gradient yet keeps
  // the drop shadow when it is also selected.
  if (lifted) look.background = raised_gradient(lerp_color(RAISED_TOP, accent, 0.12f), lerp_color(RAISED_BOTTOM, accent, 0.06f));
  // The 6 px corner radius applies to every row; only the drop target gets a visible 1 px border.
  look.border = toolkit::render::Border{drop_target ? accent : Color::TRANSPARENT, drop_target ? 1.0f : 0.0f, 6};
  return look;
}

std::array<toolkit::Point, 6> grip_dot_centres(toolkit::Rectangle bounds) {
  const toolkit::Point c = bounds.center();
  std::array<toolkit::Point, 6> dots;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 2; ++col) {
      // Columns sit at -0.5 and +0.5 pitches (x - 2 and x + 2) and rows at -1, 0 and +1 (y - 4, y,
      // y + 4); dots[row * 2 + col] orders them row by row, left then right.
      dots[std::size_t(row * 2 + col)] = {c.x + (float(col) - 0.5f) * kGripPitch, c.y + float(row - 1) * kGripPitch};
    }
  }
  return dots;
}

toolkit::Sizing GripDots::size() const { return {toolkit::px(kGripSize.width), toolkit::px(kGripSize.height)}; }

toolkit::Node GripDots::layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) {
  // Resolves the fixed 8 x 16 within the parent's limits; draw then centres the dots on whatever
  // bounds result.
  return toolkit::leaf::resolved(limits, size(), kGripSize);
}

void GripDots::draw(const toolkit::Tree&, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                    const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle&) const {
  for (const toolkit::Point p : grip_dot_centres(layout.bounds())) fill_disc(r, colour_, p.x, p.y, kGripDotRadius);
}

Element<FxRackMessage> fx_rack_row(const FxRackState& state, std::uint8_t position, EffectKind kind,
                                   const fernhook::params::FxParams& fx) {
  const framework::BoolParam& on_param = fx.on_switch(kind);
  const bool on = on_param.value();
  const bool drop_target = state.is_drop_target(position, kind);
  const bool selected = state.selected == kind;
  // dragged holds an EffectKind number, so kind is cast the same way for the comparison; kNoEffect
  // matches no row.
  const bool lifted = state.dragged == std::uint8_t(kind);
  const framework::FloatParam& mix = panels::effect_mix(fx, kind);

  toolkit::Row<FxRackMessage> row;
  row.spacing(px6()).align_items(toolkit::Alignment::Center).width(Length::fill());
  // The handle turns the accent colour on the row being dragged.
  row.push(GripDots(lifted ? state.accent : MID));
  row.push(Element<ParamEdit>(widgets::LedToggle(on_param, "On", state.accent)).map(lift));

  toolkit::Text<FxRackMessage> name(effect_name(kind));
  name.font(GEIST).size(kNameSize).line_height(LINE_HEIGHT).width(Length::fill()).color(on ? TEXT : MID);
  row.push(std::move(name));

  widgets::Knob knob(mix);
  // A switched-off effect greys its knob, and the name and value text below use MID alike.
  knob.diameter(kRackMixDiameter).text_size(kMixTextSize).accent(state.accent).disabled(!on);
  // The knob's track is drawn in LINE, which vanishes on the selected row's
  // raised surface: every row's knob sits in a dark socket, so the track reads
  // the same on all of them.
  toolkit::Container<ParamEdit> socket{Element<ParamEdit>(std::move(knob))};
  toolkit::ContainerLook socket_look;
  socket_look.background = TRACK_DARK;
  // A corner radius of half the 24 px diameter, 12, rounds the socket into a circle behind the
  // knob.
  socket_look.border = toolkit::render::Border{Color::TRANSPARENT, 0, kRackMixDiameter / 2};
  socket.look(socket_look);
  row.push(Element<ParamEdit>(std::move(socket)).map(lift));

  toolkit::Text<FxRackMessage> value(mix.normalized_value_to_string(mix.normalized_value(), true));
  value.font(GEIST_MONO)
      .size(kMixTextSize)
      .line_height(LINE_HEIGHT)
      .width(toolkit::px(kMixTextWidth))
      .align_x(toolkit::HAlign::Right)
      .color(on ? TEXT_DIM : MID);
  row.push(std::move(value));

  toolkit::Container<FxRackMessage> box{Element<FxRackMessage>(std::move(row))};
  box.width(Length::fill())
      .height(toolkit::px(kRackRowHeight))
      .padding(toolkit::Padding(0, 8))
      .align_y(toolkit::Alignment::Center)
      .look(rack_row_style(state.accent, selected, drop_target, lifted));

  toolkit::MouseArea<FxRackMessage> area{Element<FxRackMessage>(std::move(box))};
  // Press carries the kind, while Enter and Exit carry the position, since hover and drop work by
  // chain position and selection works by effect.
  area.on_press(Press{kind})
      .on_enter(Enter{position})
      .on_exit(Exit{position})
      .interaction(state.is_dragging() ? toolkit::Interaction::Grabbing : toolkit::Interaction::Grab);
  return area;
}

}  // namespace palewick::fx_rack
