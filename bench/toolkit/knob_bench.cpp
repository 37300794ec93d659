// Thirty knobs, as an effects page holds them, drawn every frame with the
// Cairo back end: the view built and laid out, the display list recorded and
// rasterised, the whole surface painted.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include "stand_in_knob.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/runtime/application.h"
#include "toolkit/text/font_system.h"
#include "toolkit/widgets/flex_box.h"

namespace {

using namespace toolkit;
using M = int;
using Knob = bench_toolkit::StandInKnob<M>;

const char* const LABELS[] = {"Depth", "Rate", "Mix", "Feedback", "Tone", "Drive", "Low Cut", "High Cut", "Spread",
                              "Time"};

// Ten knobs in each of three rows. `moving` knobs change value every frame,
// to values never drawn before (a modulated parameter).
struct KnobPage {
  using Message = M;
  int moving = 0;
  int frame = 0;
  void update(M) { ++frame; }
  Element<M> view() const {
    Column<M> page;
    page.padding(8).spacing(8);
    for (int row = 0; row < 3; ++row) {
      Row<M> r;
      r.spacing(4);
      for (int col = 0; col < 10; ++col) {
        const int i = row * 10 + col;
        float v = float((i * 37) % 100) / 100.0f;
        if (i < moving) v = std::fmod(v + float(frame) * 0.000731f, 1.0f);
        r.push(Knob(v, LABELS[col]));
      }
      page.push(std::move(r));
    }
    return Element<M>(std::move(page));
  }
};

// range(0): zoom in percent; range(1): knobs whose value moves every frame.
void BM_ThirtyKnobs(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  text::FontSystem fonts;
  render::CairoBackend backend(fonts);
  const Size logical{8 + 10 * 56 + 9 * 4 + 8, 8 + 3 * 77 + 2 * 8 + 8};
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, int(std::lround(logical.width * zoom)), int(std::lround(logical.height * zoom)));
  Runtime<KnobPage> rt(KnobPage{int(state.range(1))}, fonts, logical);
  render::DisplayList list;
  for (auto _ : state) {
    rt.send(1);  // the per-frame refresh: the view is built again
    list.clear();
    rt.draw(list, {});
    cairo_t* cr = cairo_create(surface);
    backend.render(list, cr, zoom, Color::from_hex(0x121417));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  state.counters["commands"] = double(list.size());
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_ThirtyKnobs)
    ->Args({100, 0})
    ->Args({125, 0})
    ->Args({100, 1})
    ->Args({125, 1})
    ->Args({100, 30})
    ->ArgNames({"zoom%", "moving"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
