// The rack's selection, hover and drag, and the chain orders its drops send.

#include <gtest/gtest.h>

#include "palewick/fx_rack/fx_rack_state.h"
#include "support.h"

namespace palewick::fx_rack {
namespace {

using fernhook::effects::FxOrder;
using K = EffectKind;

std::string names(FxOrder order) {
  static const char* kNames[] = {"Filter", "Dist", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"};
  std::string out;
  // The first name gets no leading space, so an order reads as eight names with single spaces
  // between them, as in "Filter Dist EQ ...".
  for (std::size_t i = 0; i < 8; ++i) out += std::string(i ? " " : "") + kNames[std::size_t(order.at(i))];
  return out;
}

class Rack : public ::testing::Test {
 protected:
  // Applies what an update answered, as the editor does, and says what it was.
  char run(const FxRackMessage& m) {
    // The same fixture params go into every update, so a drop that applies changes here reorders
    // fx for the rest of the test.
    const FxRackAction action = state.update(m, fx);
    if (const auto* apply = std::get_if<FxRackApply>(&action)) {
      EXPECT_EQ(apply->changes.size(), 8u);
      // Each assignment is written into its parameter as the editor would write it, so fx.order()
      // shows the new order afterwards.
      for (const ParamAssignment& a : apply->changes) a.param.param->set_normalized_value(a.normalized);
      return 'A';
    }
    // One character per message: 'A' applied, 'F' forwarded, '-' neither, so a drag reads as a
    // short string.
    return std::holds_alternative<FxRackForward>(action) ? 'F' : '-';
  }
  // Press on the row of `kind`, pass over the rows `via`, release.
  std::string drag(K kind, std::vector<std::uint8_t> via, bool exit_last = false) {
    std::string out;
    out += run(Press{kind});
    for (std::size_t i = 0; i < via.size(); ++i) {
      out += run(Enter{via[i]});
      // An Exit follows each row but the last, as the cursor moving row to row; with exit_last the
      // cursor leaves the last row too. Example: via {1, 2} with exit_last gives Press, Enter 1,
      // Exit 1, Enter 2, Exit 2, Release, six characters.
      if (i + 1 < via.size() || exit_last) out += run(Exit{via[i]});
    }
    out += run(Release{});
    return out;
  }

  // Starts from the default order, which reads "Filter Dist EQ Chorus Flanger Delay Rotary
  // Reverb".
  fernhook::params::FxParams fx{fernhook::effects::kInitFxSettings, fernhook::effects::kDefaultFxOrder};
  FxRackState state;
};

TEST_F(Rack, StartsOnReverbWithNothingHoveredOrDragged) {
  EXPECT_EQ(state.selected, K::Reverb);
  EXPECT_FALSE(state.hovered);
  EXPECT_EQ(state.dragged, kNoEffect);
  EXPECT_EQ(names(fx.order()), "Filter Dist EQ Chorus Flanger Delay Rotary Reverb");
}

TEST_F(Rack, DropsMoveTheDraggedEffectToTheHoveredPosition) {
  struct Case {
    const char* what;
    K kind;
    std::vector<std::uint8_t> via;
    const char* order;
  } cases[] = {
      {"Reverb from the end onto position 1", K::Reverb, {6, 5, 1}, "Filter Reverb Dist EQ Chorus Flanger Delay Rotary"},
      {"Filter from the front onto position 3", K::Filter, {1, 2, 3}, "Dist EQ Chorus Filter Flanger Delay Rotary Reverb"},
      {"onto the last row", K::Distortion, {7}, "Filter EQ Chorus Flanger Delay Rotary Reverb Dist"},
  };
  for (const Case& c : cases) {
    // Fresh params and state per case, so one case's drop cannot shift the next case's start.
    // Example: Reverb at position 7 dropped on 1 sits before Dist, and everything from Dist on
    // moves one place later.
    fernhook::params::FxParams fresh(fernhook::effects::kInitFxSettings, fernhook::effects::kDefaultFxOrder);
    FxRackState s;
    FxRackAction a = s.update(Press{c.kind}, fresh);
    // Enters without Exits: the last row entered is still hovered at the release and becomes the
    // drop position.
    for (std::uint8_t p : c.via) a = s.update(Enter{p}, fresh);
    a = s.update(Release{}, fresh);
    ASSERT_TRUE(std::holds_alternative<FxRackApply>(a)) << c.what;
    for (const ParamAssignment& x : std::get<FxRackApply>(a).changes) x.param.param->set_normalized_value(x.normalized);
    EXPECT_EQ(names(fresh.order()), c.order) << c.what;
    EXPECT_EQ(s.selected, c.kind) << c.what;
    EXPECT_EQ(s.dragged, kNoEffect) << c.what;
    EXPECT_EQ(s.hovered, c.via.back()) << c.what << ": the hover stays after the release";
  }
}

TEST_F(Rack, DropsThatChangeNothing) {
  const std::string before = names(fx.order());
  EXPECT_EQ(drag(K::Chorus, {3}), "---") << "released on its own row";
  EXPECT_EQ(state.selected, K::Chorus);
  // Six messages, none applied, since the last row was left before the release.
  EXPECT_EQ(drag(K::Delay, {1, 2}, true), "------") << "left the last row before the release";
  EXPECT_FALSE(state.hovered);
  EXPECT_EQ(run(Release{}), '-') << "a release without a drag";
  EXPECT_EQ(names(fx.order()), before);
}

TEST_F(Rack, AnExitForAnotherRowKeepsTheHoverAndDropTargetsShowOnlyDuringADrag) {
  run(Enter{2});
  run(Enter{3});  // entered the neighbour before the old row's exit arrives
  // The Exit names row 2 while row 3 is hovered, so the hover on 3 stays.
  run(Exit{2});
  EXPECT_EQ(state.hovered, 3);
  // Nothing is dragged yet, so no row is a drop target.
  EXPECT_FALSE(state.is_drop_target(3, K::Chorus));
  run(Press{K::Filter});
  EXPECT_TRUE(state.is_drop_target(3, K::Chorus));
  EXPECT_FALSE(state.is_drop_target(3, K::Filter)) << "the dragged effect's own row";
  EXPECT_FALSE(state.is_drop_target(2, K::Eq));
}

TEST_F(Rack, RowEditsAreForwardedUnchanged) {
  const ParamEdit edit = ParamEdit::set({framework::ParamKind::Float, &fx.delay.mix}, 0.5f);
  const FxRackAction action = state.update(edit, fx);
  ASSERT_TRUE(std::holds_alternative<FxRackForward>(action));
  // The edit comes back as it was sent, and no drag starts from it.
  EXPECT_EQ(std::get<FxRackForward>(action).edit, edit);
  EXPECT_EQ(state.dragged, kNoEffect);
}

}  // namespace
}  // namespace palewick::fx_rack
