// The instrument as hosts load it: the editor it makes for the plug-in object.

#include <gtest/gtest.h>

#include <cmath>

#include "src/instrument.h"

namespace tolvanel {
namespace {

TEST(Instrument, EditorCreationTakesOnlyAUsableZoom) {
  struct Case {
    float zoom;
    float scale;
  };
  for (const Case c : {Case{0.0f, 1.0f}, Case{-1.0f, 1.0f}, Case{NAN, 1.0f}, Case{1.25f, 1.25f}}) {
    TolvanelInstrument fresh;
    fresh.parameter_block()->zoom->store(c.zoom);
    fresh.editor(nullptr);
    EXPECT_EQ(fresh.window_state()->scale.load(), c.scale) << c.zoom;
  }
}

}  // namespace
}  // namespace tolvanel
