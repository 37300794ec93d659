// What a frame of the open editor costs, one benchmark for each of its goals,
// with the Cairo back end and with OpenGL ES offscreen (Mesa's llvmpipe where
// there is no GPU). Each frame goes the window's way: a block of audio into
// the oscilloscope's ring, the refresh (the moved event the frame hook
// delivers), the view built and laid out, the frame recorded, compared with
// the last one, and only the damaged rectangles painted (the whole surface
// where the frame says so). Four keys sound.
//
//   BM_Rest            a chord plays and nothing else happens, on each page and
//                      with each effect's panel: "core%" is the frame's CPU
//                      time on the drawing thread x 60 frames a second, in
//                      percent of one core (presenting to the X server is not
//                      included). Goal with Cairo: 2.5 %, 4 % with the Flanger's.
//   BM_ScopeOnly       the same where only the oscilloscope moves (the organ
//                      page, the panels without animated displays): goal
//                      under 0.1 ms of the drawing thread.
//   BM_HostAutomation  one knob's parameter moves from the host at every frame,
//                      each knob of the organ page of either model and a few
//                      of each effect's panel (the label names it): goal
//                      under 0.5 ms.
//   BM_WholePage       the whole window painted (an expose, a zoom change), and
//                      a page switch, which builds the page anew and paints
//                      it whole: goal under 3 ms at zoom 1, 4 ms at 1.25.
//
// "allocs" counts the heap allocations (malloc, and so operator new) the
// drawing thread makes per frame, the back end's own included: the goal is
// none where only the oscilloscope and the animated displays change. The
// llvmpipe threads are not counted. "thread_ms" is the drawing thread's CPU
// time per frame, "process_ms" the whole process's (llvmpipe's threads
// included), "painted%" the share of the surface repainted.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/editor/editor_bench.h"
#include "palewick/palette.h"
#include "support/recording_context.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/gles/offscreen.h"
#include "toolkit/text/font_system.h"

// ---- Counting allocations --------------------------------------------------
// malloc and its kin pass through here to glibc's own, counting the calls the
// thread makes while it counts.

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
thread_local bool counting = false;
thread_local std::int64_t allocations = 0;
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
  if (counting) ++allocations;
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
  if (counting) ++allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
  if (counting) ++allocations;
  return __libc_realloc(p, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  if (counting) ++allocations;
  *out = __libc_memalign(alignment, n);
  return *out ? 0 : 12;  // ENOMEM
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  if (counting) ++allocations;
  return __libc_memalign(alignment, n);
}
}

namespace {

using fernhook::effects::EffectKind;
using bench::cpu_ms;
using bench::editor_data;
using tolvanel::editor::TolvanelGui;

// The animated displays' clock: a sixtieth of a second on at every frame,
// as in a window at 60 frames a second, however fast the frames go here.
toolkit::Instant frame_instant = toolkit::Instant{} + std::chrono::hours(1);
toolkit::Instant frame_now() { return frame_instant; }

// Where the editor stands: a page (and model, and panel) at a zoom.
enum View : int { OrganContinental, OrganCompact, Effects };

struct Editor {
  Editor(int view, EffectKind effect, float zoom)
      : zoom(zoom), width(int(std::lround(1100 * zoom))), height(int(std::lround(700 * zoom))) {
    for (const std::uint8_t n : {48, 60, 64, 67}) plugin.note_queue()->held.set(n);
    plugin.parameter_block()->model.set_normalized_value(view == OrganCompact ? 1.0f : 0.0f);
    if (effect == EffectKind::Flanger) {  // a comb that shows: the init preset's Flanger is dry
      plugin.parameter_block()->fx.flanger.mix.set_plain_value(0.5f);
      plugin.parameter_block()->fx.flanger.fb.set_plain_value(0.6f);
    }
    TolvanelGui gui(editor_data(plugin), context);
    gui.page = view == Effects ? 1 : 0;
    gui.rack.selected = effect;
    gui.display_clock = &frame_now;
    rt = std::make_unique<toolkit::Runtime<TolvanelGui>>(std::move(gui), fonts, toolkit::Size{1100, 700});
  }

