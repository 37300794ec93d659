// Thirty of the editor's knobs, as an effects page holds them, drawn every
// frame with the Cairo back end: the view built and laid out, the display list
// recorded and rasterised, the whole surface painted. Each knob is the real
// one on a real effect parameter: cached face, value arc, rim gradient, value
// and label rows.
//
// range(0): zoom in percent. range(1): how many knobs change value every
// frame, each to a value never drawn before (a parameter the host automates).
// range(2): 1 to give the first five knobs a modulation ring (drawn afresh
// every frame, with a live marker that moves).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>

#include "fernhook/params/fx.h"
#include "palewick/palette.h"
#include "palewick/widgets/knob.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/runtime/application.h"
#include "toolkit/text/font_system.h"
#include "toolkit/widgets/flex_box.h"

namespace {

using palewick::ParamEdit;
using palewick::widgets::Knob;
using M = int;

constexpr int kRows = 3, kPerRow = 10;

struct KnobPage {
  using Message = M;
  struct Entry {
    framework::FloatParam* param;
    const char* label;
  };
  std::shared_ptr<fernhook::params::FxParams> fx =
      std::make_shared<fernhook::params::FxParams>(fernhook::effects::FxSettings{}, fernhook::effects::kDefaultFxOrder);
  std::vector<Entry> knobs;
  int moving = 0;
  bool rings = false;
  int frame = 0;

  KnobPage(int moving_knobs, bool with_rings) : moving(moving_knobs), rings(with_rings) {
    // The panels' own knobs, effect after effect, until there are thirty.
    for (std::size_t kind = 0; knobs.size() < kRows * kPerRow; kind = (kind + 1) % fernhook::effects::kEffectCount) {
      for (const fernhook::params::FxKnob& k : fx->knobs(fernhook::effects::EffectKind(kind))) {
        if (knobs.size() == kRows * kPerRow) break;
        auto* param = const_cast<framework::FloatParam*>(k.param);
        param->set_normalized_value(float((knobs.size() * 37) % 100) / 100.0f);
        knobs.push_back({param, k.label});
      }
    }
  }

  void update(M) {
    ++frame;
    for (int i = 0; i < moving; ++i) {
      const float v = knobs[i].param->unmodulated_normalized_value();
      knobs[i].param->set_normalized_value(std::fmod(v + 0.000731f, 1.0f));
    }
  }

  toolkit::Element<M> view() const {
    toolkit::Column<M> page;
    page.padding(8).spacing(8);
    for (int row = 0; row < kRows; ++row) {
      toolkit::Row<M> r;
      r.spacing(4);
      for (int col = 0; col < kPerRow; ++col) {
        const int i = row * kPerRow + col;
        Knob knob(*knobs[i].param);
        knob.label(knobs[i].label);
        if (rings && i < 5) {
          const float v = knobs[i].param->normalized_value();
          knob.mod_arc(palewick::widgets::ModArc{{palewick::ACCENT}, v - 0.2f, v + 0.2f})
              .mod_marker(v + 0.2f * std::sin(float(frame) * 0.05f));
        }
        r.push(toolkit::Element<ParamEdit>(std::move(knob)).map([](ParamEdit) { return 0; }));
      }
      page.push(std::move(r));
    }
    return toolkit::Element<M>(std::move(page));
  }
};

void BM_ThirtyKnobs(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  toolkit::text::FontSystem fonts;
  toolkit::render::CairoBackend backend(fonts);
  const toolkit::Size logical{8 + kPerRow * 56 + (kPerRow - 1) * 4 + 8, 8 + kRows * 77 + (kRows - 1) * 8 + 8};
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, int(std::lround(logical.width * zoom)), int(std::lround(logical.height * zoom)));
  toolkit::Runtime<KnobPage> rt(KnobPage(int(state.range(1)), state.range(2) != 0), fonts, logical);
  toolkit::render::DisplayList list;
  for (auto _ : state) {
    rt.send(1);  // the per-frame refresh: the view is built again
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
BENCHMARK(BM_ThirtyKnobs)
    ->Args({100, 0, 0})
    ->Args({125, 0, 0})
    ->Args({100, 1, 0})
    ->Args({125, 1, 0})
    ->Args({100, 0, 1})
    ->Args({125, 0, 1})
    ->Args({100, 30, 0})
    ->ArgNames({"zoom%", "moving", "rings"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
