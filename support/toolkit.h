#pragma once
// Small helpers for driving toolkit views without a window.
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/core/widget.h"
#include "toolkit/runtime/user_interface.h"
#include "toolkit/text/font_system.h"

namespace toolkit::testing {

inline Event move(float x, float y) { return mouse::Event{mouse::CursorMoved{{x, y}}}; }
inline Event press() { return mouse::Event{mouse::ButtonPressed{mouse::Button::Left}}; }
inline Event release() { return mouse::Event{mouse::ButtonReleased{mouse::Button::Left}}; }
inline Event wheel(float lines) {
  return mouse::Event{mouse::WheelScrolled{{mouse::ScrollDelta::Unit::Lines, 0, lines}}};
}
inline Event key(keyboard::Named n) {
  keyboard::KeyPressed k;
  k.key.named = n;
  return keyboard::Event{k};
}
inline Event type(std::string text) {
  keyboard::KeyPressed k;
  k.key.character = text;
  k.text = text;
  return keyboard::Event{k};
}

// A text stack shared by the tests of one process (the real one: shaping
// with the embedded fonts).
inline text::FontSystem& fonts() {
  static text::FontSystem f;
  return f;
}

// An image surface's pixels, row by row, as Cairo stores them (0xAARRGGBB;
// the unused byte of an RGB24 surface reads 0).
inline std::vector<uint32_t> image_pixels(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const uint32_t mask = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24 ? 0xFFFFFFu : 0xFFFFFFFFu;
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    std::memcpy(out.data() + size_t(y) * size_t(w), cairo_image_surface_get_data(s) + size_t(y) * size_t(stride),
                size_t(w) * 4);
    for (int x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] &= mask;
  }
  return out;
}

// Commands with values that are not finite (a back end skips them), then an
// ordinary red quad over (20, 20)..(30, 30) that must still show: 40 × 40.
inline render::DisplayList commands_that_are_not_finite() {
  using namespace render;
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  DisplayList list;
  Renderer r(list);
  r.fill_quad(Quad{{nan, 0, 10, 10}, {}, {}}, Color::BLACK);
  r.fill_quad(Quad{{0, 0, 10, 10}, {Color::BLACK, 1, Radius(nan)}, {Color::BLACK, {nan, 0}, 2}}, Color::BLACK);
  Gradient g = Gradient::vertical(Color::BLACK, Color::BLACK);
  g.angle = inf;
  r.fill_quad(Quad{{0, 0, 10, 10}, {}, {}}, g);
  render::Text t;
  t.content = "x";
  t.size = nan;
  r.fill_text(t, {0, 0}, Color::BLACK, {0, 0, 100, 100});
  geometry::Frame f(Size{10, 10});
  f.stroke(geometry::Path().move_to({0, 0}).line_to({inf, 5}), geometry::Stroke{}.with_width(3));
  f.stroke(geometry::Path().arc({nan, 5}, 3, 0, 2), geometry::Stroke{}.with_width(3));
  f.fill(geometry::Path().circle({nan, 5}, 3), Color::BLACK);
  r.draw_geometry(f.into_geometry());
  r.with_translation({nan, 0}, [&] { r.with_layer({0, 0, nan, 10}, [] {}); });
  r.fill_quad(Quad{{20, 20, 10, 10}, {}, {}}, Color{1, 0, 0, 1});
  return list;
}

// A fixed-size leaf that records what it sees and can capture presses.
struct Probe : Widget<std::string> {
  struct State {
    int presses = 0;
  };
  std::string name;
  Sizing sizing{Length::fixed(10), Length::fixed(10)};
  bool capture = false;
  std::vector<std::string>* log = nullptr;

  Probe(std::string n, std::vector<std::string>* l, bool cap = false) : name(std::move(n)), capture(cap), log(l) {}
  Sizing size() const override { return sizing; }
  Node layout(Tree&, TextMeasure&, const Limits& l) override { return Node(l.resolve(sizing.width, sizing.height, {10, 10})); }
  void draw(const Tree&, render::Renderer& r, const DrawStyle&, const Node& n, Cursor, const Rectangle&) const override {
    r.fill_quad(render::Quad{n.bounds(), {}, {}}, Color::WHITE);
  }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }
  void update(Tree& t, const Event& e, const Node& n, Cursor c, Shell<std::string>& shell, const Rectangle&) override {
    if (!is_left_press(e)) return;
    if (log) log->push_back(name + (shell.is_event_captured() ? ":captured" : ":free"));
    t.state_as<State>().presses++;
    shell.publish(name + "#" + std::to_string(t.state_as<State>().presses));
    if (capture && c.is_over(n.bounds())) shell.capture_event();
  }
};

}  // namespace toolkit::testing