  // A frame's block of audio (800 samples: 48 kHz at 60 frames a second)
  // into the oscilloscope's ring, the rotors on as far as the Rotary's slow
  // speed takes them in it, and the displays' clock on by the frame.
  void play() {
    for (int i = 0; i < 800; ++i) {
      plugin.scope()->push(float(0.4 * std::sin(phase) + 0.3 * std::sin(1.26 * phase) + 0.2 * std::sin(1.5 * phase)));
      phase += 2 * 3.14159265358979 * 220.0 / 48000.0;
    }
    auto& rotors = *plugin.rotor_snapshot();
    for (int i = 0; i < 2; ++i) {
      const float turns = rotors[i].load(std::memory_order_relaxed) + (i == 0 ? 0.8f : 0.7f) / 60.0f;
      rotors[i].store(turns - std::floor(turns), std::memory_order_relaxed);
    }
    frame_instant += std::chrono::microseconds(16667);
  }
  // The refresh and the frame's display list, compared with the last one.
  const toolkit::render::DisplayList& record(bool whole) {
    return bench::record_frame(*rt, damage, fonts, zoom, width, height, whole);
  }
  double painted() const { return bench::damaged_pixels(damage); }

  float zoom;
  int width, height;
  tolvanel::TolvanelPlugin plugin;
  std::shared_ptr<tolvanel::test::RecordingContext> context = std::make_shared<tolvanel::test::RecordingContext>();
  toolkit::text::FontSystem fonts;
  std::unique_ptr<toolkit::Runtime<TolvanelGui>> rt;
  toolkit::render::FrameDamage damage;
  double phase = 0;
};

struct Cairo {
  explicit Cairo(Editor& e)
      : backend(e.fonts), surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, e.width, e.height)) {}
  ~Cairo() { cairo_surface_destroy(surface); }
  bool paint(const Editor& e) {
    bench::paint_damage(backend, surface, e.damage.frame(), e.damage, e.zoom);
    return true;
  }
  toolkit::render::CairoBackend backend;
  cairo_surface_t* surface;
};

// On a driver that rasterises on the CPU the window reads what it painted
// back into the image it sends to the X server; so does this.
struct Gles {
  explicit Gles(Editor& e) : image(size_t(e.width) * size_t(e.height)) {
    offscreen = toolkit::render::gles::Offscreen::create(e.fonts, why);
  }
  bool paint(const Editor& e) {
    if (!offscreen) return false;
    if (e.damage.whole()) {
      if (!offscreen->render(e.damage.frame(), e.width, e.height, e.zoom, palewick::WINDOW_BG)) return false;
    } else if (!e.damage.rects().empty()) {
      areas.clear();
      for (const auto& r : e.damage.rects())
        areas.push_back({float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height)});
      if (!offscreen->render(e.damage.frame(), e.width, e.height, e.zoom, palewick::WINDOW_BG, areas)) return false;
    }
    for (const auto& r : e.damage.rects())
      offscreen->read(r, reinterpret_cast<std::uint8_t*>(image.data()), e.width * 4);
    return true;
  }
  std::unique_ptr<toolkit::render::gles::Offscreen> offscreen;
  std::vector<toolkit::render::gles::DeviceRect> areas;
  std::vector<std::uint32_t> image;
  std::string why;
};

// One frame of the window: what a profiler looks at (valgrind's
// --toggle-collect=*measured_frame* counts the frames alone).
template <class Backend>
[[gnu::noinline]] bool measured_frame(Editor& e, Backend& b, bool whole) {
  e.record(whole);
  return b.paint(e);
}

// Runs the frames of a benchmark, `before` each one (untimed but for the
// frame itself), and reports the counters.
template <class Backend, class Before>
void run(benchmark::State& state, Editor& e, bool whole, Before before) {
  Backend backend(e);
  for (int i = 0; i < 5; ++i) {  // caches filled, shaders compiled, as after the window's first frames
    before();
    e.record(i < 4);
    if (!backend.paint(e)) {
      state.SkipWithError("drawing failed");
      return;
    }
  }
  double thread = 0, process = 0, pixels = 0;
  std::int64_t allocs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    before();
    state.ResumeTiming();
    const double t0 = cpu_ms(CLOCK_THREAD_CPUTIME_ID), p0 = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    allocations = 0;
    counting = true;
    measured_frame(e, backend, whole);
    counting = false;
    allocs += allocations;
    thread += cpu_ms(CLOCK_THREAD_CPUTIME_ID) - t0;
    process += cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - p0;
    pixels += e.painted();
  }
  const double n = double(state.iterations());
  state.counters["thread_ms"] = thread / n;
  state.counters["process_ms"] = process / n;
  state.counters["core%"] = thread / n * 60 / 10;  // ms per frame x 60 frames / 1000 ms, in percent
  state.counters["allocs"] = double(allocs) / n;
  state.counters["painted%"] = 100.0 * pixels / n / (double(e.width) * e.height);
}

