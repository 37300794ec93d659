// Frames of the editor window as it stands (the background alone), with the
// Cairo back end: a whole frame (build the view, lay it out, record it and
// rasterise it at the zoom), and an idle frame of a window whose refresh flag
// was set (the flag taken, the moved event delivered, no redraw asked for).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <cmath>

#include "src/editor/empty_editor.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/text/font_system.h"

namespace {

using tolvanel::editor::EmptyEditor;

// range(0): zoom in percent.
void BM_EmptyEditorFrame(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  toolkit::text::FontSystem fonts;
  toolkit::render::CairoBackend backend(fonts);
  const toolkit::Size logical{1100, 700};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::lround(logical.width * zoom)),
                                                        int(std::lround(logical.height * zoom)));
  toolkit::Runtime<EmptyEditor> rt(EmptyEditor{}, fonts, logical);
  toolkit::render::DisplayList list;
  for (auto _ : state) {
    rt.send(EmptyEditor::Message::None);
    list.clear();
    rt.draw(list, {});
    cairo_t* cr = cairo_create(surface);
    backend.render(list, cr, zoom, tolvanel::editor::kWindowBackground);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  state.counters["commands"] = double(list.size());
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_EmptyEditorFrame)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);

// What the frame hook and the frame check cost while audio runs and nothing
// in the window changes; "redraws" counts the frames that asked to be drawn.
void BM_EmptyEditorIdleFrame(benchmark::State& state) {
  toolkit::text::FontSystem fonts;
  toolkit::Runtime<EmptyEditor> rt(EmptyEditor{}, fonts, {1100, 700});
  toolkit::render::DisplayList list;
  rt.draw(list, {});
  std::atomic<bool> refresh{false};
  std::int64_t redraws = 0;
  for (auto _ : state) {
    refresh.store(true, std::memory_order_relaxed);  // the audio thread, once per block
    if (refresh.exchange(false, std::memory_order_acq_rel)) {
      rt.dispatch(toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}});
    }
    rt.on_frame();
    redraws += rt.needs_redraw();
  }
  state.counters["redraws"] = double(redraws);
}
BENCHMARK(BM_EmptyEditorIdleFrame)->Unit(benchmark::kNanosecond);

}  // namespace
