// One frame of each live display at its size on the effect panel, with the
// Cairo back end: the view rebuilt (the display made afresh, its tree kept),
// its draw into a display list and the rasterisation at the zoom, as the
// window does it while audio plays. "steady": the settings stay as they were
// (every frame while nothing is turned); "turning": a value changes every
// frame (a knob being turned, or modulation). "whole": the display painted
// whole every frame; "window": as the window paints, only where the display
// list changed since the last frame. The animated displays (chorus,
// flanger) move on by a sixtieth of a second in every frame, as in a window
// drawing 60 frames a second, steady or not; the rotary's rotors turn in
// every frame. And the reverb display's tail on its own, which its worker
// thread works out whenever its settings change.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "bench/palewick/panel_displays.h"
#include "fernhook/params/fx.h"
#include "palewick/palette.h"
#include "palewick/widgets/chorus_view.h"
#include "palewick/widgets/delay_taps.h"
#include "palewick/widgets/drive_view.h"
#include "palewick/widgets/eq_curve.h"
#include "palewick/widgets/filter_view.h"
#include "palewick/widgets/reverb_echo.h"
#include "palewick/widgets/rotary_view.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/text/font_system.h"

namespace {

namespace fx = fernhook::effects;
using namespace palewick::bench;
using palewick::ParamEdit;
using Widget = toolkit::Widget<ParamEdit>;

// All the parameters a display can read, made once.
struct Params {
  fernhook::params::FxParams fx{fx::kInitFxSettings, fx::kDefaultFxOrder};
  Params() {
    fx.eq.lcut.set_plain_value(60);
    fx.eq.lgain.set_plain_value(4);
    fx.eq.mgain.set_plain_value(-6);
    fx.eq.hgain.set_plain_value(3);
    fx.eq.hcut.set_plain_value(14000);
    fx.delay.lcut.set_plain_value(120);
    fx.delay.hcut.set_plain_value(6000);
  }
};
Params& params() {
  static Params p;
  return p;
}

// Builds the display for frame `frame`; `turning` moves one of its values every frame.
using Make = std::function<std::unique_ptr<Widget>(int frame, bool turning)>;

std::unique_ptr<Widget> filter(int frame, bool turning) {
  auto v = std::make_unique<palewick::widgets::FilterView>(params().fx.filter.cutoff, params().fx.filter.res,
                                                           palewick::ACCENT);
  v->cutoff_hz = turning ? 800.0f + float(frame % 400) : 1200.0f;
  v->resonance = 0.5f;
  return v;
}

std::unique_ptr<Widget> eq(int frame, bool turning) {
  if (turning) params().fx.eq.mfreq.set_plain_value(900.0f + float(frame % 400));
  return std::make_unique<palewick::widgets::EqCurveView>(params().fx.eq, palewick::ACCENT);
}

std::unique_ptr<Widget> drive(int frame, bool turning) {
  auto v = std::make_unique<palewick::widgets::DriveView>(palewick::ACCENT);
  v->drive = turning ? 4.0f + 0.01f * float(frame % 400) : 6.0f;
  v->tone = 0.6f;
  v->bias = 0.2f;
  v->low_cut_hz = 80;
  v->presence_db = 4;
  v->keep = 0.4f;
  return v;
}

std::unique_ptr<Widget> delay(int frame, bool turning) {
  auto& d = params().fx.delay;
  auto v = std::make_unique<palewick::widgets::DelayTapsView>(d.lcut, d.hcut, palewick::ACCENT);
  v->echo_params = palewick::widgets::DelayEchoParams{&d.time, &d.fb};
  v->time_s = 0.35f;
  v->feedback = turning ? 0.4f + 0.001f * float(frame % 400) : 0.45f;
  return v;
}

std::unique_ptr<Widget> chorus(int frame, bool turning) {
  auto v = std::make_unique<palewick::widgets::ChorusView>();
  v->clock(&frame_now);
  v->voices = 4;
  v->rate_hz = 1.2f;
  v->depth_ms = turning ? 4.0f + 0.01f * float(frame % 400) : 6.0f;
  v->delay_ms = 14;
  v->drift = 0.5f;
  v->tone_hz = 6000;
  return v;
}

std::unique_ptr<Widget> flanger(int frame, bool turning) { return sweeping_flanger(frame, turning); }

// Turning, the size moves by a step of its tail's cache every frame: the
// worker works the tails out, the frames draw the last one finished.
std::unique_ptr<Widget> reverb(int frame, bool turning) {
  auto v = std::make_unique<palewick::widgets::ReverbEchoView>(&params().fx.reverb.pre);
  v->reverb_type = 1;
  v->size = turning ? 0.5f + 0.005f * float(frame % 80) : 0.7f;
  v->predelay_s = 0.03f;
  return v;
}

std::unique_ptr<Widget> rotary(int frame, bool turning) {
  auto& r = params().fx.rotary;
  auto v = std::make_unique<palewick::widgets::RotaryView>(&r.dist, &r.spread, palewick::ACCENT);
  v->distance = 0.9f;
  v->spread_deg = turning ? 90.0f + 0.1f * float(frame % 400) : 120.0f;
  v->rotor_phases = {{std::fmod(0.11f * float(frame), 1.0f), std::fmod(1.0f - 0.013f * float(frame), 1.0f)}};
  return v;
}

// range(0): zoom in percent; range(1): 1 when a value changes every frame;
// range(2): 1 to paint only what changed.
void frame_of(benchmark::State& state, const char* name, const Make& make) {
  const float zoom = float(state.range(0)) / 100.0f;
  const bool turning = state.range(1) != 0;
  const bool damage_only = state.range(2) != 0;
  static toolkit::text::FontSystem fonts;
  static toolkit::render::CairoBackend backend(fonts);
  const toolkit::Rectangle slot = kPanelSlot;
  const int width = int(std::ceil(slot.right() * zoom)), height = int(std::ceil(slot.bottom() * zoom));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  toolkit::render::FrameDamage frames;
  double painted = 0;
  std::unique_ptr<Widget> w = make(0, turning);
  toolkit::Tree tree = toolkit::make_tree(*w);
  toolkit::render::DisplayList list;
  int frame = 0;
  for (auto _ : state) {
    next_frame_instant();
    w = make(++frame, turning);  // the view is rebuilt every frame
    toolkit::render::DisplayList& out = damage_only ? frames.begin_frame() : list;
    out.clear();
    toolkit::render::Renderer r(out, &fonts);
    draw_in_panel(*w, tree, fonts, r);
    cairo_t* cr = cairo_create(surface);
    if (damage_only) {
      frames.finish_frame(fonts, zoom, width, height);
      if (frames.whole()) {
        backend.render(frames.frame(), cr, zoom, palewick::WINDOW_BG);
        painted += 1;
      } else {
        backend.render(frames.frame(), cr, zoom, palewick::WINDOW_BG, frames.rects());
        for (const toolkit::render::PixelRect& p : frames.rects()) painted += double(p.width * p.height) / (width * height);
      }
    } else {
      backend.render(list, cr, zoom);
      painted += 1;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  state.counters["painted%"] = 100 * painted / double(state.iterations());
  state.SetLabel(fmt::format("{} {}x{} at zoom {:.2f}, {}, {}", name, slot.width, slot.height, zoom,
                             turning ? "turning" : "steady", damage_only ? "window" : "whole"));
  cairo_surface_destroy(surface);
}

void BM_FilterView(benchmark::State& s) { frame_of(s, "filter display", filter); }
void BM_EqCurveView(benchmark::State& s) { frame_of(s, "EQ display", eq); }
void BM_DriveView(benchmark::State& s) { frame_of(s, "drive display", drive); }
void BM_DelayTapsView(benchmark::State& s) { frame_of(s, "delay display", delay); }
void BM_ChorusView(benchmark::State& s) { frame_of(s, "chorus display", chorus); }
void BM_FlangerView(benchmark::State& s) { frame_of(s, "flanger display", flanger); }
void BM_ReverbEchoView(benchmark::State& s) { frame_of(s, "reverb display", reverb); }
void BM_RotaryView(benchmark::State& s) { frame_of(s, "rotary display", rotary); }

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"zoom%", "turning", "damage_only"})
      ->ArgsProduct({{100, 125}, {0, 1}, {0, 1}})
      ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_FilterView)->Apply(cases);
BENCHMARK(BM_EqCurveView)->Apply(cases);
BENCHMARK(BM_DriveView)->Apply(cases);
BENCHMARK(BM_DelayTapsView)->Apply(cases);
BENCHMARK(BM_ChorusView)->Apply(cases);
BENCHMARK(BM_FlangerView)->Apply(cases);
BENCHMARK(BM_ReverbEchoView)->Apply(cases);
BENCHMARK(BM_RotaryView)->Apply(cases);

// The reverb display's tail for each type (range(0)), as its worker thread
// works it out: two seconds of samples, whatever they hold.
void BM_ReverbTail(benchmark::State& state) {
  const palewick::widgets::ReverbTailKey key{160, 60, 200, 20, std::uint8_t(state.range(0))};
  for (auto _ : state) benchmark::DoNotOptimize(palewick::widgets::reverb_tail(key, 0.02f));
  state.SetLabel(fmt::format("reverb display's tail, {}", state.range(0) == 0 ? "room" : state.range(0) == 1 ? "hall" : "plate"));
}
BENCHMARK(BM_ReverbTail)->DenseRange(0, 2)->ArgName("type")->Unit(benchmark::kMillisecond);

}  // namespace

