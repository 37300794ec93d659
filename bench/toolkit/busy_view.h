#pragma once
// A busy view for measuring whole frames: 300 cards (quads with a gradient,
// border and shadow) in 15 rows of 20, 100 of them with a label, and 30
// dials of two stroked arcs each (the value arc dashed). With `unique_looks`
// set every card of every frame gets a look never seen before.
#include <cmath>
#include <string>

#include "toolkit/runtime/application.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace toolkit::bench {

using M = int;

constexpr float PI = 3.14159265f;

// A knob-like dial: track and value arcs stroked into a one-off frame, every frame.
class Dial : public Widget<M> {
 public:
  explicit Dial(float value) : value_(value) {}
  Sizing size() const override { return {px(44), px(44)}; }
  Node layout(Tree&, TextMeasure&, const Limits& l) override { return Node(l.resolve(px(44), px(44), {44, 44})); }
  void draw(const Tree&, render::Renderer& r, const DrawStyle&, const Node& n, Cursor, const Rectangle&) const override {
    const Rectangle& b = n.bounds();
    geometry::Frame f(b);
    Point c = b.center();
    float start = 0.75f * PI, end = start + value_ * 1.5f * PI;
    f.stroke(geometry::Path().arc(c, 19, start, 2.25f * PI),
             geometry::Stroke{}.with_color(Color::from_hex(0x24282D)).with_width(3).with_cap(geometry::LineCap::Round));
    f.stroke(geometry::Path().arc(c, 19, start, end), geometry::Stroke{}
                                                          .with_color(Color::from_hex(0xFF8A3D))
                                                          .with_width(3)
                                                          .with_cap(geometry::LineCap::Round)
                                                          .with_dash({3, 2.5f}));
    r.draw_geometry(f.into_geometry());
  }

 private:
  float value_;
};

// With `unique` set every card of every frame gets a look of its own.
ContainerLook card_look(int i, bool unique, int frame) {
  ContainerLook l;
  Gradient g;
  g.add_stop(0, Color::from_hex(0x262A30));
  if (unique) {
    int n = frame * 300 + i;
    g.add_stop(0.5f, Color::rgb8(uint8_t(n % 256), uint8_t(n / 256 % 256), 0x20));
  }
  g.add_stop(1, Color::from_hex(0x1B1E22));
  l.background = g;
  l.border = {Color::from_hex(0x0A0B0C), 1, Radius(float(3 + i % 4))};
  l.shadow = {Color{0, 0, 0, 0.45f}, {0, 1}, 2};
  l.text_color = Color::from_hex(0xE9EBEE);
  return l;
}

struct BusyApp {
  using Message = M;
  bool unique_looks = false;
  int frame = 0;
  void update(M) { ++frame; }
  Element<M> view() const {
    Column<M> page;
    page.padding(8).spacing(4);
    // 300 cards (quads with gradient, border and shadow) in 15 rows of 20; 100 carry a label.
    int texts = 0;
    for (int row = 0; row < 15; ++row) {
      Row<M> r;
      r.spacing(4);
      for (int col = 0; col < 20; ++col) {
        int i = row * 20 + col;
        Element<M> inner = (i % 3 == 0 && texts < 100)
                               ? Element<M>(Text<M>("Knob " + std::to_string(i + frame % 7)).size(11))
                               : Element<M>(Space<M>(px(40), px(14)));
        texts += i % 3 == 0;
        Container<M> c(std::move(inner));
        c.width(px(49)).height(px(26)).padding(Padding(4, 5)).look(card_look(i, unique_looks, frame));
        r.push(std::move(c));
      }
      page.push(std::move(r));
    }
    for (int line = 0; line < 2; ++line) {
      Row<M> dials;
      dials.spacing(6);
      for (int i = 0; i < 15; ++i) dials.push(Dial(float(((line * 15 + i) * 37 + frame) % 100) / 100.0f));
      page.push(std::move(dials));
    }
    ContainerLook bg;
    bg.background = Color::from_hex(0x08090A);
    Container<M> root(std::move(page));
    root.width(Length::fill()).height(Length::fill()).look(bg);
    return Element<M>(std::move(root));
  }
};

}  // namespace toolkit::bench
