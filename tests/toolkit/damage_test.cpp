// Repainting only the damage: a sequence of frames, each painted whole on one
// surface and only where it changed on another, must match pixel for pixel,
// at zoom 1.0 and 1.25; and the damage must stay small where little changed.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>


#include "support/toolkit.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/gles/offscreen.h"

namespace toolkit::render {
namespace {

// What the frames of the sequence vary.
struct Page {
  float knob = 0.3f;
  std::string label = "Depth";
  float card_x = 10;
  bool overlay = false;      // a quad drawn over the knob, last of all
  bool underlay = false;     // a quad inserted in the middle of the list, under the card
  float clip_width = 300;    // of the layer holding the card
  Vector group{150, 20};     // where the knob and its label sit
  float blur = 2;
  int rows = 3;              // of a list of small rows
};

// The page's parts, each drawn where it sits.
void draw_rows(Renderer& r, const Page& p) {
  r.fill_quad(Quad{{0, 0, 320, 200}, {}, {}}, Color::from_hex(0x16181B));
  for (int i = 0; i < p.rows; ++i) {
    Text t;
    t.content = "Row " + std::to_string(i);
    t.size = 11;
    r.fill_text(t, {8, 120 + 14.0f * float(i)}, Color::from_hex(0x9AA0A8), {0, 0, 320, 200});
  }
  if (p.underlay) r.fill_quad(Quad{{30, 30, 60, 30}, {}, {}}, Color::from_hex(0x3A3F46));
}

void draw_card(Renderer& r, const Page& p) {
  Gradient g = Gradient::vertical(Color::from_hex(0x262A30), Color::from_hex(0x1B1E22));
  r.fill_quad(Quad{{p.card_x, 10, 100, 60}, {Color::from_hex(0x0A0B0C), 1, Radius(6)},
                   {Color{0, 0, 0, 0.5f}, {0, 2}, p.blur}},
              g);
}

void draw_knob(Renderer& r, const Page& p) {
  geometry::Frame f(Size{44, 44});
  f.stroke(geometry::Path().arc({22, 22}, 19, 2.36f, 2.36f + p.knob * 4.71f),
           geometry::Stroke{}.with_color(Color::from_hex(0xFF8A3D)).with_width(3).with_cap(geometry::LineCap::Round));
  f.fill(geometry::Path().circle({22, 22}, 13), Color::from_hex(0x262A30));
  r.draw_geometry(f.into_geometry());
  Text t;
  t.content = p.label;
  t.size = 11;
  t.align_x = HAlign::Center;
  r.fill_text(t, {22, 50}, Color::from_hex(0xE9EBEE), {-100, -100, 400, 400});
}

void draw_overlay(Renderer& r, const Page& p) {
  if (p.overlay) r.fill_quad(Quad{{160, 30, 30, 30}, {Color::TRANSPARENT, 0, Radius(4)}, {}}, Color{1, 1, 1, 0.3f});
}

DisplayList& paint(const Page& p, DisplayList& list) {
  Renderer r(list, &testing::fonts());
  draw_rows(r, p);
  r.with_layer({0, 0, p.clip_width, 200}, [&] { draw_card(r, p); });
  r.with_translation(p.group, [&] { draw_knob(r, p); });
  draw_overlay(r, p);
  return list;
}

// The same page drawn from recorded fragments, as memoised views draw it: the
// page is one fragment, recorded again whenever anything changed, and the card
// and the knob are fragments of their own inside it, recorded again only when
// what they show changed.
struct Recorded {
  Recorder page, card, knob;
  std::optional<std::tuple<float, float>> card_key;
  std::optional<std::tuple<float, std::string>> knob_key;
};

template <class Key, class Draw>
void memo(Renderer& r, Recorder& rec, std::optional<Key>& last, Key now, Draw&& draw) {
  if (last == now) return r.draw_fragment(rec.last());
  last = now;
  r.record(rec, draw);
}

DisplayList& paint_recorded(const Page& p, DisplayList& list, Recorded& rec) {
  Renderer outer(list, &testing::fonts());
  outer.record(rec.page, [&](Renderer& r) {
    draw_rows(r, p);
    r.with_layer({0, 0, p.clip_width, 200}, [&] {
      memo(r, rec.card, rec.card_key, std::tuple(p.card_x, p.blur), [&](Renderer& c) { draw_card(c, p); });
    });
    r.with_translation(p.group, [&] {
      memo(r, rec.knob, rec.knob_key, std::tuple(p.knob, p.label), [&](Renderer& k) { draw_knob(k, p); });
    });
    draw_overlay(r, p);
  });
  return list;
}

class Surface {
 public:
  Surface(int w, int h) : s_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)) {}
  ~Surface() { cairo_surface_destroy(s_); }
  cairo_surface_t* get() const { return s_; }
  std::vector<uint32_t> pixels() const { return testing::image_pixels(s_); }

