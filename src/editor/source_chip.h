#pragma once
// The chip of one modulation source with the selected look: the source's
// colour as a full meter at its left edge, its tag and its name, sunken and
// framed in the colour. The modulation column shows it for the selected
// source; the main window shows it under the pointer while a source is dragged.
// It emits nothing, so it fits any message type.

#include <cstdint>
#include <string>

#include "palewick/labels.h"
#include "palewick/metrics.h"
#include "palewick/modulation/level_bar.h"
#include "palewick/modulation/sources.h"
#include "palewick/styles.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/text.h"

namespace tolvanel::editor {

inline constexpr float kSourceChipHeight = 22;

template <class M>
toolkit::Element<M> source_chip(std::uint8_t source) {
  const palewick::modulation::ModSourceLook& look = palewick::modulation::mod_source_look(source);
  toolkit::Text<M> name{std::string(look.name)};
  name.size(palewick::CAPTION_SIZE).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT);
  toolkit::Row<M> words;
  words.spacing(palewick::px6()).align_items(toolkit::Alignment::Center);
  words.push(palewick::source_tag_label<M>(std::string(look.tag), palewick::TEXT));
  words.push(std::move(name));
  toolkit::Container<M> padded{toolkit::Element<M>(std::move(words))};
  padded.padding(toolkit::Padding(0, 7)).height(toolkit::Length::fill()).align_y(toolkit::Alignment::Center);
  toolkit::Row<M> row;
  row.height(toolkit::Length::fill()).align_items(toolkit::Alignment::Center);
  row.push(palewick::modulation::level_bar<M>(look.colour, false, 0.0f, 4));
  row.push(std::move(padded));
  toolkit::Container<M> chip{toolkit::Element<M>(std::move(row))};
  chip.height(toolkit::px(kSourceChipHeight)).clip().look(palewick::chip_style(look.colour));
  return chip;
}

}  // namespace tolvanel::editor
