/*
 * Maps the rotary cabinet between metres and screen pixels, then draws and edits it. rotary_layout
 * picks where the axis sits and how many pixels a metre takes. rotary_microphones and
 * rotary_pointer use that layout to go from metres to pixels, and rotary_drag_at goes back. Draw
 * and update both take the layout from RotaryState::frozen while a drag holds one, so the handles
 * update hit-tests are the ones draw shows. Draw replays the still parts from one recorded
 * fragment while their key is unchanged, and strokes the two rotor pointers afresh at every frame.
 */
#include "palewick/widgets/rotary_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fernhook/effects/rotary.h"
#include "palewick/canvas.h"
#include "palewick/painters.h"

namespace palewick::widgets {
namespace {

namespace fx = fernhook::effects;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kLeftReach = 0.38f;  // m left of the axis: the back wall and a margin
constexpr float kMargin = 0.12f;     // m beyond the microphones or the horn
constexpr float kMicRing = 9;
constexpr float kMicDot = 5;

}  // namespace

RotaryLayout rotary_layout(toolkit::Rectangle bounds, float distance, float spread_deg) {
  const fx::MicPair mics = fx::RotaryFx::mic_positions(distance, spread_deg);
  const float horn = fx::kHornSource.radius;
  // To the right as far as the distance reaches at any spread: the mics lie on that circle.
  const float reach_x = std::max(std::hypot(mics[0].x, mics[0].y), horn) + kMargin;
  // mics[0] lies below the axis at +Spread/2, and the drawing is laid out symmetric about the
  // axis, so its y sets the reach both ways.
  const float reach_y = std::max(mics[0].y, horn) + kMargin;
  const toolkit::Rectangle area = display_plot_area(bounds);
  // For example, a distance of 0.9 m past the horn at Spread 0 gives reach_x = 1.02, so 1.40 m
  // spans a 280 px area at 200 px/m.
  const float by_width = area.width / (kLeftReach + reach_x);
  const float by_height = area.height / (2 * reach_y);
  // A NaN height ratio leaves the scale to the width alone.
  const float scale = std::isnan(by_height) ? by_width : std::min(by_width, by_height);
  // Centres the span from -0.38 m to reach_x in the area, since its middle lies (reach_x - 0.38) /
  // 2 m right of the axis. In the example above, the axis sits 140 - 64 = 76 px from the area's
  // left edge, which is 0.38 m at 200 px/m.
  return {{area.x + area.width / 2 - (reach_x - kLeftReach) * scale / 2, area.center().y}, scale, reach_y};
}

std::array<toolkit::Point, 2> rotary_microphones(const RotaryLayout& layout, float distance, float spread_deg) {
  const fx::MicPair mics = fx::RotaryFx::mic_positions(distance, spread_deg);
  const auto screen = [&](fx::MicPosition m) {
    // Metres become pixels with no flip, because the effect's y already points down as the
    // screen's does.
    return toolkit::Point{layout.centre.x + m.x * layout.scale, layout.centre.y + m.y * layout.scale};
  };
  return {screen(mics[0]), screen(mics[1])};
}

RotaryDrag rotary_drag_at(const RotaryLayout& layout, toolkit::Point p) {
  // Inverts rotary_microphones, going from pixels back to metres from the axis.
  const float dx = (p.x - layout.centre.x) / layout.scale;
  const float dy = (p.y - layout.centre.y) / layout.scale;
  // fabs folds above and below onto one half, so atan2 gives 0..180 degrees, and doubling gives
  // 0..360. A point behind the axis (dx < 0) therefore asks for more than 180 and is clamped.
  // Straight below the axis, atan2 is 90 and the spread 180; at 45 degrees below right, the spread
  // is 90.
  const float spread = 2.0f * std::atan2(std::fabs(dy), dx) * 180.0f / kPi;
  return {std::hypot(dx, dy), std::clamp(spread, 0.0f, 180.0f)};
}

toolkit::Point rotary_pointer(const RotaryLayout& layout, float radius, float phase) {
  // The phase is in turns; with y down on screen, a growing phase turns clockwise.
  const float a = 2.0f * kPi * phase;
  return {layout.centre.x + radius * layout.scale * std::cos(a), layout.centre.y + radius * layout.scale * std::sin(a)};
}

namespace {

// A pointer from the axis as stroke_line draws it, in memory of the frames before.
void stroke_pointer(toolkit::render::Renderer& r, toolkit::geometry::FramePool& pool, Color colour,
                    toolkit::Point from, toolkit::Point to, float width) {
  using namespace toolkit::geometry;
  // The frame's box is the segment padded by the stroke width on every side, so the round caps fit
  // inside it.
  Frame frame = pool.begin({std::min(from.x, to.x) - width, std::min(from.y, to.y) - width,
                            std::abs(to.x - from.x) + 2 * width, std::abs(to.y - from.y) + 2 * width});
  frame.stroke_path(Stroke{}.with_color(colour).with_width(width).with_cap(LineCap::Round).with_join(LineJoin::Round))
      .move_to(from)
      .line_to(to);
  r.draw_geometry(frame.into_geometry());
}

}  // namespace

void RotaryView::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                      const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle&) const {
  const RotaryState& s = tree.state_as<RotaryState>();
  const toolkit::Rectangle bounds = layout.bounds();
  // While a microphone is dragged, this is the layout stored at the press, so the drawing and
  // update's handles share one scale.
  const RotaryLayout l = s.frozen ? *s.frozen : rotary_layout(bounds, distance, spread_deg);
  const toolkit::Point c = l.centre;
  paint_screen(r, bounds);
  r.start_layer(bounds);  // nothing the display draws leaves it

  // What stands still, recorded with the bounds' corner at the origin.
  const toolkit::Vector origin{bounds.x, bounds.y};
  // The key and the recording use the centre relative to the bounds' corner, and the bounds' size
  // rather than their position. A view that only moves keeps its fragment and replays it under the
  // translation.
  RotaryLayout local = l;
  local.centre = {c.x - origin.x, c.y - origin.y};
  const RotaryStillKey key{bounds.size(), local, distance, spread_deg,
                           {handle_active(s.drag, 0), handle_active(s.drag, 1)}, editable(), accent_};
  const auto record_still = [&](toolkit::render::Renderer& still) {
    const toolkit::Point o = local.centre;
    fill_vline(still, TRACK, o.x - fx::kRotaryBackWall * l.scale, o.y - l.reach_y * l.scale, 2 * l.reach_y * l.scale);
    const std::array<toolkit::Point, 2> mics = rotary_microphones(local, distance, spread_deg);
    for (std::size_t i = 0; i < mics.size(); ++i) {
      stroke_line(still, accent_.with_alpha(0.25f), o.x, o.y, mics[i].x, mics[i].y, 1);
      if (!editable()) {
        fill_disc(still, TEXT_DIM, mics[i].x, mics[i].y, 4);
        continue;
      }
      // A ring marks each handle that handle_active reports as active. Both flags are in the key,
      // so a change in either re-records the fragment.
      if (key.lit[i]) stroke_arc(still, accent_.with_alpha(0.6f), mics[i].x, mics[i].y, kMicRing, 0, 2 * kPi, 1.5f);
      fill_disc(still, accent_, mics[i].x, mics[i].y, kMicDot);
    }
    stroke_polyline_closed(still, o, fx::kHornSource.radius * l.scale, accent_.with_alpha(0.8f), 1.5f);
    stroke_polyline_closed(still, o, fx::kDrumSource.radius * l.scale, accent_.with_alpha(0.5f), 1.5f);
  };
  r.with_translation(origin, [&] {
    // An unchanged key replays the last recorded fragment. Otherwise the fragment is recorded
    // anew, and only then is the key stored; both fields are mutable, which lets a const draw
    // change them.
    if (s.still_key == key) {
      r.draw_fragment(s.still.last());
      return;
    }
    r.record(s.still, record_still);
    s.still_key = key;
  });

  // live_rotors, when set, takes the place of rotor_phases, and its two turns are separate atomics
  // read one after the other. With neither set, no pointers are drawn.
  std::optional<std::array<float, 2>> phases = rotor_phases;
  if (live_rotors) {
    phases = {{(*live_rotors)[0].load(std::memory_order_relaxed), (*live_rotors)[1].load(std::memory_order_relaxed)}};
    r.mark_live();  // the pointers turn with the audio, frame after frame
  }
  if (phases) {
    const toolkit::Point h = rotary_pointer(l, fx::kHornSource.radius, (*phases)[0]);
    stroke_pointer(r, s.pointers[0], accent_, c, h, 2.5f);
    fill_disc(r, accent_, h.x, h.y, 3);
    const Color dim = accent_.with_alpha(0.7f);
    const toolkit::Point d = rotary_pointer(l, fx::kDrumSource.radius, (*phases)[1]);
    stroke_pointer(r, s.pointers[1], dim, c, d, 2);
    fill_disc(r, dim, d.x, d.y, 3);
  }
  // The axis dot comes after the pointers, over the point where both start.
  fill_disc(r, accent_, c.x, c.y, 2);
  r.end_layer();
}