// range(0): the view (0 the organ page, Continental; 1 Compact; 2 the effects
// page); range(1): the effect whose panel shows; range(2): zoom in percent.
std::unique_ptr<Editor> editor_of(const benchmark::State& state) {
  return std::make_unique<Editor>(int(state.range(0)), EffectKind(state.range(1)), float(state.range(2)) / 100.0f);
}

template <class Backend>
void BM_Rest(benchmark::State& state) {
  auto e = editor_of(state);
  run<Backend>(state, *e, false, [&] { e->play(); });
}

// The views in which only the oscilloscope moves: the organ page of each model,
// the panels whose displays stand still (the Chorus and the Flanger animate,
// the Rotary turns with its rotors).
template <class Backend>
void BM_ScopeOnly(benchmark::State& state) {
  BM_Rest<Backend>(state);
}

// The knobs the host moves: every knob of the organ page, for each model, and
// a few of each effect's panel (the Flanger's leave the Mix and the feedback
// its comb is shown at).
struct AutomatedKnob {
  int view;
  EffectKind effect;
  const char* name;
  const framework::FloatParam& (*param)(const tolvanel::params::TolvanelParams&);
};
#define KNOB(view, effect, name, field) \
  AutomatedKnob { view, EffectKind::effect, name, [](const tolvanel::params::TolvanelParams& p) -> const framework::FloatParam& { return p.field; } }
const AutomatedKnob automated_knobs[] = {
    KNOB(OrganContinental, Reverb, "Continental Flute", flute_hz),
    KNOB(OrganContinental, Reverb, "Continental Reed", reed_tilt),
    KNOB(OrganContinental, Reverb, "Continental Edge", oct_tone),
    KNOB(OrganContinental, Reverb, "Continental Width", pulse),
    KNOB(OrganContinental, Reverb, "Continental Low cut", low_cut),
    KNOB(OrganContinental, Reverb, "Continental Speed", vib_rate),
    KNOB(OrganContinental, Reverb, "Continental Depth", vib_depth),
    KNOB(OrganContinental, Reverb, "Continental Tuning", tuning),
    KNOB(OrganContinental, Reverb, "Continental Click", click),
    KNOB(OrganContinental, Reverb, "Continental Gain", gain),
    KNOB(OrganCompact, Reverb, "Compact Round", c_round),
    KNOB(OrganCompact, Reverb, "Compact Sharp", c_sharp_shift),
    KNOB(OrganCompact, Reverb, "Compact Width", c_pulse),
    KNOB(OrganCompact, Reverb, "Compact Booster", c_mtb_sharp),
    KNOB(OrganCompact, Reverb, "Compact Tuning", tuning),
    KNOB(OrganCompact, Reverb, "Compact Click", click),
    KNOB(OrganCompact, Reverb, "Compact Gain", gain),
    KNOB(Effects, Filter, "Filter Cutoff", fx.filter.cutoff),
    KNOB(Effects, Filter, "Filter Mix", fx.filter.mix),
    KNOB(Effects, Distortion, "Distortion Drive", fx.dist.drive),
    KNOB(Effects, Distortion, "Distortion Tone", fx.dist.tone),
    KNOB(Effects, Chorus, "Chorus Rate", fx.chorus.rate),
    KNOB(Effects, Chorus, "Chorus Depth", fx.chorus.depth),
    KNOB(Effects, Flanger, "Flanger Depth", fx.flanger.depth),
    KNOB(Effects, Flanger, "Flanger Delay", fx.flanger.delay),
    KNOB(Effects, Delay, "Delay Time", fx.delay.time),
    KNOB(Effects, Delay, "Delay Feedback", fx.delay.fb),
    KNOB(Effects, Reverb, "Reverb Size", fx.reverb.size),
    KNOB(Effects, Reverb, "Reverb Damp", fx.reverb.damp),
    KNOB(Effects, Eq, "EQ Mid gain", fx.eq.mgain),
    KNOB(Effects, Eq, "EQ High freq", fx.eq.hfreq),
    KNOB(Effects, Rotary, "Rotary Distance", fx.rotary.dist),
    KNOB(Effects, Rotary, "Rotary Balance", fx.rotary.bal),
};
#undef KNOB

