// The header's segmented switches and the shared button looks.

#include <gtest/gtest.h>

#include "src/editor/looks.h"
#include "support/display_list.h"
#include "support/leaf_harness.h"

namespace tolvanel::editor {
namespace {

using test::LeafHarness;
using toolkit::ButtonStatus;

// The tabs as the header places them: 150 wide, segments 72 wide from x 2.
LeafHarness<unsigned> tabs(std::size_t selected) {
  // The message mapper hands back each segment's own index, so the recorded messages show which
  // segment was pressed.
  toolkit::Container<unsigned> box{tab_row<unsigned>({"Organ", "FX"}, selected, [](unsigned i) { return i; })};
  box.width(toolkit::px(150));
  return LeafHarness<unsigned>(std::move(box), {0, 0, 150, 28});
}

// The segments drawn raised (selected): those with a drop shadow.
std::size_t raised_segments(const toolkit::render::DisplayList& list) {
  std::size_t n = 0;
  // Each quad with a visible shadow adds one, since the bool converts to 0 or 1.
  for (const auto& q : test::commands_of<toolkit::render::cmd::Quad>(list)) n += q.quad.shadow.color.a > 0;
  return n;
}

TEST(TabRow, ASelectionOutsideTheLabelsHighlightsNoneAndEverySegmentStillPresses) {
  // With label 1 selected exactly one segment is raised; index 7 matches neither label, so none
  // is.
  EXPECT_EQ(raised_segments(tabs(1).draw()), 1u);
  auto h = tabs(7);
  EXPECT_EQ(raised_segments(h.draw()), 0u);
  for (const unsigned i : {0u, 1u}) {
    // Aims at each segment's middle, 36 in from its left edge at 2 plus 73 per step: x 38 for
    // segment 0, x 111 for segment 1.
    const float x = 2 + 73 * float(i) + 36;
    h.send(test::move(x, 14));
    h.send(test::press());
    h.send(test::release());
  }
  // Both presses arrive in order even though no segment shows as selected.
  EXPECT_EQ(h.messages, (std::vector<unsigned>{0, 1}));
}

TEST(TabRow, SegmentsAre24HighWithTheLabelCentredOnThem) {
  const auto list = tabs(0).draw();
  for (const auto& t : test::commands_of<toolkit::render::cmd::Text>(list)) {
    EXPECT_EQ(t.text.bounds.height, 24) << t.text.content;
    EXPECT_EQ(t.position.y, 14) << t.text.content << ": the middle of the 28 px track";
  }
  // The whole row still spans the 28 px track even though each segment is 24 high.
  EXPECT_EQ(test::drawn_extent(list, nullptr, false).height, 28);
}

TEST(ButtonLooks, ToggleChipsBrightenBothStopsOnlyWhileHovered) {
  for (const bool on : {false, true}) {
    const auto idle = std::get<toolkit::Gradient>(toggle_chip_style(ButtonStatus::Active, on).background);
    const auto hovered = std::get<toolkit::Gradient>(toggle_chip_style(ButtonStatus::Hovered, on).background);
    for (int i = 0; i < 2; ++i) {
      const toolkit::Color a = idle.stops.stops[i].color, b = hovered.stops.stops[i].color;
      // For both the off and on chips, each hovered stop is the idle stop moved 8% toward white.
      EXPECT_EQ(b, palewick::lerp_color(a, palewick::Color::WHITE, 0.08f)) << on << " stop " << i;
    }
  }
  // While pressed, an off toggle chip keeps the dim text colour.
  EXPECT_EQ(toggle_chip_style(ButtonStatus::Pressed, false).text_color, palewick::TEXT_DIM);
  EXPECT_EQ(toggle_chip_style(ButtonStatus::Active, true).text_color, palewick::TEXT);
  EXPECT_EQ(type_chip_style(ButtonStatus::Active, false).text_color, palewick::TEXT_DIM);
  EXPECT_EQ(framed_button_style(ButtonStatus::Hovered).text_color, palewick::TEXT);
}

}  // namespace
}  // namespace tolvanel::editor
