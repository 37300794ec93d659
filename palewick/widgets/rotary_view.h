#pragma once
// The Rotary effect's live display: the rotating speaker cabinet seen from
// above, with the horn's and the drum's circles around the rotor axis, the
// back wall behind it, the two microphones at the Distance from the axis and
// the Spread apart, and, while the effect runs, pointers where the horn and
// the drum face now. Either microphone drags Distance and Spread at once; a
// double click resets both.
//
// The Rotary panel builds it on every view:
//
//   RotaryView view(&fx.rotary.dist, &fx.rotary.spread, accent);
//   view.distance = dist;  view.spread_deg = spread;
//   view.live_rotors = published_turns;   // or fixed rotor_phases
//   Element<ParamEdit>(std::move(view)).map(to_gui)
//
// The geometry is the effect's own: the microphones where RotaryFx places
// them (mic_positions, in metres, y downwards on screen), the rotors' radii
// and the back wall at the cabinet's. The pointers turn with the phases the
// audio thread publishes after every block, read at every draw (the drawing
// is live), so they stand still when the rotors do. While a microphone is dragged the drawing keeps the scale it had
// at the press, so it does not grow or shrink under the cursor.

#include <array>
#include <atomic>
#include <optional>

#include "palewick/palette.h"
#include "palewick/widgets/display.h"
#include "palewick/widgets/handle_drag.h"
#include "toolkit/render/geometry.h"

namespace palewick::widgets {

// Where the drawing sits: the rotor axis on screen, pixels per metre, and
// the reach above and below the axis in metres.
struct RotaryLayout {
  toolkit::Point centre;
  float scale = 1;  // px per metre
  float reach_y = 0.27f;  // m
  friend bool operator==(const RotaryLayout&, const RotaryLayout&) = default;
};

// The horn's and the drum's turns as the audio thread publishes them after
// every block.
using PublishedRotorTurns = std::array<std::atomic<float>, 2>;

// The part of the drawing that stands still while the rotors turn, keyed
// by everything it is drawn from, in the coordinates of the bounds' corner.
struct RotaryStillKey {
  toolkit::Size size;
  RotaryLayout layout;
  float distance = 0, spread_deg = 0;
  std::array<bool, 2> lit{};  // the microphones drawn lit
  bool editable = false;
  Color accent;
  friend bool operator==(const RotaryStillKey&, const RotaryStillKey&) = default;
};

struct RotaryState {
  HandleDragState drag;
  std::optional<RotaryLayout> frozen;  // the layout at the press, while a microphone is dragged
  // The wall, the microphones and the rotors' circles, kept as one fragment of
  // their own, so that a new Distance is compared part by part and damages
  // where the parts were and are, not the whole screen.
  mutable toolkit::render::Recorder still;
  mutable std::optional<RotaryStillKey> still_key;
  mutable std::array<toolkit::geometry::FramePool, 2> pointers;  // the horn's and the drum's, new at every frame
};

class RotaryView final : public Display<RotaryView, RotaryState> {
 public:
  // Null parameters: the microphones are drawn dim, without rings, and the view takes no input.
  RotaryView(const framework::Param* distance_param, const framework::Param* spread_param, Color accent = ACCENT)
      : distance_param_(distance_param), spread_param_(spread_param), accent_(accent) {}

  // What to draw.
  float distance = 0.9f;   // m
  float spread_deg = 120;  // degrees
  std::optional<std::array<float, 2>> rotor_phases;  // horn, drum, in turns; none while unknown
  // The phases the audio thread publishes, read at every draw instead of
  // rotor_phases when set.
  const PublishedRotorTurns* live_rotors = nullptr;

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;

 private:
  bool editable() const { return distance_param_ && spread_param_; }

  const framework::Param* distance_param_;
  const framework::Param* spread_param_;
  Color accent_;
};

// ---- Geometry: numbers in, points out ---------------------------------------

// The layout that fits the cabinet and the microphones into the plot area of
// `bounds` at the largest scale: from 0.38 m left of the axis (the wall and a
// margin) to 0.12 m beyond the distance or the horn, whichever reaches
// farther, and 0.12 m above and below the microphones or the horn. Distance
// and Spread are held to the effect's ranges (NaN: 0.4 m, 0 degrees).
RotaryLayout rotary_layout(toolkit::Rectangle bounds, float distance, float spread_deg);

// The two microphones on screen, in handle order: the first at +Spread/2
// (below the axis), the second at -Spread/2 (above it).
std::array<toolkit::Point, 2> rotary_microphones(const RotaryLayout& layout, float distance, float spread_deg);

// What a drag of either microphone to `p` asks for: the distance from the
// axis in metres, and twice the angle from the axis's right in degrees, the
// same above and below it (0 .. 180).
struct RotaryDrag {
  float distance = 0, spread_deg = 0;
};
RotaryDrag rotary_drag_at(const RotaryLayout& layout, toolkit::Point p);

// Where a rotor at `phase` turns with its circle of `radius` metres points.
toolkit::Point rotary_pointer(const RotaryLayout& layout, float radius, float phase);

}  // namespace palewick::widgets
