// The editor's pages, frame after frame, by each back end in turn: the organ
// page and the effects page at zoom 1 and 1.25, with the oscilloscope moving
// and keys held. Each frame builds the view, lays it out, records it and
// draws it, Cairo into an image, OpenGL ES into an offscreen framebuffer
// (Mesa's llvmpipe where there is no GPU), waiting until the frame is done;
// painted whole, or as the window paints, only where it changed since the
// last frame. "Time" is the wall time of a frame, "thread_ms" what the
// drawing thread spends on the CPU (the window thread's share), "process_ms"
// the whole process, the GL driver's rasteriser threads included.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "bench/editor/editor_bench.h"
#include "palewick/palette.h"
#include "support/recording_context.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/gles/offscreen.h"
#include "toolkit/text/font_system.h"

namespace {

using bench::cpu_ms;
using bench::editor_data;
using tolvanel::editor::TolvanelGui;

struct Page {
  Page(unsigned page, float zoom) : zoom(zoom), width(int(std::lround(1100 * zoom))), height(int(std::lround(700 * zoom))) {
    for (const std::uint8_t n : {48, 60, 64, 67}) plugin.note_queue()->held.set(n);
    setenv("SYNTH_PAGE", page == 0 ? "0" : "1", 1);  // read when the editor starts
    rt = std::make_unique<toolkit::Runtime<TolvanelGui>>(
        TolvanelGui(editor_data(plugin), std::make_shared<tolvanel::test::RecordingContext>()), fonts,
        toolkit::Size{1100, 700});
    unsetenv("SYNTH_PAGE");
  }
  // The next frame: a block of audio into the scope, the refresh, the view
  // recorded and compared with the last one.
  const toolkit::render::DisplayList& next(bool whole) {
    for (int i = 0; i < 800; ++i) {
      plugin.scope()->push(float(0.4 * std::sin(phase) + 0.3 * std::sin(1.26 * phase)));
      phase += 2 * 3.14159265358979 * 220.0 / 48000.0;
    }
    return bench::record_frame(*rt, damage, fonts, zoom, width, height, whole);
  }

  float zoom;
  int width, height;
  tolvanel::TolvanelPlugin plugin;
  toolkit::text::FontSystem fonts;
  std::unique_ptr<toolkit::Runtime<TolvanelGui>> rt;
  toolkit::render::FrameDamage damage;
  double phase = 0;
};

struct Cairo {
  explicit Cairo(Page& p) : backend(p.fonts), surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height)) {}
  ~Cairo() { cairo_surface_destroy(surface); }
  bool draw(const toolkit::render::DisplayList& list, const Page& p) {
    bench::paint_damage(backend, surface, list, p.damage, p.zoom);
    return true;
  }
  toolkit::render::CairoBackend backend;
  cairo_surface_t* surface;
};

struct Gles {
  explicit Gles(Page& p) { offscreen = toolkit::render::gles::Offscreen::create(p.fonts, why); }
  bool draw(const toolkit::render::DisplayList& list, const Page& p) {
    if (!offscreen) return false;
    if (p.damage.whole()) {
      if (!offscreen->render(list, p.width, p.height, p.zoom, palewick::WINDOW_BG)) return false;
    } else {
      areas.clear();
      for (const auto& r : p.damage.rects())
        areas.push_back({float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height)});
      if (!offscreen->render(list, p.width, p.height, p.zoom, palewick::WINDOW_BG, areas)) return false;
    }
    offscreen->finish();
    return true;
  }
  std::unique_ptr<toolkit::render::gles::Offscreen> offscreen;
  std::vector<toolkit::render::gles::DeviceRect> areas;
  std::string why;
};

// range(0): the page, 0 organ, 1 effects; range(1): zoom in percent;
// range(2): 1 paints every frame whole, 0 only what changed.
template <class Backend>
void BM_PageFrame(benchmark::State& state) {
  Page page(unsigned(state.range(0)), float(state.range(1)) / 100.0f);
  const bool whole = state.range(2) != 0;
  Backend backend(page);
  for (int i = 0; i < 3; ++i)  // shaders compiled, caches filled, as after the window's first frames
    if (!backend.draw(page.next(true), page)) {
      state.SkipWithError("drawing failed");
      return;
    }
  double thread = 0, process = 0;
  for (auto _ : state) {
    const double t0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID), p0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    backend.draw(page.next(whole), page);
    thread += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - t0;
    process += cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - p0;
  }
  const double n = double(state.iterations());
  state.counters["thread_ms"] = thread / n;
  state.counters["process_ms"] = process / n;
  state.counters["commands"] = double(page.damage.frame().size());
  // The same counters for both back ends (the CSV report wants them so); Cairo has no draw calls.
  state.counters["draws"] = 0;
  state.counters["triangles"] = 0;
  if constexpr (std::is_same_v<Backend, Gles>) {
    state.counters["draws"] = double(backend.offscreen->backend().last_frame().draw_calls);
    state.counters["triangles"] = double(backend.offscreen->backend().last_frame().triangles);
  }
}

void args(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{0, 1}, {100, 125}, {1, 0}})->ArgNames({"page", "zoom%", "whole"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_PageFrame<Cairo>)->Name("BM_PageFrame/cairo")->Apply(args);
BENCHMARK(BM_PageFrame<Gles>)->Name("BM_PageFrame/gles")->Apply(args);

}  // namespace
