// The live effect displays at their size on an effect panel, one frame each
// with the Cairo back end: the display value built again (as every view
// rebuild does), its tree state kept, laid out, its display list recorded and
// rasterised. The settings stay put, as while audio plays and nothing is
// touched; the animated displays move on the monotonic clock from frame to
// frame all the same. And the reverb display's tail on its own.
//
// range(0): zoom in percent.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <functional>

#include "palewick/palette.h"
#include "palewick/widgets/chorus_view.h"
#include "palewick/widgets/flanger_view.h"
#include "palewick/widgets/reverb_echo.h"
#include "palewick/widgets/rotary_view.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/text/font_system.h"

namespace {

using palewick::ParamEdit;
namespace w = palewick::widgets;

const toolkit::Size kPanel{452, 360};  // a display's size on an effect panel

template <class View>
void display_frame(benchmark::State& state, std::function<View()> build,
                   std::function<void(toolkit::Tree&)> settle = {}) {
  const float zoom = float(state.range(0)) / 100.0f;
  toolkit::text::FontSystem fonts;
  toolkit::render::CairoBackend backend(fonts);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::lround(kPanel.width * zoom)),
                                                        int(std::lround(kPanel.height * zoom)));
  View first = build();
  toolkit::Tree tree = toolkit::make_tree<ParamEdit>(first);
  toolkit::render::DisplayList list;
  const auto frame = [&] {
    View view = build();
    toolkit::diff_tree<ParamEdit>(tree, view);
    toolkit::Node node = view.layout(tree, fonts, toolkit::Limits{{0, 0}, kPanel});
    node.finalize();
    list.clear();
    toolkit::render::Renderer r(list, &fonts);
    view.draw(tree, r, toolkit::DrawStyle{}, node, toolkit::Cursor::unavailable(), {0, 0, kPanel.width, kPanel.height});
    cairo_t* cr = cairo_create(surface);
    backend.render(list, cr, zoom, palewick::WINDOW_BG);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  };
  frame();  // the caches of the first frame
  if (settle) settle(tree);
  frame();
  for (auto _ : state) frame();
  state.counters["commands"] = double(list.size());
  cairo_surface_destroy(surface);
}

w::ChorusView chorus() {
  w::ChorusView v;
  v.voices = 4;
  v.rate_hz = 1.2f;
  v.depth_ms = 6;
  v.delay_ms = 14;
  v.drift = 0.5f;
  v.tone_hz = 6000;
  return v;
}

w::FlangerView flanger() {
  w::FlangerView v;
  v.depth_ms = 2;
  v.delay_ms = 3;
  v.feedback = 0.6f;
  v.damp_hz = 8000;
  return v;
}

w::ReverbEchoView reverb() {
  w::ReverbEchoView v(nullptr);
  v.reverb_type = 1;
  v.size = 0.7f;
  v.predelay_s = 0.03f;
  return v;
}

w::RotaryView rotary() {
  static int frame = 0;
  w::RotaryView v(nullptr, nullptr);
  v.rotor_phases = {{std::fmod(0.013f * float(++frame), 1.0f), std::fmod(1.0f - 0.011f * float(frame), 1.0f)}};
  return v;
}

void BM_ChorusFrame(benchmark::State& state) { display_frame<w::ChorusView>(state, chorus); }
void BM_FlangerFrame(benchmark::State& state) { display_frame<w::FlangerView>(state, flanger); }
void BM_ReverbFrame(benchmark::State& state) {
  display_frame<w::ReverbEchoView>(state, reverb, [](toolkit::Tree& tree) {
    tree.state_as<w::ReverbEchoState>().worker.wait_idle();  // the tail is in; the next frame takes it
  });
}
void BM_RotaryFrame(benchmark::State& state) { display_frame<w::RotaryView>(state, rotary); }

BENCHMARK(BM_ChorusFrame)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlangerFrame)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverbFrame)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotaryFrame)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);

// range(0): the reverb type. The longest tails (size 1) cost no more than
// short ones: the run is two seconds of samples whatever it holds.
void BM_ReverbTail(benchmark::State& state) {
  const w::ReverbTailKey key{200, 60, 200, 20, std::uint8_t(state.range(0))};
  for (auto _ : state) benchmark::DoNotOptimize(w::reverb_tail(key));
}
BENCHMARK(BM_ReverbTail)->DenseRange(0, 2)->ArgName("type")->Unit(benchmark::kMillisecond);

}  // namespace
