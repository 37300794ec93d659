/*
 * Applies the rack's messages to its state and computes the chain order a drop makes. update
 * visits each message kind: edits pass through as FxRackForward, and presses and pointer moves
 * change selected, dragged and hovered. A release ends the drag and, where it moves an effect,
 * asks the parameters for the slot changes of moved_order's result.
 */
#include "palewick/fx_rack/fx_rack_state.h"

#include <algorithm>

namespace palewick::fx_rack {

std::optional<std::vector<EffectKind>> moved_order(fernhook::effects::FxOrder order, EffectKind kind,
                                                   std::uint8_t position) {
  std::vector<EffectKind> kinds;
  for (std::size_t i = 0; i < fernhook::effects::kEffectCount; ++i) kinds.push_back(order.at(i));
  const auto from = std::find(kinds.begin(), kinds.end(), kind);
  // Answers none for a kind absent from the order or a position past its end.
  if (from == kinds.end() || position >= kinds.size()) return std::nullopt;
  if (std::size_t(from - kinds.begin()) == position) return std::nullopt;
  kinds.erase(from);
  // Erase then insert shifts the effects in between: A B C D with D moved to 1 becomes A B C, then
  // A D B C.
  kinds.insert(kinds.begin() + position, kind);
  return kinds;
}

FxRackAction FxRackState::update(const FxRackMessage& message, fernhook::params::FxParams& fx) {
  struct Visit {
    FxRackState& s;
    fernhook::params::FxParams& fx;
    FxRackAction operator()(const ParamEdit& edit) const { return FxRackForward{edit}; }
    FxRackAction operator()(const Press& p) const {
      s.selected = p.kind;
      s.dragged = std::uint8_t(p.kind);
      return {};
    }
    FxRackAction operator()(const Enter& e) const {
      s.hovered = e.position;
      return {};
    }
    FxRackAction operator()(const Exit& e) const {
      // An Exit after the pointer entered a neighbour leaves the neighbour hovered.
      if (s.hovered == e.position) s.hovered.reset();
      return {};
    }
    FxRackAction operator()(const Release&) const {
      // Every release clears the drag first, so a drop outside any row or onto the effect's own
      // place still ends it.
      const std::uint8_t d = std::exchange(s.dragged, kNoEffect);
      if (d == kNoEffect || !s.hovered) return {};
      const auto order = moved_order(fx.order(), EffectKind(d), *s.hovered);
      if (!order) return {};
      return FxRackApply{fx.order_slot_changes(*order)};
    }
  };
  return std::visit(Visit{*this, fx}, message);
}

}  // namespace palewick::fx_rack
