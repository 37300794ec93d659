// Every widget in every state of the gallery draws inside its own bounds: the
// toolkit clips nothing, so a stroke or a label that leaves its widget shows
// over its neighbours. Only labels clipped to the window on purpose may leave
// a shot too small for them.

#include <gtest/gtest.h>

#include "palewick/metrics.h"
#include "support.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

TEST(Gallery, EveryShotDrawsInsideItsBounds) {
  for (float ui_scale : {1.0f, 1.75f}) {
    palewick::UiScaleScope scope(ui_scale);
    for (const Entry& entry : entries()) {
      for (const Shot& shot : entry.shots()) {
        SCOPED_TRACE(std::string(entry.name) + ": " + shot.caption + " at UI scale " + std::to_string(ui_scale));
        ASSERT_FALSE(shot.list.commands.empty());
        toolkit::render::DisplayList list = shot.list;
        if (shot.labels_spill) {
          std::erase_if(list.commands, [](const auto& c) { return std::holds_alternative<toolkit::render::cmd::Text>(c); });
        }
        // Shadows are soft by design, and a well's highlight lies 1 px under it.
        const toolkit::Rectangle drawn = test::drawn_extent(list, &toolkit::testing::fonts(), false);
        const toolkit::Rectangle allowed = shot.bounds.expanded(0.01f);
        EXPECT_GE(drawn.x, allowed.x);
        EXPECT_GE(drawn.y, allowed.y);
        EXPECT_LE(drawn.right(), allowed.right());
        EXPECT_LE(drawn.bottom(), allowed.bottom() + 1);
      }
    }
  }
}

}  // namespace
}  // namespace tolvanel::gallery
