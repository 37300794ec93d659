// The shared widget harness itself: it tracks the cursor as the runtime does,
// reports capture, and keeps the widget's state across a rebuild.

#include <gtest/gtest.h>

#include "support.h"

namespace tolvanel::test {
namespace {

using toolkit::testing::Probe;

TEST(LeafHarness, TracksTheCursorReportsCaptureAndKeepsStateAcrossRebuilds) {
  LeafHarness<std::string> h(Probe("p", nullptr, true), {20, 30, 10, 10});
  EXPECT_EQ(h.bounds(), (toolkit::Rectangle{20, 30, 10, 10}));
  EXPECT_FALSE(h.send(press()).captured);  // no cursor yet
  h.send(move(25, 35));
  EXPECT_TRUE(h.send(press()).captured);
  h.rebuild(Probe("p", nullptr, true));
  h.send(press());
  EXPECT_EQ(h.take(), (std::vector<std::string>{"p#1", "p#2", "p#3"}));
  h.send(cursor_left());
  EXPECT_FALSE(h.cursor.available());
  EXPECT_EQ(count_of<toolkit::render::cmd::Quad>(h.draw()), 1u);
}

}  // namespace
}  // namespace tolvanel::test
