// The EQ display flat, at a typical setting with a handle hovered and one
// dragged, and at the edges of its ranges.

#include "fernhook/params/fx.h"
#include "palewick/widgets/eq_curve.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::EqCurveView;
using tolvanel::test::move;
using tolvanel::test::press;

const toolkit::Size kPanel{452, 360};
const toolkit::Size kSmall{220, 120};

// Brace order is lcut, lfreq, lgain, mfreq, mgain, mq, hfreq, hgain, hcut: {60, 150, 4, 900, -6,
// 2, 5000, 3, 14000} cuts at 60 Hz and 14 kHz, low +4 at 150 Hz, mid -6 at 900 Hz with Q 2, high
// +3 at 5 kHz.
struct Setting {
  float lcut, lfreq, lgain, mfreq, mgain, mq, hfreq, hgain, hcut;
};

// Each shot keeps its own parameters: a display reads them when it is drawn.
fernhook::params::EqParams& params(const Setting& s) {
  // Seeded from kInitFxSettings, then all nine values below are overwritten.
  auto& eq = kept<fernhook::params::EqParams>(fernhook::effects::kInitFxSettings);
  eq.lcut.set_plain_value(s.lcut);
  eq.lfreq.set_plain_value(s.lfreq);
  eq.lgain.set_plain_value(s.lgain);
  eq.mfreq.set_plain_value(s.mfreq);
  eq.mgain.set_plain_value(s.mgain);
  eq.mq.set_plain_value(s.mq);
  eq.hfreq.set_plain_value(s.hfreq);
  eq.hgain.set_plain_value(s.hgain);
  eq.hcut.set_plain_value(s.hcut);
  return eq;
}

}  // namespace

std::vector<Shot> eq_curve_shots() {
  std::vector<Shot> shots;
  const auto add = [&](std::string caption, const Setting& s, toolkit::Size size, int handle = -1,
                       bool pressed = false) {
    fernhook::params::EqParams& eq = params(s);
    std::vector<toolkit::Event> events;
    if (handle >= 0) {
      // The point comes from the same plot area and shown values the display draws from, so the
      // cursor lands on the handle; the captions call index 1 the low band and 2 the mid.
      const toolkit::Point p = palewick::widgets::eq_handles(
          palewick::widgets::display_plot_area({0, 0, size.width, size.height}),
          palewick::widgets::eq_shown_values(eq))[std::size_t(handle)];
      events.push_back(move(p.x, p.y));
      // Pressing after the move puts that handle in its dragged state.
      if (pressed) events.push_back(press());
    }
    shots.push_back(shoot<ParamEdit>(std::move(caption), EqCurveView(eq, palewick::ACCENT), size, events));
  };
  add("flat, every section off", {20, 120, 0, 1000, 0, 1, 6000, 0, 20000}, kPanel);
  add("cuts at 60 Hz and 14 kHz, low +4, mid -6 at Q 2, high +3; mid hovered",
      {60, 150, 4, 900, -6, 2, 5000, 3, 14000}, kPanel, 2);
  add("every gain at +18, low band dragged", {20, 120, 18, 1000, 18, 8, 6000, 18, 20000}, kSmall, 1, true);
  add("every gain at -18, narrow mid", {20, 120, -18, 2000, -18, 8, 8000, -18, 20000}, kSmall);
  // Both cuts at 1 kHz: the low cut raised from 20 Hz and the high cut lowered from 20 kHz until
  // they meet.
  add("cuts at their far ends: 1 kHz and 1 kHz", {1000, 30, 0, 100, 0, 0.3f, 16000, 0, 1000}, kSmall);
  add("tiny", {60, 150, 4, 900, -6, 2, 5000, 3, 14000}, {40, 30});
  return shots;
}

}  // namespace tolvanel::gallery