 private:
  cairo_surface_t* s_;
};

// The sequence of frames: what changes from one to the next.
struct Step {
  const char* what;
  void (*change)(Page&);
  bool whole;
};
const Step STEPS[] = {
    {"the first frame", [](Page&) {}, true},
    {"nothing changes", [](Page&) {}, false},
    {"the knob turns", [](Page& p) { p.knob = 0.55f; }, false},
    {"the label changes", [](Page& p) { p.label = "Rate"; }, false},
    {"the card moves by a fraction", [](Page& p) { p.card_x = 13.5f; }, false},
    {"something comes over the knob", [](Page& p) { p.overlay = true; }, false},
    {"something goes in under the card", [](Page& p) { p.underlay = true; }, false},
    {"the card's layer clips it", [](Page& p) { p.clip_width = 60; }, false},
    {"the knob's group moves", [](Page& p) { p.group = {170.25f, 24}; }, false},
    {"the overlay goes, the shadow grows", [](Page& p) { p.overlay = false, p.blur = 6; }, false},
    {"a row goes", [](Page& p) { p.rows = 2; }, false},
    {"a row comes back", [](Page& p) { p.rows = 3; }, false},
};

TEST(FrameDamage, RepaintingOnlyTheDamageGivesThePixelsOfAWholeRepaint) {
  for (const bool recorded : {false, true})
  for (float scale : {1.0f, 1.25f}) {
    SCOPED_TRACE(scale);
    SCOPED_TRACE(recorded ? "from fragments" : "commands");
    const int w = int(320 * scale), h = int(200 * scale);
    Surface whole(w, h), damaged(w, h);
    CairoBackend whole_backend(testing::fonts()), damaged_backend(testing::fonts());
    FrameDamage frames;
    Page page;
    Recorded rec;
    for (const Step& step : STEPS) {
      step.change(page);
      DisplayList full;
      cairo_t* cr = cairo_create(whole.get());
      whole_backend.render(paint(page, full), cr, scale, Color::BLACK);
      cairo_destroy(cr);

      if (recorded) paint_recorded(page, frames.begin_frame(), rec);
      else paint(page, frames.begin_frame());
      frames.finish_frame(testing::fonts(), scale, w, h);
      EXPECT_EQ(frames.whole(), step.whole) << step.what;
      if (step.whole) {
        EXPECT_EQ(frames.rects(), (std::vector<PixelRect>{{0, 0, w, h}})) << step.what;
      }
      cr = cairo_create(damaged.get());
      damaged_backend.render(frames.frame(), cr, scale, Color::BLACK, frames.rects());
      cairo_destroy(cr);
      EXPECT_EQ(damaged.pixels(), whole.pixels()) << step.what;
    }
  }
}