// The host moves a knob at every frame (automation), back and forth over the
// middle of its range. range(0): the knob, in automated_knobs; range(1): zoom
// in percent.
template <class Backend>
void BM_HostAutomation(benchmark::State& state) {
  const AutomatedKnob& moved = automated_knobs[state.range(0)];
  state.SetLabel(moved.name);
  auto e = std::make_unique<Editor>(moved.view, moved.effect, float(state.range(1)) / 100.0f);
  auto& knob = const_cast<framework::FloatParam&>(moved.param(*e->plugin.parameter_block()));
  float value = 0.2f, step = 0.01f;
  run<Backend>(state, *e, false, [&] {
    e->play();
    value += step;
    if (value > 0.8f || value < 0.2f) step = -step;
    knob.set_normalized_value(value);
  });
}

// range(3): 0 the whole window painted again (an expose, a new zoom: the view
// stays as it was); 1 a page switch (the organ page and the effects page in
// turn, each built anew and painted whole).
template <class Backend>
void BM_WholePage(benchmark::State& state) {
  auto e = editor_of(state);
  const bool switching = state.range(3) != 0;
  run<Backend>(state, *e, true, [&] {
    e->play();
    if (switching) e->rt->app().page = e->rt->app().page == 0 ? 1 : 0;
  });
}

void views(benchmark::internal::Benchmark* b, bool animated) {
  for (const int zoom : {100, 125}) {
    b->Args({OrganContinental, 5, zoom});
    b->Args({OrganCompact, 5, zoom});
    for (const int effect : {5, 0, 1, 4, 6, 2, 3, 7}) {
      const bool moves = effect == 2 || effect == 3 || effect == 7;
      if (animated || !moves) b->Args({Effects, effect, zoom});
    }
  }
  b->ArgNames({"view", "effect", "zoom%"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Rest<Cairo>)->Name("BM_Rest/cairo")->Apply([](auto* b) { views(b, true); });
BENCHMARK(BM_Rest<Gles>)->Name("BM_Rest/gles")->Apply([](auto* b) { views(b, true); });
BENCHMARK(BM_ScopeOnly<Cairo>)->Name("BM_ScopeOnly/cairo")->Apply([](auto* b) { views(b, false); });
BENCHMARK(BM_ScopeOnly<Gles>)->Name("BM_ScopeOnly/gles")->Apply([](auto* b) { views(b, false); });

void automation(benchmark::internal::Benchmark* b) {
  for (const int zoom : {100, 125})
    for (std::size_t k = 0; k < std::size(automated_knobs); ++k) b->Args({int(k), zoom});
  b->ArgNames({"knob", "zoom%"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_HostAutomation<Cairo>)->Name("BM_HostAutomation/cairo")->Apply(automation);
BENCHMARK(BM_HostAutomation<Gles>)->Name("BM_HostAutomation/gles")->Apply(automation);

void whole_page(benchmark::internal::Benchmark* b) {
  for (const int zoom : {100, 125}) {
    for (const int effect : {5, 3}) b->Args({Effects, effect, zoom, 0});
    b->Args({OrganContinental, 5, zoom, 0});
    b->Args({OrganCompact, 5, zoom, 0});
    for (const int effect : {5, 3}) b->Args({Effects, effect, zoom, 1});
  }
  b->ArgNames({"view", "effect", "zoom%", "switch"})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_WholePage<Cairo>)->Name("BM_WholePage/cairo")->Apply(whole_page);
BENCHMARK(BM_WholePage<Gles>)->Name("BM_WholePage/gles")->Apply(whole_page);

}  // namespace
