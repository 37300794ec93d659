// The tone-curve plot with typical voicing curves and at its edges.

#include <cmath>

#include "palewick/widgets/tone_curves.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::widgets::ToneCurve;
using Plot = palewick::widgets::ToneCurves<palewick::ParamEdit>;

// 240 values of a smooth response: a low-pass of `corner_hz` with a bump.
std::vector<float> response(float corner_hz, float slope_db, float bump_db) {
  std::vector<float> v(240);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const float hz = 20.0f * std::pow(1000.0f, float(i) / 239.0f);
    const float r = hz / corner_hz;
    v[i] = -slope_db * std::log10(1 + r * r) + bump_db * std::exp(-std::pow(std::log2(r), 2.0f));
  }
  return v;
}

}  // namespace

std::vector<Shot> tone_curve_shots() {
  const toolkit::Size plot{300, 120};
  std::vector<Shot> shots;
  shots.push_back(shoot<palewick::ParamEdit>(
      "two curves", Plot({{response(900, 10, 0), "~ flute", palewick::ACCENT},
                          {response(4000, 6, 4), "M reed", palewick::Color::from_hex(0x22C9DC)}}),
      plot));
  shots.push_back(shoot<palewick::ParamEdit>("one curve, tinted", Plot({{response(2500, 8, 3), "C4", palewick::TEXT}}),
                                             plot));
  std::vector<float> wild = response(300, 30, 18);
  wild[100] = NAN;
  wild[101] = INFINITY;
  shots.push_back(shoot<palewick::ParamEdit>(
      "off the axis, NaN, a short curve",
      Plot({{wild, "Oboe", palewick::ACCENT}, {{0}, "short", palewick::TEXT}, {response(8000, 4, 0), "Strings", palewick::MID}}),
      plot));
  shots.push_back(shoot<palewick::ParamEdit>("narrow", Plot({{response(900, 10, 0), "~", palewick::ACCENT}}), {40, 120}));
  shots.back().labels_spill = true;  // "1k" and "10k" run on past the right edge
  return shots;
}

}  // namespace tolvanel::gallery
