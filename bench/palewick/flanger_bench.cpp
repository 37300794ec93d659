// The flanger display's frame, as the effect panel shows it while the comb
// sweeps: the view rebuilt, its draw into a display list and the picture, on
// the Cairo back end into an image and on the OpenGL ES back end into an
// offscreen framebuffer (waiting until the GPU, Mesa's software rasteriser
// here, has finished). Every frame the clock moves on by a sixtieth of a
// second, so the two curves and the tint under the left one move. "steady":
// the settings stay; "turning": the feedback changes every frame, so the
// curves at the ends of the sweep are drawn afresh as well. "whole": the
// display painted whole; "window": as the window paints, only where the
// display list changed since the last frame. "Time" is the wall time of a
// frame, "thread_ms" what the drawing thread spent on the CPU and
// "process_ms" the whole process, the GL driver's threads included, and
// "draws" the OpenGL ES back end's draw calls.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>

#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "bench/palewick/panel_displays.h"
#include "palewick/palette.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/gles/offscreen.h"
#include "toolkit/text/font_system.h"

namespace {

using palewick::ParamEdit;
using Widget = toolkit::Widget<ParamEdit>;
using namespace palewick::bench;

double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

struct Cairo {
  explicit Cairo(toolkit::text::FontSystem& fonts) : backend(fonts) {}
  ~Cairo() {
    if (surface) cairo_surface_destroy(surface);
  }
  bool ready(std::string&) const { return true; }
  bool draw(const toolkit::render::FrameDamage& frames, bool damage_only, int w, int h, float zoom) {
    if (!surface) surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    if (damage_only && !frames.whole()) {
      backend.render(frames.frame(), cr, zoom, palewick::WINDOW_BG, frames.rects());
    } else {
      backend.render(frames.frame(), cr, zoom, palewick::WINDOW_BG);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return true;
  }
  toolkit::render::CairoBackend backend;
  cairo_surface_t* surface = nullptr;
};

struct Gles {
  explicit Gles(toolkit::text::FontSystem& fonts) { offscreen = toolkit::render::gles::Offscreen::create(fonts, why); }
  bool ready(std::string& reason) const {
    reason = "no OpenGL ES context: " + why;
    return offscreen != nullptr;
  }
  bool draw(const toolkit::render::FrameDamage& frames, bool damage_only, int w, int h, float zoom) {
    bool done;
    if (damage_only && !frames.whole()) {
      areas.clear();
      for (const toolkit::render::PixelRect& p : frames.rects())
        areas.push_back({float(p.x), float(p.y), float(p.x + p.width), float(p.y + p.height)});
      done = offscreen->render(frames.frame(), w, h, zoom, palewick::WINDOW_BG, areas);
    } else {
      done = offscreen->render(frames.frame(), w, h, zoom, palewick::WINDOW_BG);
    }
    offscreen->finish();
    return done;
  }
  std::unique_ptr<toolkit::render::gles::Offscreen> offscreen;
  std::string why;
  std::vector<toolkit::render::gles::DeviceRect> areas;
};

// range(0): zoom in percent; range(1): 1 when the feedback changes every
// frame; range(2): 1 to paint only what changed.
template <class Backend>
void BM_FlangerFrame(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  const bool turning = state.range(1) != 0;
  const bool damage_only = state.range(2) != 0;
  toolkit::text::FontSystem fonts;
  Backend backend(fonts);
  if (std::string why; !backend.ready(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const toolkit::Rectangle slot = kPanelSlot;
  const int width = int(std::ceil(slot.right() * zoom)), height = int(std::ceil(slot.bottom() * zoom));
  toolkit::render::FrameDamage frames;
  int frame = 0;
  std::unique_ptr<Widget> w = sweeping_flanger(frame, turning);
  toolkit::Tree tree = toolkit::make_tree(*w);
  const auto one_frame = [&] {
    next_frame_instant();
    w = sweeping_flanger(++frame, turning);  // the view is rebuilt every frame
    toolkit::render::Renderer r(frames.begin_frame(), &fonts);
    draw_in_panel(*w, tree, fonts, r);
    frames.finish_frame(fonts, zoom, width, height);
    return backend.draw(frames, damage_only, width, height, zoom);
  };
  // Two frames first (the second paints only what changed, where asked):
  // shaders are compiled and caches filled on first use.
  one_frame();
  one_frame();
  double thread = 0, process = 0;
  for (auto _ : state) {
    const double t0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID), p0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    if (!one_frame()) {
      state.SkipWithError("drawing failed");
      return;
    }
    thread += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - t0;
    process += cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - p0;
  }
  const double n = double(state.iterations());
  state.counters["thread_ms"] = thread / n;
  state.counters["process_ms"] = process / n;
  // The same counters for both back ends (the CSV report wants them so); Cairo has no draw calls.
  state.counters["draws"] = 0;
  if constexpr (std::is_same_v<Backend, Gles>)
    state.counters["draws"] = double(backend.offscreen->backend().last_frame().draw_calls);
  // No commas: the report reads the CSV form, split at every comma.
  state.SetLabel(fmt::format("flanger display {}x{} at zoom {:.2f} {} painted {}", slot.width, slot.height, zoom,
                             turning ? "turning" : "steady", damage_only ? "where it changed" : "whole"));
}

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"zoom%", "turning", "damage_only"})
      ->ArgsProduct({{100, 125}, {0, 1}, {0, 1}})
      ->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FlangerFrame<Cairo>)->Name("BM_FlangerFrame/cairo")->Apply(cases);
BENCHMARK(BM_FlangerFrame<Gles>)->Name("BM_FlangerFrame/gles")->Apply(cases);

}  // namespace
