// The drive display at gentle, typical and extreme settings of each shape.

#include "palewick/widgets/drive_view.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::DriveView;

const toolkit::Size kPanel{452, 360};

// Brace order matters: {1, 12, 0.3f, 0.3f, 300, 8, 250, 0.6f} is shape 1, drive 12, tone 0.3, bias
// 0.3, low cut 300 Hz, presence 8, crossover 250 Hz, keep 0.6.
struct Setting {
  std::uint8_t shape;
  float drive, tone, bias, low_cut_hz, presence_db, crossover_hz, keep;
};

DriveView view(const Setting& s) {
  DriveView v(palewick::ACCENT);
  v.shape = s.shape;
  v.drive = s.drive;
  v.tone = s.tone;
  v.bias = s.bias;
  v.low_cut_hz = s.low_cut_hz;
  v.presence_db = s.presence_db;
  v.crossover_hz = s.crossover_hz;
  v.keep = s.keep;
  return v;
}

}  // namespace

std::vector<Shot> drive_view_shots() {
  std::vector<Shot> shots;
  // Shots that pass no size take kPanel; the others pass their own, down to 40 × 30.
  const auto add = [&](std::string caption, const Setting& s, toolkit::Size size = kPanel) {
    shots.push_back(shoot<ParamEdit>(std::move(caption), view(s), size));
  };
  add("soft, drive 4, tone 0.5", {0, 4, 0.5f, 0, 80, 3, 200, 0});
  add("hard, drive 12, bias 0.3, keep 0.6", {1, 12, 0.3f, 0.3f, 300, 8, 250, 0.6f});
  add("fold, drive 20, bias -0.5, presence 12", {2, 20, 1, -0.5f, 20, 12, 500, 1}, {340, 240});
  // Shape 1 at drive 1 with tone 1 and no bias or presence, which the caption calls clean.
  add("clean: hard at drive 1", {1, 1, 1, 0, 20, 0, 60, 0}, {340, 240});
  add("small", {0, 6, 0.5f, 0.2f, 100, 4, 200, 0.5f}, {200, 130});
  add("tiny", {0, 6, 0.5f, 0.2f, 100, 4, 200, 0.5f}, {40, 30});
  return shots;
}

}  // namespace tolvanel::gallery