// The same frames on the GPU back end: the damaged framebuffer, repainted
// only in the rectangles, must hold what one painted whole holds.
TEST(FrameDamage, OnTheGpuRepaintingOnlyTheDamageGivesThePixelsOfAWholeRepaint) {
  std::string why;
  auto whole = gles::Offscreen::create(testing::fonts(), why);
  ASSERT_TRUE(whole) << why;
  auto damaged = gles::Offscreen::create(testing::fonts(), why);
  ASSERT_TRUE(damaged) << why;
  for (const bool recorded : {false, true})
  for (float scale : {1.0f, 1.25f}) {
    SCOPED_TRACE(scale);
    SCOPED_TRACE(recorded ? "from fragments" : "commands");
    const int w = int(320 * scale), h = int(200 * scale);
    FrameDamage frames;
    Page page;
    Recorded rec;
    std::vector<gles::DeviceRect> areas;
    for (const Step& step : STEPS) {
      step.change(page);
      DisplayList full;
      ASSERT_TRUE(whole->render(paint(page, full), w, h, scale, Color::BLACK));
      if (recorded) paint_recorded(page, frames.begin_frame(), rec);
      else paint(page, frames.begin_frame());
      frames.finish_frame(testing::fonts(), scale, w, h);
      if (frames.whole()) {
        ASSERT_TRUE(damaged->render(frames.frame(), w, h, scale, Color::BLACK));
      } else {
        areas.clear();
        for (const PixelRect& r : frames.rects())
          areas.push_back({float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height)});
        ASSERT_TRUE(damaged->render(frames.frame(), w, h, scale, Color::BLACK, areas));
      }
      EXPECT_EQ(damaged->pixels(), whole->pixels()) << step.what;
    }
  }
}

TEST(FrameDamage, ADamagedFrameRepaintsLittleMoreThanWhatChanged) {
  FrameDamage frames;
  Page page;
  paint(page, frames.begin_frame());
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  paint(page, frames.begin_frame());
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  EXPECT_FALSE(frames.whole());
  EXPECT_TRUE(frames.rects().empty());  // nothing changed: nothing to paint or present

  page.label = "Rate";  // a label of 11 px text under the knob, at (150, 20) + (22, 50)
  paint(page, frames.begin_frame());
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  ASSERT_EQ(frames.rects().size(), 1u);
  const PixelRect r = frames.rects()[0];
  EXPECT_LE(r.x, 172 - 12);
  EXPECT_GE(r.x + r.width, 172 + 12);
  EXPECT_LE(r.y, 70);
  EXPECT_LT(r.width * r.height, 320 * 200 / 20);

  // Two changes far apart stay two rectangles.
  page.knob = 0.9f;
  page.rows = 2;
  paint(page, frames.begin_frame());
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  EXPECT_EQ(frames.rects().size(), 2u);

  // A new size paints everything.
  paint(page, frames.begin_frame());
  frames.finish_frame(testing::fonts(), 1, 400, 200);
  EXPECT_TRUE(frames.whole());
  frames.invalidate();  // as after an expose
  paint(page, frames.begin_frame());
  frames.finish_frame(testing::fonts(), 1, 400, 200);
  EXPECT_TRUE(frames.whole());
}

// A change inside a recorded fragment, itself inside one recorded again,
// damages what changed, as it does among plain commands.
TEST(FrameDamage, AChangeInsideRecordedFragmentsDamagesWhatChanged) {
  FrameDamage frames;
  Page page;
  Recorded rec;
  for (int i = 0; i < 2; ++i) {
    paint_recorded(page, frames.begin_frame(), rec);
    frames.finish_frame(testing::fonts(), 1, 320, 200);
  }
  EXPECT_TRUE(frames.rects().empty());

  page.label = "Rate";
  paint_recorded(page, frames.begin_frame(), rec);
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  ASSERT_FALSE(frames.whole());
  ASSERT_EQ(frames.rects().size(), 1u);
  const PixelRect r = frames.rects()[0];
  EXPECT_LE(r.x, 172 - 12);
  EXPECT_GE(r.x + r.width, 172 + 12);
  EXPECT_LT(r.width * r.height, 320 * 200 / 20);

  // A fragment recorded again at every frame: a dot that moves damages the
  // dot; a strip of columns that all move damages the whole fragment.
  const auto live = [&](float phase, int columns) {
    DisplayList& list = frames.begin_frame();
    Renderer outer(list, &testing::fonts());
    outer.record(rec.page, [&](Renderer& r) {
      r.fill_quad(Quad{{0, 0, 100, 40}, {}, {}}, Color::from_hex(0x16181B));
      for (int i = 0; i < 40; ++i) {
        const float h = i < columns ? 4 + 3 * std::sin(phase + 0.3f * float(i)) : 2;
        r.fill_quad(Quad{{10.0f + float(i), 30 - h, 1, h}, {}, {}}, Color::from_hex(0x22C9DC));
      }
      r.fill_quad(Quad{{60 + phase, 10, 2, 2}, {}, {}}, Color::from_hex(0xFF8A3D));
      r.mark_live();
    });
    frames.finish_frame(testing::fonts(), 1, 320, 200);
  };
  live(0, 0);
  live(1, 0);
  ASSERT_FALSE(frames.whole());
  ASSERT_EQ(frames.rects().size(), 1u);
  EXPECT_EQ(frames.rects()[0], (PixelRect{59, 9, 5, 4}));
  live(2, 40);
  live(3, 40);
  ASSERT_FALSE(frames.whole());
  ASSERT_EQ(frames.rects().size(), 1u);
  EXPECT_EQ(frames.rects()[0], (PixelRect{0, 0, 101, 41}));
}

