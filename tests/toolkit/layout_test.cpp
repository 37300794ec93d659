// Layout of rows, columns and containers with fixed, filling and shrinking lengths;
// the recycled memory views are built from.
#include <gtest/gtest.h>

#include <cmath>

#include "support/toolkit.h"
#include "toolkit/core/recycler.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace toolkit {
namespace {

using M = std::string;
using testing::fonts;

Element<M> space(Length w, Length h) { return Space<M>(w, h); }

Node lay_out(Element<M> root, Size window) {
  UserInterface<M> ui(std::move(root), window, Tree{}, fonts());
  return ui.layout();
}

TEST(Layout, RowSharesWhatFixedChildrenLeaveByPortion) {
  Row<M> row;
  row.spacing(10).padding(Padding(5, 20));
  row.push(space(px(100), px(30)));
  row.push(space(Length::fill(), px(10)));
  row.push(space(Length::portion(3), px(10)));
  Node n = lay_out(std::move(row), {600, 200});
  // 600 - 40 padding - 100 fixed - 20 spacing = 440, shared 1:3.
  EXPECT_EQ(n.bounds(), (Rectangle{0, 0, 600, 40}));
  const auto& c = n.children();
  EXPECT_EQ(c[0].bounds(), (Rectangle{20, 5, 100, 30}));
  EXPECT_EQ(c[1].bounds(), (Rectangle{130, 5, 110, 10}));
  EXPECT_EQ(c[2].bounds(), (Rectangle{250, 5, 330, 10}));
}

TEST(Layout, ColumnStacksAndAlignsItsChildren) {
  Column<M> col;
  col.spacing(4).align_items(Alignment::Center).width(px(100));
  col.push(space(px(40), px(20)));
  col.push(space(px(60), px(10)));
  Node n = lay_out(std::move(col), {800, 600});
  EXPECT_EQ(n.size(), (Size{100, 34}));
  EXPECT_EQ(n.children()[0].bounds(), (Rectangle{30, 0, 40, 20}));
  EXPECT_EQ(n.children()[1].bounds(), (Rectangle{20, 24, 60, 10}));
}

TEST(Layout, FillingChildMakesItsParentsFill) {
  // A fill child inside a row inside a column: all of them take the window's width.
  Row<M> row;
  row.push(space(px(50), px(10)));
  row.push(space(Length::fill(), px(10)));
  Column<M> col;
  col.push(std::move(row));
  Node n = lay_out(std::move(col), {300, 100});
  EXPECT_EQ(n.size().width, 300);
  EXPECT_EQ(n.children()[0].children()[1].bounds(), (Rectangle{50, 0, 250, 10}));
}

TEST(Layout, ShrinkingRowGivesCrossFillingChildrenTheTallestHeight) {
  Row<M> row;
  row.height(Length::shrink());  // set, so the filling child does not make the row fill
  row.push(space(px(10), px(40)));
  row.push(space(px(10), Length::fill()));
  Node n = lay_out(std::move(row), {300, 500});
  EXPECT_EQ(n.size(), (Size{20, 40}));
  EXPECT_EQ(n.children()[1].size(), (Size{10, 40}));
}

TEST(Layout, ContainerPadsAndAlignsItsContent) {
  Container<M> c(space(px(20), px(10)));
  c.width(px(100)).height(px(50)).padding(Padding(5, 10, 5, 10)).center();
  Node n = lay_out(std::move(c), {400, 400});
  EXPECT_EQ(n.size(), (Size{100, 50}));
  EXPECT_EQ(n.children()[0].bounds(), (Rectangle{40, 20, 20, 10}));

  Container<M> end(space(px(20), px(10)));
  end.width(Length::fill()).height(px(30)).align_x(Alignment::End);
  Node e = lay_out(std::move(end), {400, 400});
  EXPECT_EQ(e.children()[0].bounds().x, 380);
}

TEST(Layout, FixedLengthIsClampedIntoTheLimits) {
  Row<M> row;
  row.width(px(100));
  row.push(space(px(80), px(10)));
  row.push(space(px(80), px(10)));  // only 20 px left
  Node n = lay_out(std::move(row), {1000, 100});
  EXPECT_EQ(n.children()[1].size().width, 20);
}

TEST(Layout, LengthsThatAreNotNumbersLayOutAsNothing) {
  const float nan = std::nanf("");
  Row<M> row;
  row.push(space(px(nan), px(10)));
  row.push(space(Length::portion(0), px(10)));
  row.push(space(Length::fill(), px(nan)));
  Node n = lay_out(std::move(row), {100, 50});
  EXPECT_EQ(n.children()[0].size(), (Size{0, 10}));
  EXPECT_EQ(n.children()[1].size().width, 0);
  EXPECT_EQ(n.children()[2].bounds(), (Rectangle{0, 0, 100, 0}));
}

TEST(Layout, TextIsMeasuredWithItsFontAndLineHeight) {
  Node small = lay_out(Text<M>("Vibrato").size(10), {500, 100});
  Node big = lay_out(Text<M>("Vibrato").size(20), {500, 100});
  EXPECT_NEAR(small.size().height, 13, 1e-4);  // relative line height 1.3
  EXPECT_GT(small.size().width, 20);
  EXPECT_NEAR(big.size().width, 2 * small.size().width, 0.01);
  Node mono = lay_out(Text<M>("iiii").size(10).font({"Geist Mono", Weight::Regular}), {500, 100});
  Node sans = lay_out(Text<M>("iiii").size(10), {500, 100});
  EXPECT_GT(mono.size().width, sans.size().width);  // a monospaced i is as wide as an m
}

}  // namespace
}  // namespace toolkit

namespace toolkit {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool RECYCLES = false;  // every block goes back to the heap, so that misuse is caught
#else
constexpr bool RECYCLES = true;
#endif

TEST(Recycler, AFreedBlockIsTakenAgainAndWhatIsKeptStaysBounded) {
  for (size_t bytes : {size_t(1), size_t(16), size_t(17), size_t(200), recycler::MAX_BLOCK}) {
    void* a = recycler::allocate(bytes);
    recycler::release(a, bytes);
    void* b = recycler::allocate(bytes);
    if (RECYCLES) {
      EXPECT_EQ(a, b) << bytes;
    }
    recycler::release(b, bytes);
  }
  // Blocks larger than the largest step come from the heap and go back to it.
  const size_t kept = recycler::kept_bytes();
  recycler::release(recycler::allocate(recycler::MAX_BLOCK + 1), recycler::MAX_BLOCK + 1);
  EXPECT_EQ(recycler::kept_bytes(), kept);

  // However many blocks are freed, a step keeps at most its share.
  std::vector<void*> many(20000);
  for (void*& p : many) p = recycler::allocate(48);
  for (void* p : many) recycler::release(p, 48);
  EXPECT_LE(recycler::kept_bytes(), kept + recycler::MAX_KEPT_BYTES);
  if (RECYCLES) {
    EXPECT_GT(recycler::kept_bytes(), kept);
  }
}

}  // namespace
}  // namespace toolkit
