// The editor window's frame while audio plays and only the oscilloscope
// moves, with the Cairo back end at 1100 × 700: the view built and laid out
// (the per-frame refresh), the display list recorded, then either the whole
// surface painted, or the list compared with the last frame's and only the
// changed rectangles painted (what the window does). The view stands in for
// the editor's: a header (title, model switch, preset bar, page tabs, a
// 112 × 32 oscilloscope of 96 min/max bars, the zoom list), the page body (a
// placeholder panel, or thirty knobs as the effects page holds them) and a
// 61-key on-screen keyboard.
//
// "core%_at_60fps" is the share of one core the frames take at 60 frames a
// second (wall-clock, so run it pinned on an idle core; presenting the
// rectangles to the X server is not included); "painted%" is the share of
// the surface painted per frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>

#include "stand_in_knob.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/runtime/application.h"
#include "toolkit/text/font_system.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace {

using namespace toolkit;
using M = int;

const Color WINDOW_BG = Color::from_hex(0x08090A), PANEL = Color::from_hex(0x121417), LINE = Color::from_hex(0x24282D),
            ACCENT = Color::from_hex(0xFF8A3D), TEXT = Color::from_hex(0xE9EBEE), TEXT_DIM = Color::from_hex(0x9AA0A8);

ContainerLook raised(float radius) {
  ContainerLook l;
  l.background = Gradient::vertical(Color::from_hex(0x262A30), Color::from_hex(0x1B1E22));
  l.border = {Color::from_hex(0x0A0B0C), 1, Radius(radius)};
  l.shadow = {Color{0, 0, 0, 0.45f}, {0, 1}, 2};
  l.text_color = TEXT;
  return l;
}

// The small oscilloscope: one min/max bar per column over a dark well.
class Scope : public Widget<M> {
 public:
  explicit Scope(int frame) : frame_(frame) {}
  Sizing size() const override { return {px(112), px(32)}; }
  Node layout(Tree&, TextMeasure&, const Limits&) override { return leaf::fixed({112, 32}); }
  void draw(const Tree&, render::Renderer& r, const DrawStyle&, const Node& n, Cursor, const Rectangle&) const override {
    const Rectangle& b = n.bounds();
    r.fill_quad(render::Quad{b, {LINE, 1, Radius(4)}, {}}, Color::from_hex(0x0E0F11));
    for (int i = 0; i < 96; ++i) {
      const float t = float(frame_) * 0.37f + float(i) * 0.21f;
      const float lo = std::sin(t) * 0.6f - 0.2f, hi = lo + 0.3f + 0.2f * std::sin(t * 1.7f);
      const float y0 = b.y + 16 - hi * 13, y1 = b.y + 16 - lo * 13;
      r.fill_quad(render::Quad{{b.x + 8 + float(i), y0, 1, std::max(y1 - y0, 1.0f)}, {}, {}}, ACCENT);
    }
  }

 private:
  int frame_;
};

Element<M> button(const char* label, bool selected, float width) {
  ContainerLook look = raised(5);
  if (selected) look.border.color = ACCENT;
  return Element<M>(Container<M>(Text<M>(label).size(12).center().width(Length::fill()).height(Length::fill()))
                        .width(px(width))
                        .height(px(28))
                        .look(look));
}

struct StandInEditor {
  using Message = M;
  bool knobs = false;
  int frame = 0;
  void update(M) { ++frame; }

  Element<M> header() const {
    Row<M> h;
    h.height(px(52)).padding(Padding(0, 13)).spacing(12).align_items(Alignment::Center);
    h.push(Element<M>(Container<M>(Text<M>("Tolvanel").size(16).font({"Geist", Weight::SemiBold}).color(TEXT))
                          .width(px(200))));
    Row<M> model;
    model.spacing(2).push(button("Continental", true, 109)).push(button("Compact", false, 109));
    h.push(std::move(model));
    h.push(Element<M>(Container<M>(Text<M>("Vox Continental Full").size(12)).width(px(260)).padding(Padding(6, 10))
                          .look(raised(5))));
    h.push(Space<M>(Length::fill(), px(1)));
    Row<M> tabs;
    tabs.spacing(2).push(button("Organ", true, 74)).push(button("FX", false, 74));
    h.push(std::move(tabs));
    h.push(Scope(frame));
    h.push(Element<M>(Container<M>(Text<M>("100%").size(11).font({"Geist Mono", Weight::Regular}))
                          .padding(Padding(8, 10))
                          .look(raised(5))));
    return Element<M>(std::move(h));
  }

