#pragma once
// The looks the toolkit draws containers, pick lists, menus, the search field
// and the tempo-sync button with, and the two small message functions of the
// pick lists: a choice becomes a parameter edit, a zoom factor a percentage.
//
//   Container(content).look(panel_style())
//   PickList(options, selected, choice_edit(fx.delay.type), text)
//       .look([](toolkit::PickListStatus s) { return pick_list_style(s); }).menu_look(menu_style())

#include <cstdint>
#include <optional>
#include <string>

#include "framework/params/param.h"
#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "toolkit/widgets/look.h"

namespace palewick {

// ---- Container looks ----
toolkit::ContainerLook panel_style();        // cards and panels of the pages
toolkit::ContainerLook card_header_style();  // the title bar of a card
toolkit::ContainerLook well_style();         // inset areas: preset bar, browser list
toolkit::ContainerLook tab_track_style();    // the track behind page tabs and the model switch
toolkit::ContainerLook keycap_style();       // key caps of the browser's key hints
// A source chip: raised with a drop shadow; with a colour (the selected or
// dragged source) sunken and framed in that colour.
toolkit::ContainerLook chip_style(std::optional<Color> selected);
toolkit::ContainerLook tint_style(bool lit);  // slot rows, lit while hovered
toolkit::ContainerLook tooltip_style();
toolkit::ContainerLook shade_style();              // route chips inside a tooltip
toolkit::ContainerLook fill_style(Color colour);   // rules, dividers, the window background
toolkit::ContainerLook dot_style(Color colour);    // the coloured dot of a browser chip

// ---- Pick lists, menus, the search field ----
// Every pick list; `accent` frames the hovered and the open list (its alpha is
// ignored). An open list looks the same hovered or not.
toolkit::PickListLook pick_list_style(toolkit::PickListStatus status, Color accent = ACCENT);
toolkit::MenuLook menu_style();
toolkit::TextInputLook search_field_style(toolkit::TextInputStatus status);

// The tempo-sync button of the effect panels: sunken while pressed, raised
// while on, a faint tint while hovered off.
toolkit::ButtonLook sync_button_style(toolkit::ButtonStatus status, bool on);

// ---- Pick-list messages ----

// The on-select function of a pick list bound to a choice (or integer)
// parameter: the chosen index becomes one SetOnce with its normalized value.
class ChoiceEdit {
 public:
  explicit ChoiceEdit(const framework::Param& param) : param_(&param) {}
  ParamEdit operator()(std::int32_t index) const {
    return ParamEdit::set_once(ParamRef::of(*param_), normalized_of(*param_, index));
  }

 private:
  const framework::Param* param_;
};
inline ChoiceEdit choice_edit(const framework::Param& param) { return ChoiceEdit(param); }

// An option of the zoom list: a factor shown as a whole percentage ("90%").
struct Percent {
  float factor = 1.0f;
  std::string text() const;
  friend bool operator==(Percent, Percent) = default;
};

}  // namespace palewick
