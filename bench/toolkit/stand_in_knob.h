/*
 * Draws a knob as a fixed 56×77 box: a D-wide face at the top, then two 15-pixel text rows holding
 * the value as a percentage and the label. The face is kept in the node's State geometry cache,
 * which is cleared whenever value_ differs from the value last drawn. The text rows are issued
 * again on every draw. The arcs and the indicator share one mapping of value onto a 270-degree
 * sweep.
 */
#pragma once
// A knob for the benchmarks until they switch to the editor's own: it draws
// what the editor's knob draws, a face cached in a geometry cache (track and
// value arcs, a dark well with a shading gradient, a shadow, a body with a
// vertical gradient, a rim stroked with a gradient, the indicator) and its
// value and label rows as text.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "toolkit/core/widget.h"
#include "toolkit/render/geometry.h"

namespace bench_toolkit {

using namespace toolkit;

inline constexpr float PI = 3.14159265f;
inline constexpr Color LINE = Color::from_hex(0x24282D), TRACK_DARK = Color::from_hex(0x0E0F11),
                RAISED_TOP = Color::from_hex(0x262A30), RAISED_BOTTOM = Color::from_hex(0x1B1E22),
                ACCENT = Color::from_hex(0xFF8A3D), TEXT = Color::from_hex(0xE9EBEE),
                TEXT_DIM = Color::from_hex(0x9AA0A8);

// Keeps the colour's r, g and b and replaces only its alpha.
inline Color with_alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

template <class M>
class StandInKnob : public Widget<M> {
 public:
  // The box follows from D: width 44 + 12 = 56, height 44 + 3 + 30 = 77, that is the face, a
  // 3-pixel gap and two 15-pixel rows.
  static constexpr float D = 44;  // face diameter
  StandInKnob(float value, std::string label) : value_(value), label_(std::move(label)) {}

  struct State {
    mutable geometry::Cache face;
    // Starts empty, so the first draw always finds it unequal to value_ and clears the cache
    // before painting.
    mutable std::optional<float> drawn_value;
  };

  Sizing size() const override { return {px(D + 12), px(D + 3 + 30)}; }
  // Must give the same box that size() reports.
  Node layout(Tree&, TextMeasure&, const Limits&) override { return leaf::fixed({D + 12, D + 3 + 30}); }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle&, const Node& n, Cursor,
            const Rectangle& viewport) const override {
    const auto& st = tree.state_as<State>();
    const Rectangle& b = n.bounds();
    // The face is D wide, so centring it on cx puts its left edge at cx - rad; its top sits on
    // b.y.
    const float rad = D / 2, cx = b.x + b.width / 2;
    // An exact float comparison, so any change of value_, however small, clears the cached face.
    if (st.drawn_value != value_) {
      st.face.clear();
      st.drawn_value = value_;
    }
    // paint_face works in the face's own D×D coordinates with its centre at (rad, rad), and the
    // translation places that square inside the node.
    geometry::Geometry face = st.face.draw({D, D}, [&](geometry::Frame& f) { paint_face(f); });
    r.with_translation({cx - rad, b.y}, [&] { r.draw_geometry(face); });

    char value_text[16];
    // snprintf truncates to the buffer rather than overflowing; 0.425 gives "42.5 %".
    std::snprintf(value_text, sizeof value_text, "%.1f %%", value_ * 100);
    // Each text row is twice the node's width and 15 high, and its text is centred on the point
    // given.
    const Size row{2 * b.width, 15};
    // The point is the centre of the first row: b.y + 44 + 3 + 7.5 = b.y + 54.5; the label row
    // below is centred at b.y + 69.5.
    r.fill_text(render::Text{value_text, row, 11, LineHeight::rel(1.3f), {"Geist Mono", Weight::Regular},
                             HAlign::Center, VAlign::Center},
                {cx, b.y + D + 3 + 7.5f}, TEXT, viewport);
    r.fill_text(render::Text{label_, row, 11, LineHeight::rel(1.3f), {"Geist", Weight::Regular}, HAlign::Center,
                             VAlign::Center},
                {cx, b.y + D + 3 + 22.5f}, TEXT_DIM, viewport);
  }

