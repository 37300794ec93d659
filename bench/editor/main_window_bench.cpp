// Frames of the editor's main window with the Cairo back end, while audio
// runs: the organ page, an oscilloscope that moves every frame, nothing else
// changing. A whole frame (the refresh, the view built, laid out, recorded and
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

// range(0): zoom in percent.
void BM_MainWindowFrame(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  tolvanel::TolvanelPlugin plugin;
  toolkit::text::FontSystem fonts;
  toolkit::render::CairoBackend backend(fonts);
  const toolkit::Size logical{1100, 700};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::lround(logical.width * zoom)),
                                                        int(std::lround(logical.height * zoom)));
  auto context = std::make_shared<tolvanel::test::RecordingContext>();
  toolkit::Runtime<TolvanelGui> rt(TolvanelGui(editor_data(plugin), context), fonts, logical);
  toolkit::render::DisplayList list;
  double phase = 0;
  for (auto _ : state) {
    feed_scope(*plugin.scope(), phase);
    rt.dispatch(toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}});
    list.clear();
    rt.draw(list, {});
    cairo_t* cr = cairo_create(surface);
    backend.render(list, cr, zoom, palewick::WINDOW_BG);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  state.counters["commands"] = double(list.size());
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_MainWindowFrame)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);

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
