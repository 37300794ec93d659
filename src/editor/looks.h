#pragma once
// The button looks the editor's own views share, and the two segmented
// switches of the window header: the page tabs and the model switch.
//
//   tab_row<GuiMessage>({"Organ", "FX"}, gui.page, page_message)   // pressing segment i: page_message(i)
//   model_switch({"Continental", "Compact"}, compact ? 1 : 0)      // pressing segment i: SetModel{i}
//
// A segment is 24 px high. Its 12 px text needs 15.6 px of line, more than
// the 14 px its padding leaves, so the label is centred in the whole segment
// rather than grown into the row. The caller gives the track its width.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "palewick/palette.h"
#include "palewick/styles.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/text.h"

namespace tolvanel::editor {

using toolkit::ButtonLook;
using toolkit::ButtonStatus;

ButtonLook framed_button_style(ButtonStatus status);               // the modulation column's buttons
ButtonLook segment_style(ButtonStatus status, bool selected);      // segments of the switches
ButtonLook list_row_style(ButtonStatus status, bool selected);     // rows of the preset list
ButtonLook type_chip_style(ButtonStatus status, bool selected);    // type chips of the browser
ButtonLook flat_button_style(ButtonStatus status);                 // buttons of the preset bar
// Character chips and "Clear": both gradient stops brighten towards white while hovered.
ButtonLook toggle_chip_style(ButtonStatus status, bool on);

inline constexpr float kSegmentHeight = 24;

// One segment per label, sharing the row's width; an index outside the labels
// selects none. Pressing segment i emits on_press(i).
template <class M>
toolkit::Element<M> segmented_switch(const std::vector<std::string>& labels, std::size_t selected,
                                     const std::function<M(std::size_t)>& on_press) {
  toolkit::Row<M> row;
  row.spacing(2).width(toolkit::Length::fill());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const bool is_selected = i == selected;
    toolkit::Text<M> label(labels[i]);
    label.size(12)
        .line_height(palewick::LINE_HEIGHT)
        .font(is_selected ? palewick::GEIST_MEDIUM : palewick::GEIST)
        .width(toolkit::Length::fill())
        .height(toolkit::px(kSegmentHeight))
        .center();
    toolkit::Button<M> segment{toolkit::Element<M>(std::move(label))};
    // The padding is in the label's box: centred over the full height, it keeps 5 px
    // above and below its glyphs and 8 px to the sides.
    segment.width(toolkit::Length::fill())
        .height(toolkit::px(kSegmentHeight))
        .padding(toolkit::Padding(0, 8))
        .on_press(on_press(i))
        .look([is_selected](ButtonStatus s) { return segment_style(s, is_selected); });
    row.push(std::move(segment));
  }
  toolkit::Container<M> track{toolkit::Element<M>(std::move(row))};
  track.padding(2).width(toolkit::Length::fill()).look(palewick::tab_track_style());
  return track;
}

template <class M, class F>
toolkit::Element<M> tab_row(const std::vector<std::string>& labels, std::size_t selected, F message) {
  return segmented_switch<M>(labels, selected, [message](std::size_t i) { return message(unsigned(i)); });
}

}  // namespace tolvanel::editor
