// The delay display free and synced, with short and long feedback, dark and
// open loops, a handle hovered and one dragged.

#include "fernhook/params/fx.h"
#include "palewick/widgets/delay_taps.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::DelayTapsView;
using tolvanel::test::move;
using tolvanel::test::press;

const toolkit::Size kPanel{452, 360};
const toolkit::Size kSmall{300, 200};

// Brace order is free, time_s, feedback, low_cut_hz, high_cut_hz: {true, 0.35f, 0.45f, 120, 6000}
// is a free 350 ms echo, feedback 0.45, cuts at 120 Hz and 6 kHz.
struct Setting {
  bool free;
  float time_s, feedback, low_cut_hz, high_cut_hz;
};

fernhook::params::DelayParams& params(const Setting& s) {
  // The view binds to lcut and hcut, and to time and fb when free, by reference, so they come from
  // kept storage returned by reference rather than from a local.
  auto& d = kept<fernhook::params::DelayParams>(fernhook::effects::kInitFxSettings);
  d.time.set_plain_value(s.time_s);
  d.fb.set_plain_value(s.feedback);
  d.lcut.set_plain_value(s.low_cut_hz);
  d.hcut.set_plain_value(s.high_cut_hz);
  return d;
}

}  // namespace

std::vector<Shot> delay_taps_shots() {
  std::vector<Shot> shots;
  const auto add = [&](std::string caption, const Setting& s, toolkit::Size size, int handle = -1,
                       bool pressed = false) {
    fernhook::params::DelayParams& d = params(s);
    DelayTapsView v(d.lcut, d.hcut, palewick::ACCENT);
    // Set before the layout below, since delay_span_s reads echo_params and the handle point must
    // match where the view draws it.
    if (s.free) v.echo_params = palewick::widgets::DelayEchoParams{&d.time, &d.fb};
    v.time_s = s.time_s;
    v.feedback = s.feedback;
    std::vector<toolkit::Event> events;
    if (handle >= 0) {
      const auto layout = palewick::widgets::delay_taps_layout(
          {0, 0, size.width, size.height}, palewick::widgets::delay_span_s(v.echo_params, v.time_s));
      // handle indexes the view's own handle list; the captions call 0 the echo and 2 the high
      // cut.
      const toolkit::Point p = v.handles(layout)[std::size_t(handle)];
      events.push_back(move(p.x, p.y));
      // The press follows the move so it lands on the handle and the shot shows it dragged.
      if (pressed) events.push_back(press());
    }
    shots.push_back(shoot<ParamEdit>(std::move(caption), std::move(v), size, events));
  };
  add("free, 350 ms, feedback 0.45, cuts 120 Hz and 6 kHz; echo hovered", {true, 0.35f, 0.45f, 120, 6000}, kPanel, 0);
  add("synced 1/4 (0.5 s), feedback 0.8, a dark loop 600 Hz to 2 kHz", {false, 0.5f, 0.8f, 600, 2000}, kPanel);
  add("free, 250 ms, feedback 0.95, cuts off; high cut dragged", {true, 0.25f, 0.95f, 20, 20000}, kSmall, 2, true);
  add("no feedback", {true, 0.6f, 0, 200, 8000}, kSmall);
  add("synced 1/32 (62.5 ms), feedback 0.7", {false, 0.0625f, 0.7f, 80, 12000}, kSmall);
  add("tiny", {true, 0.35f, 0.45f, 120, 6000}, {40, 30});
  return shots;
}

}  // namespace tolvanel::gallery
