#pragma once
// Ready-made label elements: section headings with a rule, card titles, body
// labels and source tags. They emit nothing, so they fit any message type:
//
//   toolkit::Column<GuiMessage> card;
//   card.push(section_label<GuiMessage>("VIBRATO"));

#include <string>

#include "palewick/metrics.h"
#include "palewick/palette.h"
#include "palewick/styles.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace palewick {

// A horizontal line 1 px high (not scaled) across the available width.
template <class M>
toolkit::Element<M> card_rule(Color colour) {
  toolkit::Container<M> rule{toolkit::Element<M>(toolkit::Space<M>(toolkit::Length::fill(), toolkit::px(1)))};
  rule.width(toolkit::Length::fill()).height(toolkit::px(1)).look(fill_style(colour));
  return rule;
}

// Text in Geist Mono Medium 10.5 in a colour.
template <class M>
toolkit::Text<M> mono_label(std::string text, Color colour) {
  toolkit::Text<M> t(std::move(text));
  t.font(GEIST_MONO_MEDIUM).size(LABEL_SIZE).line_height(LINE_HEIGHT).color(colour);
  return t;
}

// A heading followed by a rule that takes the rest of the row, both centred
// vertically, px8 apart.
template <class M>
toolkit::Element<M> section_label(std::string text) {
  toolkit::Row<M> row;
  row.push(mono_label<M>(std::move(text), TEXT_MUTED));
  row.push(card_rule<M>(LINE));
  row.spacing(px8()).align_items(toolkit::Alignment::Center).width(toolkit::Length::fill());
  return row;
}

// A card's title bar (23 high, 10 px in from both sides, the content centred
// vertically) over a dark rule.
template <class M>
toolkit::Element<M> card_title(toolkit::Element<M> content) {
  toolkit::Container<M> bar{std::move(content)};
  bar.width(toolkit::Length::fill())
      .height(toolkit::px(23))
      .padding(toolkit::Padding(0, 10))
      .align_y(toolkit::Alignment::Center)
      .look(card_header_style());
  toolkit::Column<M> column;
  column.push(std::move(bar));
  column.push(card_rule<M>(RULE_DARK));
  return column;
}

template <class M>
toolkit::Element<M> body_label(std::string text) {
  return mono_label<M>(std::move(text), TEXT);
}

// The two-letter tag of a modulation source ("MW") in its colour.
template <class M>
toolkit::Element<M> source_tag_label(std::string tag, Color colour) {
  return mono_label<M>(std::move(tag), colour);
}

}  // namespace palewick
