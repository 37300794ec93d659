// The XY pad at rest, hovered, dragged, with its puck by the edges (the
// readout flips inside) and away from its stored place by modulation; the
// rack rows off, on and selected, as the drop target and while dragged.

#include "fernhook/params/fx.h"
#include "palewick/fx_rack/fx_rack_row.h"
#include "palewick/panels/xy_pad.h"
#include "tools/gallery/gallery.h"
#include "toolkit/widgets/container.h"

namespace tolvanel::gallery {
namespace {

using fernhook::effects::EffectKind;
using palewick::ParamEdit;
using palewick::fx_rack::FxRackMessage;
using palewick::fx_rack::FxRackState;
using palewick::panels::XyPad;
using test::move;
using test::press;

// Square pad area; the drag targets below use 279 and 0 as the last and first pixels inside it.
constexpr toolkit::Size kPadArea{280, 280};
constexpr toolkit::Size kRowArea{314, 30};

// Each call makes a new FxParams through kept, which lives for the whole program, so a pad that
// holds a pointer into it stays valid after its shot has been drawn.
fernhook::params::FxParams& fx() {
  return kept<fernhook::params::FxParams>(fernhook::effects::kInitFxSettings, fernhook::effects::kDefaultFxOrder);
}

XyPad pad(const fernhook::params::FxParams& f, std::optional<float> x_modulated = std::nullopt,
          std::optional<float> y_modulated = std::nullopt) {
  // The pad takes reverb size for x and damping for y, and a pointer to the reverb mix, which is
  // why f has to outlive the pad.
  XyPad p(f.reverb.size, f.reverb.damp, &f.reverb.mix, palewick::ACCENT);
  p.width(kPadArea.width).height(kPadArea.height);
  p.x_label = "Size";
  p.y_label = "Damping";
  // nullopt draws the puck at its stored place; a value draws it elsewhere, as if moved by
  // modulation.
  p.x_modulated = x_modulated;
  p.y_modulated = y_modulated;
  return p;
}

// A row in a container of the rack's width, as the Chain card holds it.
toolkit::Container<FxRackMessage> placed(toolkit::Element<FxRackMessage> row) {
  toolkit::Container<FxRackMessage> box{std::move(row)};
  box.width(toolkit::px(kRowArea.width)).height(toolkit::px(kRowArea.height));
  return box;
}

}  // namespace

std::vector<Shot> xy_pad_shots() {
  std::vector<Shot> shots;
  fernhook::params::FxParams& f = fx();
  // shoot<ParamEdit> applies each emitted edit to f, so a drag here changes the values every later
  // pad built from f starts from.
  shots.push_back(shoot<ParamEdit>("rest", pad(f), kPadArea));
  shots.push_back(shoot<ParamEdit>("hovered", pad(f), kPadArea, {move(200, 200)}));
  shots.push_back(shoot<ParamEdit>("dragged to the right edge", pad(f), kPadArea, {move(140, 140), press(), move(279, 140)}));
  // A second, fresh parameter set, so the top-corner drag starts from the initial values rather
  // than where the right-edge drag left f.
  fernhook::params::FxParams& top = kept<fernhook::params::FxParams>(fernhook::effects::kInitFxSettings,
                                                                     fernhook::effects::kDefaultFxOrder);
  shots.push_back(shoot<ParamEdit>("dragged to the top corner", pad(top), kPadArea, {move(140, 140), press(), move(0, 0)}));
  // This pad reads f after the right-edge drag has moved it, and draws the modulated puck at 0.9
  // and 0.15, away from that stored place.
  shots.push_back(shoot<ParamEdit>("modulated, hovered", pad(f, 0.9f, 0.15f), kPadArea, {move(100, 100)}));
  return shots;
}

std::vector<Shot> rack_row_shots() {
  std::vector<Shot> shots;
  fernhook::params::FxParams& f = fx();
  // Default state: nothing dragged or hovered, so these two rows differ only in the row argument
  // and the effect kind.
  FxRackState rest;
  shots.push_back(shoot<FxRackMessage>("off", placed(palewick::fx_rack::fx_rack_row(rest, 0, EffectKind::Filter, f)), kRowArea));
  shots.push_back(shoot<FxRackMessage>("on, selected", placed(palewick::fx_rack::fx_rack_row(rest, 7, EffectKind::Reverb, f)),
                                       kRowArea));
  FxRackState dragging;
  // Dragging Reverb with row 2 hovered: the Eq row passed 2 below matches hovered, and the Reverb
  // row passed 7 matches dragged.
  dragging.dragged = std::uint8_t(EffectKind::Reverb);
  dragging.hovered = 2;
  shots.push_back(
      shoot<FxRackMessage>("drop target", placed(palewick::fx_rack::fx_rack_row(dragging, 2, EffectKind::Eq, f)), kRowArea));
  shots.push_back(
      shoot<FxRackMessage>("dragged", placed(palewick::fx_rack::fx_rack_row(dragging, 7, EffectKind::Reverb, f)), kRowArea));
  return shots;
}

}  // namespace tolvanel::gallery
