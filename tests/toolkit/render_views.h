/*
 * Builds three display lists. primitives_sheet calls a Renderer directly: quads and text go
 * straight into the list, while strokes and fills collect in a geometry Frame that is handed over
 * once, before the clip and translation layers. widgets_page and busy_view instead wrap an
 * application in a fresh Runtime, feed it synthetic events from the support helpers, and draw once
 * into a new list. The only thing the functions share is the process-wide font system from
 * fonts(); each returns its own list by value.
 */
#pragma once
// Views that exercise every kind of drawing the display list can hold, for
// comparing back ends: a sheet of primitives built by hand, a page of the
// toolkit's widgets in the states that draw most, and the busy view of the
// frame benchmarks.
#include <cmath>
#include <functional>
#include <string>

#include "bench/toolkit/busy_view.h"
#include "support/toolkit.h"
#include "toolkit/render/display_list.h"
#include "toolkit/runtime/application.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/pick_list.h"
#include "toolkit/widgets/scrollable.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_input.h"

namespace toolkit::testing {

// A full turn in radians, so TAU / 4 is a quarter turn; gradient angles and arc bounds below use
// these units.
constexpr float TAU = 6.2831853f;

// Quads of every look, text at several sizes and weights, strokes with each
// cap, join and dash, fills convex and not, clips and translations: 640 × 480.
inline render::DisplayList primitives_sheet() {
  using namespace render;
  using geometry::LineCap;
  using geometry::LineJoin;
  DisplayList list;
  Renderer r(list);
  // The sheet-sized background goes first so every translucent shape after it blends over a known
  // colour.
  r.fill_quad(Quad{{0, 0, 640, 480}, {}, {}}, Color::from_hex(0x16181B));

  // Quads: radii per corner, borders opaque and not, shadows sharp and blurred.
  const Radius radii[] = {Radius(0), Radius(6), Radius(12, 0, 12, 0), Radius(2, 8, 16, 4), Radius(40)};
  for (int i = 0; i < 5; ++i) {
    // Starting on a half pixel puts edges between pixels; i = 4 gives x = 260.5, so the columns
    // end at 310.5, left of the gradients at x = 330.
    const float x = 12.5f + float(i) * 62;
    // First row: an opaque 1 px border with each corner set, and a shadow offset (0, 2) with blur
    // 3.
    r.fill_quad(Quad{{x, 12, 50, 34}, {Color::from_hex(0x0A0B0C), 1, radii[i]}, {Color{0, 0, 0, 0.5f}, {0, 2}, 3}},
                Color::from_hex(0x3A3F46));
    // Second row, on a quarter-pixel y: a translucent fill under a translucent 2.5 px border.
    r.fill_quad(Quad{{x, 56.25f, 50, 34}, {Color{1, 0.54f, 0.24f, 0.6f}, 2.5f, radii[i]}, {}},
                Color{0.2f, 0.6f, 0.9f, 0.5f});
    // Third row: fractional bounds and no border; the shadow's blur is i * 2, so it is sharp in
    // the first column and 8 in the last.
    r.fill_quad(Quad{{x + 0.4f, 100.6f, 49.3f, 33.7f}, {}, {Color{0.9f, 0.2f, 0.1f, 0.8f}, {3, -2}, float(i) * 2}},
                Color::from_hex(0xE9EBEE));
  }
  // Gradients of two to eight stops at several angles, opaque and translucent.
  const float angles[] = {0, TAU / 8, TAU / 4, 0.37f * TAU, TAU / 2, 0.8f * TAU};
  for (int i = 0; i < 6; ++i) {
    Gradient g;
    g.angle = angles[i];
    const int stops = 2 + i;
    for (int k = 0; k < stops; ++k) {
      // Stops go at t * t, so they crowd toward the start: with 3 stops they sit at 0, 0.25 and 1.
      // For odd i, alpha ramps from 0.4 to 1.
      const float t = float(k) / float(stops - 1);
      g.add_stop(t * t, Color{t, 1 - t, float(k % 2), i % 2 ? 0.4f + 0.6f * t : 1});
    }
    // A grid of 3 columns by 2 rows at a 100 × 62 pitch, so i = 4 lands at (430, 74). The last one
    // has a zero-width border, and the radius grows by 3 per cell.
    r.fill_quad(Quad{{330 + float(i % 3) * 100, 12 + float(i / 3) * 62, 90, 54},
                     {Color::from_hex(0x0A0B0C), i == 5 ? 0.0f : 1.0f, Radius(float(i) * 3)}, {}},
                g);
  }
  Gradient eight;
  eight.angle = TAU / 2;
  // Each k gives its three bits to red, green and blue, so the eight stops cover every corner
  // colour; k = 6 gives (0, 1, 1).
  for (int k = 0; k < 8; ++k) eight.add_stop(float(k) / 7, Color{float(k & 1), float((k >> 1) & 1), float(k >> 2), 1});
  r.fill_quad(Quad{{330, 136, 290, 14}, {}, {}}, eight);

  // Text: sizes, weights, alignments, a clip that cuts a line, and a font fallback.
  const float sizes[] = {9, 11, 13, 16, 22};
  // Five lines stacked 26 px apart from y = 160 at a fractional x, with odd sizes semi-bold; the
  // clip is the whole sheet.
  for (int i = 0; i < 5; ++i) {
    render::Text t;
    t.content = "Tolvanel 0123 Vibrato ~ Åÿ";
    t.size = sizes[i];
    t.font.weight = i % 2 ? Weight::SemiBold : Weight::Regular;
    r.fill_text(t, {12.3f, 160 + float(i) * 26}, Color::from_hex(0xE9EBEE), {0, 0, 640, 480});
  }
  render::Text centred;
  centred.content = "centred\ntwo lines";
  centred.size = 12;
  centred.align_x = HAlign::Center;
  centred.align_y = VAlign::Center;
  r.fill_text(centred, {520, 200}, Color{1, 0.54f, 0.24f, 1}, {0, 0, 640, 480});
  // cut keeps centred's size and alignment. Its clip runs from x = 470.5 to 520.5 and ends at the
  // anchor x = 520, so the line is cut through its middle.
  render::Text cut = centred;
  cut.content = "clipped in half";
  r.fill_text(cut, {520, 240}, Color::WHITE, {470.5f, 230, 50, 20});
  render::Text mono;
  mono.content = "-12.5 dB";
  mono.size = 12;
  mono.font = Font::with_family("Geist Mono");
  // Right-aligned at x = 630, 10 px inside the sheet's right edge.
  mono.align_x = HAlign::Right;
  r.fill_text(mono, {630, 260}, Color::from_hex(0x9AA0A8), {0, 0, 640, 480});

  // Strokes: each cap on a polyline with each join, dashes, hairlines,
  // translucency, a gradient, and arcs (plain, dashed and round-capped).
  geometry::Frame f(Rectangle{0, 0, 640, 480});
  const LineCap caps[] = {LineCap::Butt, LineCap::Round, LineCap::Square};
  const LineJoin joins[] = {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel};
  for (int i = 0; i < 3; ++i) {
    // Polyline i pairs caps[i] with joins[i], giving three pairs (butt and miter, round and round,
    // square and bevel) rather than all nine.
    const float x = 300 + float(i) * 56;
    f.stroke(geometry::Path().move_to({x, 330}).line_to({x + 20, 290}).line_to({x + 40, 330}).line_to({x + 44, 310}),
             geometry::Stroke{}.with_color(Color::from_hex(0xFF8A3D)).with_width(5).with_cap(caps[i]).with_join(joins[i]));
  }
  f.stroke(geometry::Path().move_to({300, 345}).line_to({460, 352}),
           geometry::Stroke{}.with_color(Color::WHITE).with_width(2).with_dash({6, 3, 1, 3}, 2));
  f.stroke(geometry::Path().move_to({300, 360}).line_to({460, 360}), geometry::Stroke{}.with_color(Color::WHITE).with_width(0.5f));
  f.stroke(geometry::Path().move_to({300, 367.5f}).line_to({460, 371}), geometry::Stroke{}.with_color(Color::WHITE).with_width(1));
  f.stroke(geometry::Path().move_to({300, 380}).line_to({380, 378}).line_to({330, 392}).line_to({460, 385}),
           geometry::Stroke{}.with_color(Color{0.4f, 0.8f, 1, 0.5f}).with_width(6).with_join(LineJoin::Round));
  geometry::LinearGradient lg{{480, 290}, {620, 330}, {}};
  lg.add_stop(0, Color{1, 0, 0, 1}).add_stop(1, Color{0, 0, 1, 1});
  f.stroke(geometry::Path().move_to({480, 300}).line_to({620, 320}), geometry::Stroke{lg, 4});
  // A three-quarter track from 0.75π to 2.25π, then an orange arc over it ending at 1.6π. The
  // order puts the orange arc on top.
  f.stroke(geometry::Path().arc({520, 370}, 19, 0.75f * TAU / 2, 2.25f * TAU / 2),
           geometry::Stroke{}.with_color(Color::from_hex(0x24282D)).with_width(3).with_cap(LineCap::Round));
  f.stroke(geometry::Path().arc({520, 370}, 19, 0.75f * TAU / 2, 1.6f * TAU / 2),
           geometry::Stroke{}.with_color(Color::from_hex(0xFF8A3D)).with_width(3).with_cap(LineCap::Round));
  f.stroke(geometry::Path().circle({520, 370}, 24.5f),
           geometry::Stroke{}.with_color(Color::from_hex(0x9AA0A8)).with_width(1).with_dash({3, 2.5f}).with_cap(LineCap::Round));
  // The same bounds swapped on a smaller radius, so both sweep orders are drawn.
  f.stroke(geometry::Path().arc({590, 370}, 20, 0.1f, 4.0f), geometry::Stroke{}.with_color(Color::WHITE).with_width(2.5f));
  f.stroke(geometry::Path().arc({590, 370}, 12, 4.0f, 0.1f),
           geometry::Stroke{}.with_color(Color{1, 1, 1, 0.6f}).with_width(2).with_dash({4, 2}).with_cap(LineCap::Square));
  geometry::LinearGradient rim{{590, 340}, {590, 400}, {}};
  // Runs top (y 340) to bottom (y 400), fading through transparent at the middle.
  rim.add_stop(0, Color{1, 1, 1, 0.3f}).add_stop(0.5f, Color::TRANSPARENT).add_stop(1, Color{0, 0, 0, 0.6f});
  f.stroke(geometry::Path().circle({590, 370}, 27.5f), geometry::Stroke{rim, 1});
  // Fills: circles, rectangles, a convex polygon, a concave one, a star by
  // both rules, a ring by even-odd, a curve's area.
  f.fill(geometry::Path().circle({40, 320}, 18), Color::from_hex(0x3A3F46));
  f.fill(geometry::Path().circle({40, 320}, 2.5f), Color::WHITE);
  f.fill(geometry::Path().rectangle({70.5f, 302.25f}, {30.5f, 20}), Color{0.2f, 0.9f, 0.4f, 0.7f});
  f.fill(geometry::Path().move_to({120, 300}).line_to({160, 305}).line_to({150, 340}).line_to({115, 335}).close(),
         Color{0.9f, 0.8f, 0.2f, 1});
  // The vertex at (190, 320) points inward, which makes this shape concave.
  f.fill(geometry::Path().move_to({170, 300}).line_to({210, 300}).line_to({190, 320}).line_to({210, 340}).line_to({170, 340}).close(),
         Color{0.8f, 0.3f, 0.9f, 0.8f});
  auto star = [](Point c) {
    geometry::Path p;
    for (int k = 0; k < 5; ++k) {
      // Vertices are visited in the order 0, 2, 4, 1, 3, each 144° apart, so the outline crosses
      // itself. With y downward, the first point sits straight above the centre.
      const float a = -TAU / 4 + float(k * 2 % 5) * TAU / 5;
      const Point q{c.x + 20 * std::cos(a), c.y + 20 * std::sin(a)};
      if (k == 0) p.move_to(q);
      else p.line_to(q);
    }
    return p.close();
  };
  // The same star under both rules: non-zero fills the centre pentagon, even-odd leaves it empty.
  f.fill(star({40, 380}), geometry::Fill{Color::WHITE, geometry::FillRule::NonZero});
  f.fill(star({90, 380}), geometry::Fill{Color::WHITE, geometry::FillRule::EvenOdd});
  // Two concentric circles in one path; even-odd empties the inner one, leaving a ring 9 px wide.
  f.fill(geometry::Path().circle({140, 380}, 20).circle({140, 380}, 11), geometry::Fill{Color{1, 0.5f, 0, 1}, geometry::FillRule::EvenOdd});
  geometry::Path area;
  area.move_to({170, 410});
  // 61 samples, from x = 170 to 290 in steps of 2, of a sine that decays around y = 380; by k = 60
  // its amplitude is 20 · e^-1.2 ≈ 6.
  for (int k = 0; k <= 60; ++k) area.line_to({170 + float(k) * 2, 380 - 20 * std::sin(float(k) * 0.15f) * std::exp(-float(k) * 0.02f)});
  // Dropping to the baseline y = 410 and closing turns the curve into an area.
  area.line_to({290, 410}).close();
  f.fill(area, Color{0.35f, 0.75f, 1, 0.25f});
  r.draw_geometry(f.into_geometry());

  // Clip layers (one on fractional edges), nested, and translations.
  r.with_layer({12.5f, 420.5f, 200, 48}, [&] {
    r.fill_quad(Quad{{0, 410, 260, 40}, {Color::WHITE, 1, Radius(8)}, {}}, Color{0.1f, 0.4f, 0.8f, 1});
    // A second layer opened inside the first; the red quad reaches past the edges of both.
    r.with_layer({100, 400, 300, 80}, [&] { r.fill_quad(Quad{{80, 440, 200, 40}, {}, {}}, Color{1, 0.2f, 0.2f, 0.7f}); });
  });
  r.with_translation({330.25f, 410.5f}, [&] {
    // The local frame is laid out from the origin; the translation places it at (330.25, 410.5).
    geometry::Frame local(Size{60, 60});
    local.stroke(geometry::Path().move_to({0, 0}).line_to({60, 50}), geometry::Stroke{}.with_color(Color::WHITE).with_width(3));
    local.fill(geometry::Path().circle({45, 20}, 10), Color{0.9f, 0.9f, 0.2f, 1});
    r.draw_geometry(local.into_geometry());
    r.fill_quad(Quad{{70, 0, 60, 30}, {Color{1, 1, 1, 0.4f}, 1, Radius(4)}, {Color{0, 0, 0, 0.6f}, {0, 3}, 4}},
                Color::from_hex(0x262A30));
  });
  // Returned by value; r is not used after this.
  return list;
}

// The toolkit's widgets at rest and with a menu open: 480 × 320.
struct WidgetsPage {
  using Message = std::string;
  // Messages are ignored, so the view builds the same tree every time.
  void update(Message) {}
  Element<Message> view() const {
    using M = Message;
    Column<M> col;
    col.padding(12).spacing(10);
    Row<M> buttons;
    buttons.spacing(8);
    for (int i = 0; i < 3; ++i) {
      Button<M> b(Text<M>(i == 0 ? "Save" : i == 1 ? "Load preset" : "Randomise").size(12));
      // The look ignores the status, so each button draws the same in every state; only the middle
      // one uses the gradient.
      b.padding(Padding(6, 12)).on_press("press").look([i](ButtonStatus) {
        ButtonLook l;
        l.background = i == 1 ? Background{Gradient::vertical(Color::from_hex(0x3A3F46), Color::from_hex(0x24282D))}
                              : Background{Color::from_hex(0x2A2E34)};
        l.border = {Color::from_hex(0x0A0B0C), 1, Radius(4)};
        l.shadow = {Color{0, 0, 0, 0.4f}, {0, 1}, 2};
        l.text_color = Color::from_hex(0xE9EBEE);
        return l;
      });
      buttons.push(std::move(b));
    }
    col.push(std::move(buttons));
    std::vector<std::string> options{"Continental", "Compact", "Percussive", "Full organ"};
    // Both functions return the string unchanged.
    PickList<std::string, M> pick(options, std::string("Compact"), [](std::string s) { return s; },
                                  [](const std::string& s) { return s; });
    pick.width(px(160)).text_size(12).padding(Padding(5, 10));
    col.push(std::move(pick));
    col.push(TextInput<M>("Search presets", "Bright combo").size(12).padding(Padding(5, 8)));
    Column<M> lines;
    // 20 rows at size 12 overflow the 120 px scroll area: at the 15.6 px line height the runtime
    // test expects for size 12, that is 312 px.
    for (int i = 0; i < 20; ++i) lines.push(Text<M>("Preset " + std::to_string(i + 1) + " — warm drawbars").size(12));
    Scrollable<M> scroll(std::move(lines));
    scroll.height(px(120)).width(px(260));
    col.push(std::move(scroll));
    ContainerLook bg;
    bg.background = Color::from_hex(0x16181B);
    Container<M> root(std::move(col));
    root.width(Length::fill()).height(Length::fill()).look(bg);
    return Element<M>(std::move(root));
  }
};

inline render::DisplayList widgets_page(bool menu_open) {
  // A fresh 480 × 320 runtime on each call, so the two variants do not share tree state.
  Runtime<WidgetsPage> rt(WidgetsPage{}, fonts(), {480, 320});
  // The cursor moves over the scroll area first, so the wheel that follows is aimed there.
  rt.dispatch(move(100, 250));  // over the scroll area
  rt.dispatch(wheel(-2));       // scrolled a little
  if (menu_open) {
    // A full press and release on the field, then a hover over a menu row, before drawing.
    rt.dispatch(move(40, 58));  // the pick list field
    rt.dispatch(press());
    rt.dispatch(release());
    rt.dispatch(move(40, 110));  // hovering a row of the menu
  }
  render::DisplayList list;
  rt.draw(list, {Color::from_hex(0xE9EBEE)});
  return list;
}

inline render::DisplayList busy_view(bool unique_looks) {
  bench::BusyApp app;
  // Set before the app is moved into the runtime, which then holds the only copy.
  app.unique_looks = unique_looks;
  Runtime<bench::BusyApp> rt(std::move(app), fonts(), {1100, 700});
  // One message goes through update before the only draw.
  rt.send(1);
  render::DisplayList list;
  rt.draw(list, {});
  return list;
}

}  // namespace toolkit::testing