  Element<M> body() const {
    ContainerLook panel;
    panel.background = PANEL;
    panel.border = {LINE, 1, Radius(6)};
    if (!knobs)
      return Element<M>(
          Container<M>(Space<M>(Length::fill(), Length::fill())).width(Length::fill()).height(Length::fill()).look(panel));
    static const char* const labels[] = {"Depth", "Rate", "Mix", "Feedback", "Tone",
                                         "Drive", "Low Cut", "High Cut", "Spread", "Time"};
    Column<M> rows;
    rows.padding(12).spacing(12);
    for (int row = 0; row < 3; ++row) {
      Row<M> r;
      r.spacing(16);
      for (int col = 0; col < 10; ++col)
        r.push(bench_toolkit::StandInKnob<M>(float((row * 10 + col) * 37 % 100) / 100.0f, labels[col]));
      rows.push(std::move(r));
    }
    return Element<M>(Container<M>(std::move(rows)).width(Length::fill()).height(Length::fill()).look(panel));
  }

  // 36 white keys with 25 black ones over them.
  class Keys : public Widget<M> {
   public:
    Sizing size() const override { return {Length::fill(), px(56)}; }
    Node layout(Tree&, TextMeasure&, const Limits& l) override { return leaf::resolved(l, size(), {0, 56}); }
    void draw(const Tree&, render::Renderer& r, const DrawStyle&, const Node& n, Cursor,
              const Rectangle&) const override {
      const Rectangle& b = n.bounds();
      const float w = b.width / 36;
      for (int i = 0; i < 36; ++i)
        r.fill_quad(render::Quad{{b.x + float(i) * w, b.y, w - 1, b.height}, {LINE, 1, Radius(0, 0, 3, 3)}, {}},
                    Gradient::vertical(Color::from_hex(0xD8DADD), Color::from_hex(0xF2F3F5)));
      static const bool black_after[7] = {true, true, false, true, true, true, false};
      for (int i = 0; i < 35; ++i)
        if (black_after[i % 7])
          r.fill_quad(render::Quad{{b.x + float(i + 1) * w - w * 0.3f, b.y, w * 0.6f, b.height * 0.6f},
                                   {Color::from_hex(0x050607), 1, Radius(0, 0, 2, 2)},
                                   {Color{0, 0, 0, 0.4f}, {0, 1}, 2}},
                      Gradient::vertical(Color::from_hex(0x2A2D33), Color::from_hex(0x111316)));
    }
  };

  Element<M> view() const {
    Column<M> main;
    main.padding(Padding(0, 3, 3, 3)).spacing(3).height(Length::fill());
    main.push(header()).push(body()).add(Keys());
    ContainerLook bg;
    bg.background = WINDOW_BG;
    return Element<M>(Container<M>(std::move(main)).width(Length::fill()).height(Length::fill()).look(bg));
  }
};

// range(0): zoom in percent; range(1): 1 to paint only the damage;
// range(2): 1 for the effects page's thirty knobs in the body.
void BM_EditorFrame(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  const bool damage_only = state.range(1) != 0;
  text::FontSystem fonts;
  render::CairoBackend backend(fonts);
  const Size logical{1100, 700};
  const int w = int(std::lround(logical.width * zoom)), h = int(std::lround(logical.height * zoom));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  StandInEditor editor;
  editor.knobs = state.range(2) != 0;
  Runtime<StandInEditor> rt(std::move(editor), fonts, logical);
  render::FrameDamage frames;
  render::DisplayList list;
  double painted = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    rt.send(1);  // the refresh after an audio block: the view is built again
    cairo_t* cr = cairo_create(surface);
    if (damage_only) {
      rt.draw(frames.begin_frame(), {});
      frames.finish_frame(fonts, zoom, w, h);
      if (frames.whole()) backend.render(frames.frame(), cr, zoom, WINDOW_BG);
      else backend.render(frames.frame(), cr, zoom, WINDOW_BG, frames.rects());
      for (const render::PixelRect& r : frames.rects()) painted += double(r.width) * double(r.height);
    } else {
      list.clear();
      rt.draw(list, {});
      backend.render(list, cr, zoom, WINDOW_BG);
      painted += double(w) * double(h);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double frames_run = double(state.iterations());
  state.counters["painted%"] = 100 * painted / (double(w) * double(h) * frames_run);
  state.counters["core%_at_60fps"] = 100 * 60 * seconds / frames_run;
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_EditorFrame)
    ->ArgsProduct({{100, 125}, {0, 1}, {0, 1}})
    ->ArgNames({"zoom%", "damage_only", "knobs"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
