// The reverb echo display for each type at typical and extreme settings, the
// pre-delay handle hovered and dragged, and without its parameter.

#include "fernhook/params/fx.h"
#include "palewick/widgets/reverb_echo.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::ReverbEchoState;
using palewick::widgets::ReverbEchoView;
using tolvanel::test::move;
using tolvanel::test::press;

const toolkit::Size kPanel{452, 360};  // the display's size on the effect panel
const toolkit::Size kSmall{260, 150};

fernhook::params::ReverbParams& params() {
  static fernhook::params::ReverbParams p{fernhook::effects::kInitFxSettings};
  return p;
}

ReverbEchoView view(std::uint8_t type, float size, float damping, float width, float predelay_s,
                    bool with_handle = true) {
  ReverbEchoView v(with_handle ? &params().pre : nullptr);
  v.reverb_type = type;
  v.size = size;
  v.damping = damping;
  v.stereo_width = width;
  v.predelay_s = predelay_s;
  return v;
}

// The view as a user sees it once its tail is ready, after `events`.
Shot shoot_tail(std::string caption, ReverbEchoView v, toolkit::Size area, std::vector<toolkit::Event> events = {}) {
  params().pre.set_plain_value(v.predelay_s);
  test::LeafHarness<ParamEdit> h(std::move(v), {0, 0, area.width, area.height});
  for (const toolkit::Event& e : events) h.send(e);
  (void)h.draw();
  h.state<ReverbEchoState>().worker.wait_idle();
  return Shot{std::move(caption), h.bounds(), h.draw()};
}

// The events that put the cursor on the pre-delay handle (and press it).
std::vector<toolkit::Event> on_handle(toolkit::Size area, float predelay_s, bool pressed) {
  const toolkit::Point p = palewick::widgets::reverb_predelay_point(
      palewick::widgets::display_plot_area({0, 0, area.width, area.height}), predelay_s);
  std::vector<toolkit::Event> events{move(p.x, p.y)};
  if (pressed) events.push_back(press());
  return events;
}

}  // namespace

std::vector<Shot> reverb_echo_shots() {
  std::vector<Shot> shots;
  shots.push_back(shoot_tail("room, size 0.5, damp 0.5, width 1", view(0, 0.5f, 0.5f, 1, 0.01f), kPanel));
  shots.push_back(shoot_tail("hall, size 0.8, pre-delay 40 ms, hovered", view(1, 0.8f, 0.3f, 1, 0.04f), kPanel,
                             on_handle(kPanel, 0.04f, false)));
  shots.push_back(shoot_tail("plate, size 1, damp 0, pre-delay 0.25 s, dragged", view(2, 1, 0, 1, 0.25f), kPanel,
                             on_handle(kPanel, 0.25f, true)));
  shots.push_back(shoot_tail("hall, size 0, damp 1, width 0", view(1, 0, 1, 0, 0), kSmall));
  shots.push_back(shoot_tail("room, size 1, width 0.5", view(0, 1, 0.2f, 0.5f, 0.1f), kSmall));
  shots.push_back(shoot_tail("plate without its parameter", view(2, 0.5f, 0.5f, 1, 0.02f, false), kSmall));
  shots.push_back(shoot_tail("tiny", view(0, 0.5f, 0.5f, 1, 0), {40, 30}));
  return shots;
}

}  // namespace tolvanel::gallery
