// Frames of the editor's main window with the Cairo back end, while audio
// runs: the organ page of either model, an oscilloscope that moves every
// frame, nothing else changing. A whole frame (the refresh, the view built, laid out, recorded and
// rasterised at the zoom), and the idle check of a frame whose refresh flag
// was not set.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "src/editor/gui.h"
#include "src/plugin.h"
#include "support/recording_context.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/text/font_system.h"

namespace {

using tolvanel::editor::GuiMessage;
using tolvanel::editor::TolvanelGui;

tolvanel::editor::EditorData editor_data(const tolvanel::TolvanelPlugin& plugin) {
  return {plugin.parameter_block(), plugin.note_queue(), plugin.scope(), plugin.mod_source_snapshot(),
          plugin.mod_sum_snapshot()};
}

// A 220 Hz sine into the ring, 800 samples a frame (48 kHz at 60 frames a second).
void feed_scope(fernhook::OscBuffer& scope, double& phase) {
  for (int i = 0; i < 800; ++i) {
    scope.push(float(0.8 * std::sin(phase)));
    phase += 2 * 3.14159265358979 * 220.0 / 48000.0;
  }
}

// range(0): zoom in percent; range(1): the model (0 Continental, 1 Compact);
// range(2): 1 to paint only what changed since the last frame, as the window
// does, 0 to paint the whole surface. "painted%" is the share of the surface
// painted per frame.
void BM_MainWindowFrame(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  const bool damage_only = state.range(2) != 0;
  tolvanel::TolvanelPlugin plugin;
  plugin.parameter_block()->model.set_normalized_value(state.range(1) != 0 ? 1.0f : 0.0f);
  toolkit::text::FontSystem fonts;
  toolkit::render::CairoBackend backend(fonts);
  const toolkit::Size logical{1100, 700};
  const int w = int(std::lround(logical.width * zoom)), h = int(std::lround(logical.height * zoom));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto context = std::make_shared<tolvanel::test::RecordingContext>();
  toolkit::Runtime<TolvanelGui> rt(TolvanelGui(editor_data(plugin), context), fonts, logical);
  toolkit::render::FrameDamage frames;
  toolkit::render::DisplayList list;
  double phase = 0;
  double painted = 0;
  for (auto _ : state) {
    feed_scope(*plugin.scope(), phase);
    rt.dispatch(toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}});
    cairo_t* cr = cairo_create(surface);
    if (damage_only) {
      rt.draw(frames.begin_frame(), {});
      frames.finish_frame(fonts, zoom, w, h);
      if (frames.whole()) {
        backend.render(frames.frame(), cr, zoom, palewick::WINDOW_BG);
        painted += double(w) * double(h);
      } else {
        backend.render(frames.frame(), cr, zoom, palewick::WINDOW_BG, frames.rects());
        for (const toolkit::render::PixelRect& r : frames.rects()) painted += double(r.width) * double(r.height);
      }
    } else {
      list.clear();
      rt.draw(list, {});
      backend.render(list, cr, zoom, palewick::WINDOW_BG);
      painted += double(w) * double(h);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  state.counters["commands"] = double(damage_only ? frames.frame().size() : list.size());
  state.counters["painted%"] = 100 * painted / (double(w) * double(h) * double(state.iterations()));
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_MainWindowFrame)
    ->ArgsProduct({{100, 125}, {0, 1}, {0, 1}})
    ->ArgNames({"zoom%", "compact", "damage_only"})
    ->Unit(benchmark::kMicrosecond);

// What the frame hook and the frame check cost when the audio side set no
// flag: no refresh, no view build, no redraw.
void BM_MainWindowIdleFrame(benchmark::State& state) {
  tolvanel::TolvanelPlugin plugin;
  toolkit::text::FontSystem fonts;
  auto context = std::make_shared<tolvanel::test::RecordingContext>();
  toolkit::Runtime<TolvanelGui> rt(TolvanelGui(editor_data(plugin), context), fonts, {1100, 700});
  toolkit::render::DisplayList list;
  rt.draw(list, {});
  std::atomic<bool> refresh{false};
  std::int64_t redraws = 0;
  for (auto _ : state) {
    if (refresh.exchange(false, std::memory_order_acq_rel)) {
      rt.dispatch(toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}});
    }
    rt.on_frame();
    redraws += rt.needs_redraw();
  }
  state.counters["redraws"] = double(redraws);
}
BENCHMARK(BM_MainWindowIdleFrame)->Unit(benchmark::kNanosecond);

}  // namespace
