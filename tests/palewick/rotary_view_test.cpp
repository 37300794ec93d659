// The rotary display: where the microphones sit for Distance and Spread,
// what a drag of either asks for, the layout held through a drag, the
// gestures, and a few pixels.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fernhook/params/fx.h"
#include "palewick/widgets/rotary_view.h"
#include "support.h"
#include "support/canvas.h"
#include "toolkit/render/damage.h"

namespace palewick::widgets {
namespace {

using tolvanel::test::LeafHarness;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;

const toolkit::Rectangle kBounds{0, 0, 416, 316};

TEST(RotaryViewGeometry, MicrophonesSitWhereTheEffectHearsThem) {
  struct Case {
    const char* name;
    float distance, spread_deg;
    float x0, y0, x1, y1;  // metres from the rotor axis, y down
  };
  const float c60 = 0.5f, s60 = std::sqrt(3.0f) / 2;
  const Case cases[] = {
      {"120 degrees: 60 either way, the first below", 0.9f, 120, 0.9f * c60, 0.9f * s60, 0.9f * c60, -0.9f * s60},
      {"0 degrees: one point on the axis line", 0.4f, 0, 0.4f, 0, 0.4f, 0},
      {"180 degrees: straight below and above", 2, 180, 0, 2, 0, -2},
      {"distance and spread held to their ranges", 3, 200, 0, 2, 0, -2},
      {"too close: 0.4 m", 0.1f, 0, 0.4f, 0, 0.4f, 0},
  };
  for (const Case& c : cases) {
    const RotaryLayout l = rotary_layout(kBounds, c.distance, c.spread_deg);
    const auto mics = rotary_microphones(l, c.distance, c.spread_deg);
    EXPECT_NEAR((mics[0].x - l.centre.x) / l.scale, c.x0, 1e-4f) << c.name;
    EXPECT_NEAR((mics[0].y - l.centre.y) / l.scale, c.y0, 1e-4f) << c.name;
    EXPECT_NEAR((mics[1].x - l.centre.x) / l.scale, c.x1, 1e-4f) << c.name;
    EXPECT_NEAR((mics[1].y - l.centre.y) / l.scale, c.y1, 1e-4f) << c.name;
  }
}

TEST(RotaryViewGeometry, LayoutFitsTheCabinetAndTheMicrophones) {
  // The drawing fits the 400 x 300 plot. At 0.9 m and 60 degrees it spans
  // -0.38 .. 0.9 + 0.12 m across (the distance, whatever the spread) and
  // 0.45 + 0.12 m up and down: the height limits the scale.
  const RotaryLayout narrow = rotary_layout(kBounds, 0.9f, 60);
  const float reach_x = 0.9f + 0.12f;
  EXPECT_NEAR(narrow.scale, std::min(400 / (0.38f + reach_x), 300 / (2 * (0.45f + 0.12f))), 0.05f);
  EXPECT_NEAR(narrow.reach_y, 0.45f + 0.12f, 1e-5f);
  EXPECT_NEAR(narrow.centre.x, 8 + 200 - (reach_x - 0.38f) * narrow.scale / 2, 0.01f);
  EXPECT_FLOAT_EQ(narrow.centre.y, 158);
  // Spread 0: only the horn reaches up and down.
  EXPECT_NEAR(rotary_layout(kBounds, 2, 0).reach_y, 0.15f + 0.12f, 1e-5f);
  // Every microphone with its lit ring (9 px and half its stroke) stays inside the display.
  for (const auto& [d, spread] : {std::pair{2.0f, 180.0f}, {2.0f, 0.0f}, {0.4f, 90.0f}, {1.3f, 45.0f}}) {
    for (const toolkit::Rectangle b : {kBounds, toolkit::Rectangle{0, 0, 200, 120}}) {
      for (const toolkit::Point m : rotary_microphones(rotary_layout(b, d, spread), d, spread)) {
        EXPECT_TRUE(m.x - 9.75f >= b.x && m.x + 9.75f <= b.right() && m.y - 9.75f >= b.y && m.y + 9.75f <= b.bottom())
            << d << " m, " << spread << " degrees in " << b.width << " x " << b.height;
      }
    }
  }
}

TEST(RotaryViewGeometry, DragAsksForDistanceAndSpread) {
  const RotaryLayout l{{100, 100}, 100, 1};
  struct Case {
    const char* name;
    toolkit::Point p;
    float distance, spread_deg;
  };
  const Case cases[] = {
      {"on the axis line", {200, 100}, 1, 0},
      {"below at 45 degrees", {150, 150}, std::sqrt(0.5f), 90},
      {"above: the same spread", {150, 50}, std::sqrt(0.5f), 90},
      {"straight below", {100, 180}, 0.8f, 180},
      {"behind the axis: 180", {40, 90}, std::hypot(0.6f, 0.1f), 180},
      {"onto the axis", {100, 100}, 0, 0},
  };
  for (const Case& c : cases) {
    const RotaryDrag d = rotary_drag_at(l, c.p);
    EXPECT_NEAR(d.distance, c.distance, 1e-5f) << c.name;
    EXPECT_NEAR(d.spread_deg, c.spread_deg, 1e-3f) << c.name;
  }
}

struct RotaryFixture : ::testing::Test {
  fernhook::params::RotaryParams params{fernhook::effects::kInitFxSettings};
  RotaryView view(float distance, float spread_deg) {
    params.dist.set_plain_value(distance);
    params.spread.set_plain_value(spread_deg);
    RotaryView v(&params.dist, &params.spread);
    v.distance = distance;
    v.spread_deg = spread_deg;
    return v;
  }
};

TEST_F(RotaryFixture, DraggingAMicrophoneSetsBothAndHoldsTheLayout) {
  LeafHarness<ParamEdit> h(view(0.9f, 60), kBounds);
  const RotaryLayout before = rotary_layout(kBounds, 0.9f, 60);
  const toolkit::Point upper = rotary_microphones(before, 0.9f, 60)[1];
  h.send(move(upper.x, upper.y));
  EXPECT_EQ(h.interaction(), toolkit::Interaction::Grab);
  h.send(press());
  // The spread the panel now passes would widen the drawing; it waits for the release.
  h.rebuild(view(0.9f, 150));
  const toolkit::Point target{before.centre.x + 1.2f * before.scale, before.centre.y - 0.0f};
  h.send(move(target.x, target.y));
  EXPECT_EQ(*h.state<RotaryState>().frozen, before);
  h.send(release());
  EXPECT_FALSE(h.state<RotaryState>().frozen);
  ASSERT_EQ(tags(h.messages), "BBSSEE");
  EXPECT_EQ(h.messages[0].param.param, &params.dist);
  EXPECT_EQ(h.messages[1].param.param, &params.spread);
  EXPECT_NEAR(params.dist.preview_plain(h.messages[2].normalized), 1.2f, 1e-3f);
  EXPECT_NEAR(params.spread.preview_plain(h.messages[3].normalized), 0, 1e-3f);
}

TEST_F(RotaryFixture, DoubleClickResetsBothAndNoParametersTakeNoInput) {
  LeafHarness<ParamEdit> h(view(1.5f, 30), kBounds);
  const toolkit::Point lower = rotary_microphones(rotary_layout(kBounds, 1.5f, 30), 1.5f, 30)[0];
  h.send(move(lower.x, lower.y));
  h.send(press());
  h.send(release());
  h.send(press());
  h.send(release());
  EXPECT_EQ(tags(h.messages), "BBEEBSEBSE");

  RotaryView fixed(nullptr, nullptr);
  fixed.distance = 1.5f;
  fixed.spread_deg = 30;
  LeafHarness<ParamEdit> dim(fixed, kBounds);
  dim.send(move(lower.x, lower.y));
  EXPECT_FALSE(dim.send(press()).captured);
  EXPECT_EQ(dim.interaction(), toolkit::Interaction::None);
  EXPECT_TRUE(dim.messages.empty());
}

TEST_F(RotaryFixture, PixelsOfTheRotorsAndAMicrophone) {
  RotaryView v = view(0.9f, 120);
  v.rotor_phases = {{0.25f, 0.5f}};  // the horn a quarter turn round (down), the drum half (left)
  LeafHarness<ParamEdit> h(v, kBounds);
  tolvanel::test::Canvas canvas(int(kBounds.width), int(kBounds.height));
  canvas.paint(h.draw());
  const RotaryLayout l = rotary_layout(kBounds, 0.9f, 120);
  const toolkit::Point horn = rotary_pointer(l, 0.15f, 0.25f);
  EXPECT_NEAR(horn.x, l.centre.x, 1e-3f);
  EXPECT_NEAR(horn.y, l.centre.y + 0.15f * l.scale, 1e-3f);
  const auto at = [&](toolkit::Point p) { return canvas.at(int(p.x), int(p.y)); };
  EXPECT_TRUE(tolvanel::test::near(at(horn), {0xFF, 0x8A, 0x3D}, 12));
  // Half way along the pointer: lit; half way towards where it would point at phase 0: dark.
  EXPECT_TRUE(tolvanel::test::near(at({l.centre.x, l.centre.y + 0.075f * l.scale}), {0xFF, 0x8A, 0x3D}, 12));
  EXPECT_LT(tolvanel::test::luma(at({l.centre.x + 0.1f * l.scale, l.centre.y})), 40);
  EXPECT_TRUE(tolvanel::test::near(at(rotary_microphones(l, 0.9f, 120)[0]), {0xFF, 0x8A, 0x3D}));
}

// A new Distance moves every still part, but damages only where they were and
// are: less than half of a display wider than its drawing, also when the
// display is drawn inside a recorded panel, whose fragments are compared part
// by part only up to a few changes. The window painted over that damage
// matches the whole frame.
TEST_F(RotaryFixture, ANewDistanceDamagesWhereThePartsMoved) {
  const toolkit::Rectangle bounds{0, 0, 450, 400};
  const int w = 450, h = 400;
  RotaryView v = view(0.8f, 120);
  v.rotor_phases = {{0.1f, 0.6f}};
  LeafHarness<ParamEdit> harness(v, bounds);
  tolvanel::test::Canvas window(w, h), whole(w, h);
  toolkit::render::FrameDamage damage;
  toolkit::render::Recorder panel;
  for (const float distance : {0.8f, 0.85f, 1.2f}) {
    SCOPED_TRACE(distance);
    v.distance = distance;
    harness.rebuild(v);
    const toolkit::render::DisplayList display = harness.draw();
    toolkit::render::Renderer page(damage.begin_frame());
    page.record(panel, [&](toolkit::render::Renderer& inner) {
      for (const toolkit::render::Command& c : display.commands) inner.list().commands.push_back(c);
    });
    damage.finish_frame(toolkit::testing::fonts(), 1, w, h);
    cairo_t* cr = cairo_create(window.surface());
    if (damage.whole()) window.backend().render(damage.frame(), cr, 1, toolkit::Color::WHITE);
    else window.backend().render(damage.frame(), cr, 1, toolkit::Color::WHITE, damage.rects());
    cairo_destroy(cr);
    cairo_surface_flush(window.surface());
    whole.paint(damage.frame());
    if (distance != 0.8f) {
      ASSERT_FALSE(damage.whole());
      double damaged = 0;
      for (const toolkit::render::PixelRect& r : damage.rects()) damaged += double(r.width) * r.height;
      EXPECT_LT(damaged, 0.5 * w * h);
    }
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const tolvanel::test::Rgb a = window.at(x, y), b = whole.at(x, y);
        worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace palewick::widgets