void RotaryView::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                        toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  // Without both parameters the view takes no input, and the two dereferences below rely on this
  // return.
  if (!editable()) return;
  RotaryState& s = tree.state_as<RotaryState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const RotaryLayout l = s.frozen ? *s.frozen : rotary_layout(bounds, distance, spread_deg);
  // The handles are the two microphones, in rotary_microphones' order, placed with the same layout
  // draw uses.
  const std::array<toolkit::Point, 2> mics = rotary_microphones(l, distance, spread_deg);
  const framework::Param& dist = *distance_param_;
  const framework::Param& spread = *spread_param_;
  const auto result = update_handles(
      s.drag, event, cursor, bounds, mics, shell, [&](std::size_t) { return GestureParams{&dist, &spread}; },
      [&](std::size_t, toolkit::Point p, std::vector<ParamEdit>& out) {
        // Either handle sets both parameters, since distance and spread are both read from the one
        // point.
        const RotaryDrag d = rotary_drag_at(l, p);
        set_param_normalized(out, dist, dist.preview_normalized(d.distance));
        set_param_normalized(out, spread, spread.preview_normalized(d.spread_deg));
      });
  if (!result) return;
  // A press stores the layout it hit-tested with. A release or double click drops it, so the next
  // draw refits to the new Distance and Spread.
  if (result->kind == HandleEvent::Kind::Pressed) s.frozen = l;
  if (result->kind == HandleEvent::Kind::Released || result->kind == HandleEvent::Kind::DoubleClicked) s.frozen.reset();
}

}  // namespace palewick::widgets
