#pragma once
// The editor's rotary control: a lit face with a 270-degree value arc, bound
// to one parameter, with an optional value row and label row under it.
//
// Vertical drag (Shift for fine), the wheel, a double click and Ctrl+click
// (reset) edit the parameter. A modulation ring inside the arc shows the
// routes that reach the parameter; dragging it scales a route's amount, and
// while a source is picked a press on the knob creates the route and drags
// its amount, or (a click) adds or removes it. The ring settings come from
// the modulation ring view; every other knob leaves them unset. A knob whose
// state is dropped mid-drag, taken over by a knob of another parameter, or
// rebuilt disabled, leaves its End to the editor's list of abandoned gesture
// ends.
//
// The knob emits ParamEdit only, and whoever builds it lifts the edits into
// its own message family:
//   Element<ParamEdit>(Knob(fx.chorus.depth).label("Depth")).map(to_gui)          // a panel knob
//   Element<ParamEdit>(Knob(fx.chorus.sync).label("Rate")).map(to_gui)            // a tempo-sync division
//   Element<ParamEdit>(Knob(fx.delay.mix).diameter(24).accent(a)).map(to_rack)    // a rack row's Mix
// A choice parameter makes a division knob: 0 "off" and the divisions 1..12,
// one division per wheel line, the division's name in its value row.
//
// All sizes are fixed logical pixels: the knob does not follow the UI scale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/params/param.h"
#include "palewick/gesture.h"
#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "toolkit/core/click.h"
#include "toolkit/core/widget.h"
#include "toolkit/render/geometry.h"

namespace palewick::widgets {

// ---- Look ----------------------------------------------------------------------

enum class KnobStatus : std::uint8_t { Idle, Hovered, Dragging, Disabled };

struct KnobLook {
  Color value_arc;   // accent; TRACK when disabled
  Color indicator;   // TEXT; accent while dragging; MID when disabled
  Color value_text;  // TEXT; accent while dragging; MID when disabled
  Color label_text;  // TEXT_DIM; MID when disabled
  float body_lift = 0;  // how far the body's gradient is mixed towards white: 0.08 hovered or dragging
  bool shadow = true;   // the body's shadow, dropped while dragging (the knob is "pressed")
};
KnobLook knob_look(KnobStatus status, Color accent);

// ---- Modulation ring settings ----------------------------------------------------

// The ring: the colours of the distinct sources routed here (one colour shows
// as itself, several as TEXT_DIM) and the two normalized ends of the range the
// modulation sweeps (in any order; a NaN end yields the other).
struct ModArc {
  std::vector<Color> colours;
  float from = 0.0f, to = 0.0f;
};

// While a source is picked and this knob can take it: what a press makes of it.
struct RingAssign {
  std::vector<ParamAssignment> add;     // a press that turns into a drag: creates the route...
  std::vector<ParamAssignment> toggle;  // a click: adds or removes the route
  const framework::Param* amount = nullptr;  // ...whose amount the drag then moves
};

// ---- Persistent state ------------------------------------------------------------

// What the cached face was drawn for. The face is kept in two drawings: the
// body (track arc, well, shadow, body, rim), which only the highlight, the
// drag and the disabled look change, and the dial (value arc, indicator),
// which the value changes too; each is drawn again only when a key of its own, or
// the size, differs. A knob whose value moves every frame thus keeps its body.
struct KnobFaceKeys {
  Color accent;
  float value = 0;  // shown, 0..1
  bool highlight = false, dragging = false, disabled = false, bipolar = false;
  friend bool operator==(const KnobFaceKeys&, const KnobFaceKeys&) = default;
};

struct KnobState {
  struct ValueDrag {
    toolkit::Point last;  // the cursor at the last step
    float value = 0;      // normalized, unsnapped: slow moves still reach the next step
  };
  struct RingDrag {
    ParamRef param;  // a route's amount
    toolkit::Point last;
    float value = 0;
  };
  struct RingPress {  // a press while a source is picked, until it moves more than 3 px
    toolkit::Point last;
    float travel = 0;  // |dx| + |dy| summed over all moves
  };
  std::optional<ValueDrag> value_drag;  // at most one of the two drags at a time
  std::optional<RingDrag> ring_drag;
  OpenGesture gesture;                  // what the drag began
  std::optional<RingPress> ring_press;
  std::optional<toolkit::mouse::Click> last_click;
  toolkit::Modifiers modifiers;
  float wheel_accum = 0;  // wheel movement not yet turned into a change
  bool hovered = false;
  bool ring_hovered = false;
  mutable toolkit::geometry::Cache body;
  mutable toolkit::geometry::Cache dial;
  mutable std::optional<KnobFaceKeys> face_keys;
};

// ---- The widget ------------------------------------------------------------------

class Knob final : public toolkit::Widget<ParamEdit> {
 public:
  // A float parameter, or a tempo-sync division choice.
  explicit Knob(const framework::Param& param) : param_(&param) {}