// Three live fragments that all change beside a plain quad that moves: the
// comparison of each pair of fragments adds to the pairs still to compare
// while it runs, and every change is still found where it is.
TEST(FrameDamage, ChangesInSeveralFragmentsAndBesideThemAreEachDamaged) {
  Recorder dots[3];
  const auto paint_dots = [&](DisplayList& list, float step) {
    Renderer r(list, &testing::fonts());
    r.fill_quad(Quad{{0, 0, 320, 200}, {}, {}}, Color::from_hex(0x16181B));
    for (int i = 0; i < 3; ++i)
      r.record(dots[i], [&](Renderer& own) {
        own.fill_quad(Quad{{20 + 100.0f * float(i) + step, 20, 2, 2}, {}, {}}, Color::from_hex(0xFF8A3D));
        own.mark_live();
      });
    r.fill_quad(Quad{{20, 150 + step, 4, 4}, {}, {}}, Color::from_hex(0x22C9DC));
  };
  FrameDamage frames;
  paint_dots(frames.begin_frame(), 0);
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  paint_dots(frames.begin_frame(), 1);
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  ASSERT_FALSE(frames.whole());
  std::vector<PixelRect> rects = frames.rects();
  std::sort(rects.begin(), rects.end(), [](const PixelRect& a, const PixelRect& b) {
    return std::tie(a.y, a.x) < std::tie(b.y, b.x);
  });
  EXPECT_EQ(rects, (std::vector<PixelRect>{{19, 19, 5, 4}, {119, 19, 5, 4}, {219, 19, 5, 4}, {19, 149, 6, 7}}));
}

// A strip of a hundred one-pixel columns that all change (an oscilloscope)
// beside a change far from it stays two small rectangles, not one over both.
TEST(FrameDamage, ManySmallChangesSideBySideStayApartFromAFarChange) {
  const auto paint_strip = [](DisplayList& list, float phase) {
    Renderer r(list, &testing::fonts());
    r.fill_quad(Quad{{0, 0, 320, 200}, {}, {}}, Color::from_hex(0x16181B));
    for (int i = 0; i < 100; ++i) {
      const float h = 4 + 3 * std::sin(phase + 0.3f * float(i));
      r.fill_quad(Quad{{200.0f + float(i), 20 - h, 1, 2 * h}, {}, {}}, Color::from_hex(0xFF8A3D));
    }
    r.fill_quad(Quad{{10, 150 + phase, 20, 20}, {}, {}}, Color::from_hex(0x22C9DC));
  };
  FrameDamage frames;
  paint_strip(frames.begin_frame(), 0);
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  paint_strip(frames.begin_frame(), 1);
  frames.finish_frame(testing::fonts(), 1, 320, 200);
  ASSERT_FALSE(frames.whole());
  ASSERT_EQ(frames.rects().size(), 2u);
  int area = 0;
  for (const PixelRect& r : frames.rects()) area += r.width * r.height;
  EXPECT_LT(area, 110 * 20 + 30 * 30);
}

}  // namespace
}  // namespace toolkit::render
