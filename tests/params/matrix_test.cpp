/*
 * Checks the default source, destination and amount of the first two matrix slots, and the sizes
 * and chosen entries of the Dst and Via choice lists.
 */
#include <gtest/gtest.h>

#include "src/params/tolvanel_params.h"

namespace {

TEST(ModMatrixParams, DefaultSlots) {
  tolvanel::params::TolvanelParams block;
  const auto& slot1 = block.mod_matrix.slots[0];
  const auto& slot2 = block.mod_matrix.slots[1];
  EXPECT_EQ(slot1.src.current_id(), "ped_l");
  EXPECT_EQ(slot1.dst.current_id(), "fx_rotary_speed");
  EXPECT_EQ(slot1.amt.value(), 1.0f);
  EXPECT_EQ(slot2.src.current_id(), "mw");
  EXPECT_EQ(slot2.dst.current_id(), "none");
  EXPECT_EQ(slot2.amt.value(), 0.5f);
  // Dst choices are indexed by position, so adding or moving one shifts the indices other code
  // sets.
  EXPECT_EQ(slot2.dst.variants().size(), 26u);
  EXPECT_EQ(slot2.dst.variants()[4].name, "FxFilterResonance");
  EXPECT_EQ(slot2.via.variants().size(), 14u);
  EXPECT_EQ(slot2.via.variants()[13].id, "ped_l");
}

}  // namespace