  Knob& diameter(float d) { diameter_ = d; return *this; }    // 44; the rack rows use 24
  Knob& text_size(float s) { text_size_ = s; return *this; }  // 11, both rows
  Knob& label(std::string text) { label_ = std::move(text); return *this; }
  Knob& label_font(toolkit::Font f) { label_font_ = f; return *this; }
  Knob& show_value(bool show = true) { show_value_ = show; return *this; }  // the value row without a label
  Knob& accent(Color c) { accent_ = c; return *this; }
  Knob& bipolar(bool b = true) { bipolar_ = b; return *this; }  // the arc starts at the centre
  Knob& disabled(bool d = true) { disabled_ = d; return *this; }
  Knob& mod_arc(std::optional<ModArc> arc) { mod_arc_ = std::move(arc); return *this; }
  Knob& mod_marker(std::optional<float> normalized) { mod_marker_ = normalized; return *this; }
  Knob& route_amount(const framework::Param* amount) { route_amount_ = amount; return *this; }
  Knob& assign(std::optional<RingAssign> a) { assign_ = std::move(a); return *this; }
  Knob& emphasized(bool e = true) { emphasized_ = e; return *this; }  // a solid outline in the accent
  Knob& outline(std::optional<Color> c) { outline_ = c; return *this; }  // a dashed outline

  const framework::Param& param() const { return *param_; }

  toolkit::Sizing size() const override;
  toolkit::Node layout(toolkit::Tree& tree, toolkit::TextMeasure& text, const toolkit::Limits& limits) override;
  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  toolkit::Tag tag() const override { return toolkit::Tag::of<KnobState>(); }
  toolkit::State state() const override { return toolkit::State::make<KnobState>(); }
  void diff(toolkit::Tree& tree) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;
  toolkit::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Node& layout, toolkit::Cursor cursor,
                                         const toolkit::Rectangle& viewport) const override;
  bool is_dragging(const toolkit::Tree& tree) const override;

 private:
  KnobStatus status(const KnobState& state) const;
  bool is_division() const;
  bool on_ring(const toolkit::Node& layout, std::optional<toolkit::Point> cursor) const;
  void move(KnobState& st, const toolkit::Node& layout, toolkit::Point at, toolkit::Shell<ParamEdit>& shell) const;
  void press(KnobState& st, const toolkit::Node& layout, std::optional<toolkit::Point> at,
             toolkit::Shell<ParamEdit>& shell) const;
  void release(KnobState& st, const toolkit::Node& layout, std::optional<toolkit::Point> at,
               toolkit::Shell<ParamEdit>& shell) const;
  void wheel(KnobState& st, const toolkit::mouse::ScrollDelta& delta, toolkit::Shell<ParamEdit>& shell) const;
  void draw_ring(toolkit::render::Renderer& r, const KnobState& st, toolkit::Point centre) const;
  void draw_rows(toolkit::render::Renderer& r, const KnobLook& look, const toolkit::Rectangle& bounds,
                 const toolkit::Rectangle& viewport) const;

  const framework::Param* param_;
  float diameter_ = 44;
  float text_size_ = 11;
  std::optional<std::string> label_;
  toolkit::Font label_font_ = GEIST;
  bool show_value_ = false;
  Color accent_ = ACCENT;
  bool bipolar_ = false;
  bool disabled_ = false;
  std::optional<ModArc> mod_arc_;
  std::optional<float> mod_marker_;
  const framework::Param* route_amount_ = nullptr;
  std::optional<RingAssign> assign_;
  bool emphasized_ = false;
  std::optional<Color> outline_;
};

// ---- Geometry ----------------------------------------------------------------------

// With a label: (d + 12) x (d + 33), the value and label rows 15 high each,
// 3 below the face; with the value row only: (d + 12) x (d + 18); else d x d.
toolkit::Size knob_size(float diameter, bool has_label, bool show_value);

// The centre of the face: centred across the bounds, its radius below their top.
toolkit::Point face_centre(const toolkit::Rectangle& bounds, float diameter);

// The angle of a normalized value, in radians clockwise from 12 o'clock:
// 5 pi / 4 at 0 (half past seven), 2 pi at 0.5 (straight up), 11 pi / 4 at 1
// (half past four). Values outside 0..1 extend the sweep; NaN stays NaN.
float value_angle(float normalized);

// The point `radius` from `centre` at `angle` (clockwise from 12 o'clock).
toolkit::Point point_at(toolkit::Point centre, float radius, float angle);

// Whether the cursor lies on the modulation ring: within 1.5 px of the
// radius d / 2 - 6 (14.5 to 17.5 px from the centre of a 44 px knob).
bool ring_hit(toolkit::Point centre, float diameter, toolkit::Point cursor);

// The two drawings of the face of a knob of diameter d, each in a frame of
// d x d (its corner at 0, 0), the body under the dial: the track arc, the
// well, the shadow, the body and its rim; then the value arc and the
// indicator. The value arc lies outside the well, so it may come last.
void knob_body(toolkit::geometry::Frame& frame, float diameter, const KnobFaceKeys& keys);
void knob_dial(toolkit::geometry::Frame& frame, float diameter, const KnobFaceKeys& keys);

}  // namespace palewick::widgets
