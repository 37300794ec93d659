// The filter display in its four modes, at typical and extreme settings,
// hovered and dragged.

#include "fernhook/params/fx.h"
#include "palewick/widgets/filter_view.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::FilterView;
using tolvanel::test::move;
using tolvanel::test::press;

const toolkit::Size kPanel{452, 360};  // the display's size on the effect panel
const toolkit::Size kSmall{220, 120};

FilterView view(std::uint8_t mode, float cutoff_hz, float resonance) {
  // One static FilterParams serves every view: each binds to its cutoff and res, while the mode,
  // cutoff and resonance it draws are set on the view itself.
  static fernhook::params::FilterParams params{fernhook::effects::kInitFxSettings};
  FilterView v(params.cutoff, params.res, palewick::ACCENT);
  v.mode = mode;
  v.cutoff_hz = cutoff_hz;
  v.resonance = resonance;
  return v;
}

// The events that put the cursor on the handle (and press it).
std::vector<toolkit::Event> on_handle(toolkit::Size size, const FilterView& v, bool pressed) {
  // Uses the view's own mode, cutoff and resonance and the plot area of the whole shot rectangle
  // to find where the handle is drawn.
  const toolkit::Point p =
      palewick::widgets::filter_handle(palewick::widgets::display_plot_area({0, 0, size.width, size.height}), v.mode,
                                       v.cutoff_hz, v.resonance);
  std::vector<toolkit::Event> events{move(p.x, p.y)};
  if (pressed) events.push_back(press());
  return events;
}

}  // namespace

std::vector<Shot> filter_view_shots() {
  std::vector<Shot> shots;
  // handle is 0 for none, 1 for hovered, 2 for hovered and pressed; the events are built from v
  // before v is moved into the shot.
  const auto add = [&](std::string caption, FilterView v, toolkit::Size size, int handle = 0) {
    const std::vector<toolkit::Event> events = handle ? on_handle(size, v, handle == 2) : std::vector<toolkit::Event>{};
    shots.push_back(shoot<ParamEdit>(std::move(caption), std::move(v), size, events));
  };
  add("low-pass 1.2 kHz, resonance 0.35", view(0, 1200, 0.35f), kPanel);
  add("high-pass 300 Hz, 0.6, hovered", view(1, 300, 0.6f), kPanel, 1);
  add("band-pass 2 kHz, 0.8, dragged", view(2, 2000, 0.8f), kSmall, 2);
  add("notch 1 kHz, 0.2", view(3, 1000, 0.2f), kSmall);
  // Resonance at 1.0, the top the captions call full, with the handle hovered.
  add("low-pass 800 Hz, full resonance", view(0, 800, 1.0f), kSmall, 1);
  // An extreme setting: cutoff at 20 kHz with no resonance.
  add("low-pass at 20 kHz, no resonance", view(0, 20000, 0), kSmall);
  add("high-pass at 20 Hz, 0.5", view(1, 20, 0.5f), kSmall);
  add("tiny", view(0, 1000, 0.5f), {40, 30});
  return shots;
}

}  // namespace tolvanel::gallery
