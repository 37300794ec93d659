#pragma once
// A thin vertical level meter in a source's colour: filled from the bottom in
// the colour, the rest in the colour half-way to black. The ring knobs'
// route tooltips show it full; the modulation column's chips show it live.
//
//   level_bar<GuiMessage>(mod_source_look(6).colour, true, mod_edit.source_values[6], 4)
//
// It emits nothing, so it fits any message type.

#include <cmath>

#include "palewick/palette.h"
#include "palewick/styles.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"

namespace palewick::modulation {

// The filled share in thousandths: 1000 when not live, else |level| (at most
// 1) x 1000, rounded; a level that is not a number fills nothing.
inline int level_share(bool live, float level) {
  if (!live) return 1000;
  if (std::isnan(level)) return 0;
  return int(std::lround(std::fmin(std::fabs(level), 1.0f) * 1000.0f));
}

// `width` wide, as tall as its parent allows.
template <class M>
toolkit::Element<M> level_bar(Color colour, bool live, float level, float width) {
  const int filled = level_share(live, level);
  toolkit::Column<M> column;
  column.width(toolkit::px(width)).height(toolkit::Length::fill());
  if (filled < 1000) column.push(toolkit::Space<M>(toolkit::px(width), toolkit::Length::portion(uint16_t(1000 - filled))));
  if (filled > 0) {
    toolkit::Container<M> block{toolkit::Element<M>(toolkit::Space<M>(toolkit::px(width), toolkit::Length::fill()))};
    block.width(toolkit::px(width)).height(toolkit::Length::portion(uint16_t(filled))).look(fill_style(colour));
    column.push(std::move(block));
  }
  toolkit::Container<M> bar{toolkit::Element<M>(std::move(column))};
  bar.width(toolkit::px(width)).height(toolkit::Length::fill()).look(fill_style(lerp_color(colour, Color::BLACK, 0.5f)));
  return bar;
}

}  // namespace palewick::modulation
