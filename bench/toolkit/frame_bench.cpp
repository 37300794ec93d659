// One whole frame of a busy view with the Cairo back end: build the view,
// lay it out, record the display list and rasterise it. The view holds 300
// quads with gradients and shadows, 100 text items and 30 stroked arcs.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include "bench/toolkit/busy_view.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/text/font_system.h"

namespace {

using namespace toolkit;
using toolkit::bench::BusyApp;

// range(0): zoom in percent; range(1): 0 for the steady state (looks repeat
// from frame to frame, as they do in the editor), 1 for a worst case in which
// every quad of every frame has a look never seen before.
void BM_Frame(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  const bool unique = state.range(1) != 0;
  text::FontSystem fonts;
  render::CairoBackend backend(fonts);
  const Size logical{1100, 700};
  const int w = int(std::lround(logical.width * zoom)), h = int(std::lround(logical.height * zoom));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  BusyApp app;
  app.unique_looks = unique;
  Runtime<BusyApp> rt(std::move(app), fonts, logical);
  render::DisplayList list;
  size_t commands = 0;
  for (auto _ : state) {
    rt.send(1);  // one message: the view is rebuilt and laid out, as after every message
    list.clear();
    rt.draw(list, {});
    cairo_t* cr = cairo_create(surface);
    backend.render(list, cr, zoom, Color::BLACK);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    commands = list.size();
  }
  state.counters["commands"] = double(commands);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_Frame)
    ->Args({100, 0})
    ->Args({125, 0})
    ->Args({100, 1})
    ->Args({125, 1})
    ->ArgNames({"zoom%", "unique_looks"})
    ->Unit(benchmark::kMillisecond);

// The same without rasterising: what building, laying out and recording cost.
void BM_ViewLayoutRecord(benchmark::State& state) {
  text::FontSystem fonts;
  Runtime<BusyApp> rt(BusyApp{}, fonts, {1100, 700});
  render::DisplayList list;
  for (auto _ : state) {
    rt.send(1);
    list.clear();
    rt.draw(list, {});
    benchmark::DoNotOptimize(list.commands.data());
  }
}
BENCHMARK(BM_ViewLayoutRecord)->Unit(benchmark::kMillisecond);

}  // namespace
