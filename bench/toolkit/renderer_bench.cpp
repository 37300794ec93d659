// One whole frame of the busy view through each back end, side by side:
// build the view, lay it out, record it and draw it, Cairo into an image,
// OpenGL ES into an offscreen framebuffer (waiting until the GPU, Mesa's
// software rasteriser here, has finished the frame). "Time" is the wall
// time of a frame; "thread_ms" what the drawing thread spent on the CPU
// (the window thread's share), "process_ms" the whole process, the GL
// driver's own threads included.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/toolkit/busy_view.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/gles/offscreen.h"
#include "toolkit/text/font_system.h"

namespace {

using namespace toolkit;
using toolkit::bench::BusyApp;

double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Cpu {
  explicit Cpu(text::FontSystem& fonts) : backend(fonts) {}
  bool draw(const render::DisplayList& list, int w, int h, float zoom) {
    if (!surface || cairo_image_surface_get_width(surface) != w) {
      if (surface) cairo_surface_destroy(surface);
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    }
    cairo_t* cr = cairo_create(surface);
    backend.render(list, cr, zoom, Color::BLACK);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return true;
  }
  ~Cpu() {
    if (surface) cairo_surface_destroy(surface);
  }
  render::CairoBackend backend;
  cairo_surface_t* surface = nullptr;
};

struct Gpu {
  explicit Gpu(text::FontSystem& fonts) { offscreen = render::gles::Offscreen::create(fonts, why); }
  bool draw(const render::DisplayList& list, int w, int h, float zoom) {
    if (!offscreen->render(list, w, h, zoom, Color::BLACK)) return false;
    offscreen->finish();
    return true;
  }
  std::unique_ptr<render::gles::Offscreen> offscreen;
  std::string why;
};

// range(0): zoom in percent; range(1): 1 when every card of every frame has
// a look never seen before.
template <class Backend>
void BM_BusyFrame(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  text::FontSystem fonts;
  Backend backend(fonts);
  if constexpr (std::is_same_v<Backend, Gpu>) {
    if (!backend.offscreen) {
      state.SkipWithError(("no OpenGL ES context: " + backend.why).c_str());
      return;
    }
  }
  const Size logical{1100, 700};
  const int w = int(std::lround(logical.width * zoom)), h = int(std::lround(logical.height * zoom));
  BusyApp app;
  app.unique_looks = state.range(1) != 0;
  Runtime<BusyApp> rt(std::move(app), fonts, logical);
  render::DisplayList list;
  // One frame first: shaders are compiled and caches filled on first use.
  rt.draw(list, {});
  backend.draw(list, w, h, zoom);
  double thread = 0, process = 0;
  for (auto _ : state) {
    const double t0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID), p0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    rt.send(1);
    list.clear();
    rt.draw(list, {});
    if (!backend.draw(list, w, h, zoom)) {
      state.SkipWithError("drawing failed");
      return;
    }
    thread += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - t0;
    process += cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - p0;
  }
  const double n = double(state.iterations());
  state.counters["thread_ms"] = thread / n;
  state.counters["process_ms"] = process / n;
  state.counters["commands"] = double(list.size());
  // The same counters for both back ends (the CSV report wants them so); Cairo has no draw calls.
  state.counters["draws"] = 0;
  state.counters["triangles"] = 0;
  if constexpr (std::is_same_v<Backend, Gpu>) {
    const auto& st = backend.offscreen->backend().last_frame();
    state.counters["draws"] = double(st.draw_calls);
    state.counters["triangles"] = double(st.triangles);
  }
}

void args(benchmark::internal::Benchmark* b) {
  b->Args({100, 0})->Args({125, 0})->Args({100, 1})->ArgNames({"zoom%", "unique_looks"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_BusyFrame<Cpu>)->Name("BM_BusyFrame/cairo")->Apply(args);
BENCHMARK(BM_BusyFrame<Gpu>)->Name("BM_BusyFrame/gles")->Apply(args);

}  // namespace
