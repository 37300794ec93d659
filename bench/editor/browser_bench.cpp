// Typing in the preset browser's search field, with the Cairo back end: one
// key into the focused field, the query handed to the browser model, the view
// built again with all 51 presets filtered and laid out, recorded and
// rasterised at the zoom. The keys alternate between typing "r" and erasing it,
// so every frame filters the whole order.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include "palewick/palette.h"
#include "src/editor/preset_views.h"
#include "support/toolkit.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/runtime/application.h"
#include "toolkit/text/font_system.h"

namespace {

using tolvanel::PresetBrowser;
using tolvanel::PresetBrowserMessage;
using toolkit::testing::key;
using toolkit::testing::type;

struct BrowserApp {
  using Message = PresetBrowserMessage;
  PresetBrowser browser{tolvanel::preset_order()};
  void update(PresetBrowserMessage m) { browser.update(m, 0); }
  toolkit::Element<PresetBrowserMessage> view() const { return tolvanel::editor::preset_browser_view(browser, 0); }
};

// range(0): zoom in percent.
void BM_BrowserTyping(benchmark::State& state) {
  const float zoom = float(state.range(0)) / 100.0f;
  toolkit::text::FontSystem fonts;
  toolkit::render::CairoBackend backend(fonts);
  const toolkit::Size body{1094, 583};  // the window less its header and keyboard
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::lround(body.width * zoom)),
                                                        int(std::lround(body.height * zoom)));
  toolkit::Runtime<BrowserApp> rt(BrowserApp{}, fonts, body);
  // A press on the search field focuses it.
  rt.dispatch(toolkit::mouse::Event{toolkit::mouse::CursorMoved{{400, 47}}});
  rt.dispatch(toolkit::mouse::Event{toolkit::mouse::ButtonPressed{toolkit::mouse::Button::Left}});
  rt.dispatch(toolkit::mouse::Event{toolkit::mouse::ButtonReleased{toolkit::mouse::Button::Left}});
  toolkit::render::DisplayList list;
  bool typed = false;
  bool reached = false;
  std::size_t listed = 0;
  for (auto _ : state) {
    rt.dispatch(typed ? key(toolkit::keyboard::Named::Backspace) : type("r"));
    typed = !typed;
    list.clear();
    rt.draw(list, {});
    cairo_t* cr = cairo_create(surface);
    backend.render(list, cr, zoom, palewick::WINDOW_BG);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    listed = rt.app().browser.filtered().size();
    reached = reached || rt.app().browser.query == "r";
  }
  if (!reached) state.SkipWithError("the keys did not reach the search field");
  state.counters["listed"] = double(listed);
  state.counters["commands"] = double(list.size());
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_BrowserTyping)->Arg(100)->Arg(125)->ArgName("zoom%")->Unit(benchmark::kMicrosecond);

}  // namespace
