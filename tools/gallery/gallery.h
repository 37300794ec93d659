#pragma once
// The widget gallery: every widget and display in its states, each state
// reached by feeding real events through the widget harness, as a table of
// entries. The gallery program renders the table into PNG files; the tests
// check every shot of the same table (nothing drawn outside its widget).
//
// To add a widget: write `std::vector<Shot> <widget>_shots()` in a file of its
// own here (see segmented_shots.cpp), declare it below and add a line to the
// table in entries.cpp and to CMakeLists.txt.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "palewick/param_edit.h"
#include "support/leaf_harness.h"
#include "toolkit/core/event.h"
#include "toolkit/render/display_list.h"

namespace tolvanel::gallery {

// One widget in one state: its bounds (its corner at the origin) and what it drew.
struct Shot {
  std::string caption;
  toolkit::Rectangle bounds;
  toolkit::render::DisplayList list;
  // Its labels are clipped to the window, not to itself (the tone plot's):
  // at this size they run past its edge, as they would in a card that narrow.
  bool labels_spill = false;
};

// One row of the gallery: a widget, or a display at typical and extreme values.
struct Entry {
  const char* name;
  std::function<std::vector<Shot>()> shots;
};

// The whole table, in the order the sheets show it.
const std::vector<Entry>& entries();

// Parameter edits applied as the editor applies them, so the next shot of a
// sequence shows the value an edit reached.
void apply_edits(const std::vector<palewick::ParamEdit>& edits);

// Lays `widget` out within `area` at the origin, sends it `events` in order
// (applying the parameter edits it emits after each), and draws it.
template <class M, class W>
Shot shoot(std::string caption, W widget, toolkit::Size area, const std::vector<toolkit::Event>& events = {}) {
  test::LeafHarness<M> h(std::move(widget), {0, 0, area.width, area.height});
  for (const toolkit::Event& e : events) {
    h.send(e);
    if constexpr (std::is_same_v<M, palewick::ParamEdit>) apply_edits(h.take());
  }
  return Shot{std::move(caption), h.bounds(), h.draw()};
}

// An object that lives as long as the program: parameters a shot's widget
// reads when it is drawn.
template <class T, class... Args>
T& kept(Args&&... args) {
  static std::vector<std::unique_ptr<T>> all;
  return *all.emplace_back(std::make_unique<T>(std::forward<Args>(args)...));
}

// The rows of the table, one function per widget file.
std::vector<Shot> surface_shots();
std::vector<Shot> tone_curve_shots();
std::vector<Shot> keyboard_shots();
std::vector<Shot> scope_shots();
std::vector<Shot> knob_shots();
std::vector<Shot> knob_ring_shots();
std::vector<Shot> ring_knob_shots();
std::vector<Shot> segmented_shots();
std::vector<Shot> toggle_shots();
std::vector<Shot> led_toggle_shots();
std::vector<Shot> slider_shots();
std::vector<Shot> amount_slider_shots();
std::vector<Shot> filter_view_shots();
std::vector<Shot> chorus_view_shots();
std::vector<Shot> flanger_view_shots();
std::vector<Shot> reverb_echo_shots();
std::vector<Shot> xy_pad_shots();
std::vector<Shot> rack_row_shots();
std::vector<Shot> rotary_view_shots();
std::vector<Shot> eq_curve_shots();
std::vector<Shot> drive_view_shots();
std::vector<Shot> delay_taps_shots();

}  // namespace tolvanel::gallery
