// Frames of the editor's main window with the Cairo back end while audio
// runs: the organ page of either model, an oscilloscope that moves every frame, held keys,
// nothing else changing. Each frame goes the window's way: the refresh (the
// moved event the frame hook delivers), the view built and laid out, the
// frame recorded, compared with the last one, and only the damaged rectangles
// rasterised at the zoom. The same frame painted whole shows the worst case
// (the first frame, an expose). The idle check is a frame with no refresh.
//
// "core%_at_60fps" is the frame's CPU time x 60 frames, in percent of one core
// (the editor's share while only the oscilloscope moves; presenting the
// rectangles to the X server is not included); "painted%" the share of the
// surface repainted per frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "bench/editor/editor_bench.h"
#include "support/recording_context.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/text/font_system.h"

namespace {

using bench::editor_data;
using tolvanel::editor::TolvanelGui;

// A chord into the ring, 800 samples a frame (48 kHz at 60 frames a second).
void feed_scope(fernhook::OscBuffer& scope, double& phase) {
  for (int i = 0; i < 800; ++i) {
    scope.push(float(0.4 * std::sin(phase) + 0.3 * std::sin(1.26 * phase) + 0.2 * std::sin(1.5 * phase)));
    phase += 2 * 3.14159265358979 * 220.0 / 48000.0;
  }
}

struct Window {
  explicit Window(float zoom, bool compact = false, unsigned page = 0)
      : zoom(zoom),
        width(int(std::lround(1100 * zoom))),
        height(int(std::lround(700 * zoom))),
        surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
        rt(gui_on(page), fonts, {1100, 700}) {
    for (const std::uint8_t n : {48, 60, 64, 67}) plugin.note_queue()->held.set(n);
    plugin.parameter_block()->model.set_normalized_value(compact ? 1.0f : 0.0f);
  }
  ~Window() { cairo_surface_destroy(surface); }

  TolvanelGui gui_on(unsigned page) {
    TolvanelGui gui(editor_data(plugin), context);
    gui.page = page;
    return gui;
  }

  // One frame as the window draws it; answers the device pixels repainted.
  double frame(bool whole) {
    feed_scope(*plugin.scope(), phase);
    bench::record_frame(rt, damage, fonts, zoom, width, height, whole);
    if (damage.rects().empty()) return 0;
    bench::paint_damage(backend, surface, damage.frame(), damage, zoom);
    return bench::damaged_pixels(damage);
  }

  float zoom;
  int width, height;
  tolvanel::TolvanelPlugin plugin;
  std::shared_ptr<tolvanel::test::RecordingContext> context = std::make_shared<tolvanel::test::RecordingContext>();
  toolkit::text::FontSystem fonts;
  toolkit::render::CairoBackend backend{fonts};
  cairo_surface_t* surface;
  toolkit::Runtime<TolvanelGui> rt;
  toolkit::render::FrameDamage damage;
  double phase = 0;
};

// The timed frames, after three that warm the caches as the window's first
// frames do, with their counters.
void run_frames(benchmark::State& state, Window& w, bool whole) {
  for (int i = 0; i < 3; ++i) w.frame(true);
  double pixels = 0;
  for (auto _ : state) pixels += w.frame(whole);
  state.counters["painted%"] = 100.0 * pixels / double(state.iterations()) / (double(w.width) * w.height);
  state.counters["commands"] = double(w.damage.frame().size());
  state.counters["core%_at_60fps"] =
      benchmark::Counter(1.0 / 6000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// range(0): zoom in percent; range(1): 1 paints every frame whole; range(2):
// the model, 0 Continental, 1 Compact (whose plots hold 2160 points).
void BM_MainWindowFrame(benchmark::State& state) {
  Window w(float(state.range(0)) / 100.0f, state.range(2) != 0);
  const bool whole = state.range(1) != 0;
  run_frames(state, w, whole);
}
BENCHMARK(BM_MainWindowFrame)
    ->ArgsProduct({{100, 125}, {0, 1}, {0, 1}})
    ->ArgNames({"zoom%", "whole", "compact"})
    ->Unit(benchmark::kMicrosecond);

// The effects page (the modulation column, the chain with its eight Mix
// knobs, the selected effect's panel with its display, pad and knobs, the
// oscilloscope) at each zoom, painted only where it changed or whole.
// range(2): the selected effect, each of the eight: 5 Reverb is the one the
// editor opens on, 2 Chorus has the most controls, 3 Flanger the busiest
// animated display (here with Mix 0.5 and Feedback 0.6).
void BM_EffectsPageFrame(benchmark::State& state) {
  Window w(float(state.range(0)) / 100.0f, false, 1);
  w.rt.app().rack.selected = fernhook::effects::EffectKind(state.range(2));
  if (state.range(2) == 3) {  // a comb that shows: the init preset's Flanger is dry
    auto& flanger = w.plugin.parameter_block()->fx.flanger;
    flanger.mix.set_plain_value(0.5f);
    flanger.fb.set_plain_value(0.6f);
  }
  const bool whole = state.range(1) != 0;
  run_frames(state, w, whole);
}
BENCHMARK(BM_EffectsPageFrame)
    ->ArgsProduct({{100, 125}, {0, 1}, {5, 0, 1, 2, 3, 4, 6, 7}})
    ->ArgNames({"zoom%", "whole", "effect"})
    ->Unit(benchmark::kMicrosecond);

// A drag of the Reverb panel's Size knob: each step a pointer move of 2 px,
// its Set handed to the host, the view built again and the frame drawn where
// it changed; the time from the move to the finished frame.
void BM_EffectsPageKnobDrag(benchmark::State& state) {
  Window w(float(state.range(0)) / 100.0f, false, 1);
  for (int i = 0; i < 3; ++i) w.frame(true);
  const toolkit::Point size_knob{600, 574};
  w.rt.dispatch(toolkit::mouse::Event{toolkit::mouse::CursorMoved{size_knob}});
  w.rt.dispatch(toolkit::mouse::Event{toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}});
  float y = size_knob.y;
  float step = -2;
  for (auto _ : state) {
    y += step;
    if (y < size_knob.y - 100 || y > size_knob.y + 100) step = -step;
    w.rt.dispatch(toolkit::mouse::Event{toolkit::mouse::CursorMoved{{size_knob.x, y}}});
    w.frame(false);
  }
  state.counters["sets"] = double(w.context->calls.size());
}
BENCHMARK(BM_EffectsPageKnobDrag)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);

// What the frame hook and the frame check cost when the audio side set no
// flag: no refresh, no view build, no redraw.
void BM_MainWindowIdleFrame(benchmark::State& state) {
  Window w(1.0f);
  w.frame(true);
  std::atomic<bool> refresh{false};
  std::int64_t redraws = 0;
  for (auto _ : state) {
    if (refresh.exchange(false, std::memory_order_acq_rel)) {
      w.rt.dispatch(toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}});
    }
    w.rt.on_frame();
    redraws += w.rt.needs_redraw();
  }
  state.counters["redraws"] = double(redraws);
}
BENCHMARK(BM_MainWindowIdleFrame)->Unit(benchmark::kNanosecond);

}  // namespace