 private:
  // v = 0 gives 225° (about 7:30), v = 0.5 gives 360° (12 o'clock) and v = 1 gives 495°, that is
  // 135° (about 4:30).
  static float angle(float v) { return 5 * PI / 4 + v * 3 * PI / 2; }  // clockwise from 12 o'clock
  // The frame's arcs run clockwise from 3 o'clock.
  static float arc_angle(float v) { return angle(v) - PI / 2; }

  void paint_face(geometry::Frame& f) const {
    // big_r = 22 - 8.5 = 13.5 is the body radius, which leaves room for the 3-wide arcs centred at
    // radius 19.
    const float rad = D / 2, big_r = rad - 8.5f;
    const Point c{rad, rad};
    using geometry::LineCap;
    using geometry::Stroke;
    f.stroke(geometry::Path().arc(c, rad - 3, arc_angle(0), arc_angle(1)),
             Stroke{}.with_color(LINE).with_width(3).with_cap(LineCap::Round).with_join(geometry::LineJoin::Round));
    // Below 0.001 no value arc is stroked, so only the track shows.
    if (value_ > 0.001f)
      f.stroke(geometry::Path().arc(c, rad - 3, arc_angle(0), arc_angle(value_)),
               Stroke{}.with_color(ACCENT).with_width(3).with_cap(LineCap::Round).with_join(geometry::LineJoin::Round));
    // The well is 1.5 wider than the body: a dark disc, then black at 0.55 alpha that fades out
    // 30% of the way down.
    f.fill(geometry::Path().circle(c, big_r + 1.5f), TRACK_DARK);
    f.fill(geometry::Path().circle(c, big_r + 1.5f),
           geometry::Fill{geometry::LinearGradient{{rad, rad - big_r - 1.5f}, {rad, rad + big_r + 1.5f}, {}}
                              .add_stop(0, with_alpha(Color::BLACK, 0.55f))
                              .add_stop(0.3f, Color::TRANSPARENT)});
    // A translucent disc 1 pixel lower than the body shows as a shadow at its bottom edge.
    f.fill(geometry::Path().circle({rad, rad + 1}, big_r), with_alpha(Color::BLACK, 0.45f));
    f.fill(geometry::Path().circle(c, big_r),
           geometry::Fill{geometry::LinearGradient{{rad, rad - big_r}, {rad, rad + big_r}, {}}
                              .add_stop(0, RAISED_TOP)
                              .add_stop(1, RAISED_BOTTOM)});
    // At radius big_r - 0.5 and width 1, the rim covers big_r - 1 .. big_r: faint white at the
    // top, nothing at the middle, dark at the bottom.
    f.stroke(geometry::Path().circle(c, big_r - 0.5f),
             Stroke{geometry::LinearGradient{{rad, rad - big_r}, {rad, rad + big_r}, {}}
                        .add_stop(0, with_alpha(Color::WHITE, 0.07f))
                        .add_stop(0.5f, Color::TRANSPARENT)
                        .add_stop(1, with_alpha(Color::BLACK, 0.28f))}
                 .with_width(1));
    const float a = angle(value_);
    // y grows downward, so the end point is (sin a, -cos a) scaled by 0.7·big_r; at v = 0.5 it
    // ends about 9.45 pixels straight above the centre.
    f.stroke(geometry::Path::line(c, {rad + 0.7f * big_r * std::sin(a), rad - 0.7f * big_r * std::cos(a)}),
             Stroke{}.with_color(TEXT).with_width(2).with_cap(LineCap::Round));
  }

  float value_;
  std::string label_;
};

}  // namespace bench_toolkit
