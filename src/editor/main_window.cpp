// The whole editor window, top to bottom: the header (title, model switch,
// preset bar, page tabs, oscilloscope, zoom list), the page body, the
// on-screen keyboard; the dragged source chip goes over everything.

#include <algorithm>

#include "palewick/metrics.h"
#include "palewick/styles.h"
#include "palewick/widgets/scope.h"
#include "src/editor/gui.h"
#include "src/editor/looks.h"
#include "src/editor/memo.h"
#include "src/editor/organ_page.h"
#include "src/editor/preset_views.h"
#include "src/editor/source_chip.h"
#include "toolkit/widgets/pick_list.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/stack.h"

namespace tolvanel::editor {
namespace {

using palewick::px16;
using palewick::px12;
using palewick::px8;
using toolkit::Element;
using toolkit::Length;

template <class M>
using Row = toolkit::Row<M>;
template <class M>
using Column = toolkit::Column<M>;
template <class M>
using Container = toolkit::Container<M>;

// The header's fixed sizes: they do not grow with the UI scale.
constexpr float kHeaderHeight = 52;
constexpr float kTitleWidth = 200;
constexpr float kModelSwitchWidth = 220;
constexpr float kPresetBarWidth = 260;
constexpr float kPageTabsWidth = 150;
constexpr toolkit::Size kScopeSize{112, 32};
// What the header leaves for the zoom list at 1100 px: 1100 - 6 (the window's
// padding) - 26 (the header's) - 942 (the fixed widths) - 72 (six gaps of 12).
// Its arrow sits in its right padding, so "125%" and the arrow fit.
constexpr float kZoomListWidth = 54;

// Lifts a browser message into a UI message; preset_bar and preset_browser map through it, and
// header and body then map the result on with ui_message.
UiMessage browser_message(PresetBrowserMessage m) { return UiMessage{ui::Browser{std::move(m)}}; }

// What the preset bar and the browser show of the browser.
void add_browser_key(toolkit::ViewKey& key, const PresetBrowser& b) {
  // The count goes in before the entries, so the order's entries cannot run together with the
  // fields added after them.
  key.add(b.preset_order.size());
  for (const FactoryPreset p : b.preset_order) key.add(p);
  // The key holds every browser field the bar and the browser read; a field left out would keep a
  // memoised part stale when only that field changed.
  key.add(std::string_view(b.query)).add(b.tag_filter.bits).add(b.type_filter).add(b.open).add(b.preset_at_open);
}

template <class M>
Element<M> fixed_width(Element<M> content, float width) {
  // Centres the content vertically in the header row; the fixed width keeps the slots after it in
  // place whatever the content's length.
  Container<M> box{std::move(content)};
  box.width(toolkit::px(width)).align_y(toolkit::Alignment::Center);
  return box;
}

}  // namespace

// Segment i sends SetModel with i as the model index, so the header's selection of compact ? 1 : 0
// matches the label order.
Element<GuiMessage> model_switch(const std::vector<std::string>& labels, std::size_t selected) {
  return segmented_switch<GuiMessage>(labels, selected,
                                      [](std::size_t i) { return GuiMessage{SetModel{std::uint8_t(i)}}; });
}

Element<GuiMessage> TolvanelGui::view() const {
  // Responsive rebuilds the window from the size it is given, at the zoom that fits that size to
  // the kWindowWidth × kWindowHeight design.
  return toolkit::Responsive<GuiMessage>([this](toolkit::Size window) {
    // Each memo built under this scope adds this scale to its key, so a resize that changes the
    // fitted zoom rebuilds every part.
    palewick::UiScaleScope scale(
        palewick::fit_zoom(window.width, window.height, float(kWindowWidth), float(kWindowHeight)));
    return main_window(window);
  });
}

Element<GuiMessage> TolvanelGui::main_window(toolkit::Size) const {
  Column<GuiMessage> column;
  // No padding at the top and 3 on the other sides; header, body and keyboard sit 3 apart.
  column.spacing(3).padding(toolkit::Padding(0, 3, 3, 3)).height(Length::fill()).width(Length::fill());
  column.push(header());
  column.push(body());
  column.push(keyboard());
  Container<GuiMessage> root{Element<GuiMessage>(std::move(column))};
  root.width(Length::fill()).height(Length::fill()).look(palewick::fill_style(palewick::WINDOW_BG));
  toolkit::Stack<GuiMessage> stack;
  stack.width(Length::fill()).height(Length::fill());
  stack.push(std::move(root));
  stack.push(drag_overlay());  // nothing while no source is dragged: the stack holds the root alone
  return stack;
}

Element<GuiMessage> TolvanelGui::drag_overlay() const {
  // No element unless a source is being dragged.
  if (!mod_edit.dragging()) return {};
  // The chip is offset from the cursor: a cursor at (100, 40) pins it at (112, 48).
  const toolkit::Point at{mod_edit.cursor.x + 12, mod_edit.cursor.y + 8};
  return toolkit::Pin<GuiMessage>(source_chip<GuiMessage>(mod_edit.drag_source), at);
}

Element<GuiMessage> TolvanelGui::header() const {
  Row<GuiMessage> row;
  // Together with the window's own 3 px side padding, px16() - 3 puts the header's content 16 px
  // from the window edge at scale 1.
  row.height(toolkit::px(kHeaderHeight))
      .width(Length::fill())
      .padding(toolkit::Padding(0, px16() - 3))
      .spacing(px12())
      .align_items(toolkit::Alignment::Center);

  // An empty key: the title depends only on the UI scale that memo adds, so it is built once for
  // each scale.
  row.push(memo<GuiMessage>({}, [] {
    toolkit::Text<GuiMessage> title("Tolvanel");
    title.font(palewick::GEIST_SEMIBOLD).size(16).line_height(palewick::LINE_HEIGHT).color(palewick::TEXT);
    Row<GuiMessage> title_block;
    title_block.width(toolkit::px(kTitleWidth)).spacing(px8()).align_items(toolkit::Alignment::Center);
    title_block.push(std::move(title));
    return title_block;
  }));

  const bool compact = params().is_compact();
  toolkit::ViewKey model_key;
  model_key.add(compact);
  // Keyed on compact alone, because the labels are constants.
  row.push(memo<GuiMessage>(model_key, [compact] {
    return fixed_width(model_switch({"Continental", "Compact"}, compact ? 1 : 0), kModelSwitchWidth);
  }));

  toolkit::ViewKey bar_key;
  add_browser_key(bar_key, browser);
  // The bar also shows the current preset and whether it was edited, so both join the browser's
  // key.
  bar_key.add(current_preset(params())).add(preset_edited);
  row.push(memo<GuiMessage>(bar_key, [this] { return fixed_width(preset_bar().map(ui_message), kPresetBarWidth); }));
  // The only stretching child: it takes whatever the fixed-width slots leave and pushes the tabs,
  // scope and zoom list to the right end.
  row.push(toolkit::Space<GuiMessage>(Length::fill(), Length::shrink()));

  toolkit::ViewKey tabs_key;
  tabs_key.add(page);
  // The page is captured by copy; it picks the selected tab, and segment i sends page_message(i).
  row.push(memo<GuiMessage>(tabs_key, [shown = page] {
    return fixed_width(tab_row<GuiMessage>({"Organ", "FX"}, shown, page_message), kPageTabsWidth);
  }));
  // Drawn afresh at every frame, in a part of its own: the rest of the
  // header stays recorded.
  row.push(memo<GuiMessage>({}, [scope = handles_.scope] {
    return palewick::widgets::ScopeView<GuiMessage>(scope)
        .width(toolkit::px(kScopeSize.width))
        .height(toolkit::px(kScopeSize.height));
  }));

  // Read once and used both as the key and inside the build, so the list's selection always
  // matches its key.
  const float zoom_shown = shown_zoom();
  toolkit::ViewKey zoom_key;
  zoom_key.add(zoom_shown);
  row.push(memo<GuiMessage>(zoom_key, [zoom_shown] {
    std::vector<palewick::Percent> choices;
    // Each zoom choice becomes a Percent whose text() labels the menu; picking one sends SetZoom
    // with its factor.
    for (const float z : kZoomChoices) choices.push_back({z});
    toolkit::PickList<palewick::Percent, GuiMessage> zoom(
        std::move(choices), palewick::Percent{zoom_shown},
        [](palewick::Percent p) { return ui_message(ui::SetZoom{p.factor}); },
        [](const palewick::Percent& p) { return p.text(); });
    zoom.text_size(11)
        .font(palewick::GEIST_MONO)
        // 10 px before the text; the arrow centred in the 14 px after it keeps
        // clear of the border (the list's width is fixed, so only the arrow moves).
        .padding(toolkit::Padding(8, 14, 8, 10))
        .handle_in_padding()
        .width(toolkit::px(kZoomListWidth))
        .look([](toolkit::PickListStatus s) { return palewick::pick_list_style(s, palewick::ACCENT); })
        .menu_look(palewick::menu_style());
    return zoom;
  }));
  return row;
}

Element<GuiMessage> TolvanelGui::body() const {
  // While the browser is open it replaces the page body. It is keyed like the preset bar, minus
  // the edited flag.
  if (browser.open) {
    toolkit::ViewKey key;
    add_browser_key(key, browser);
    key.add(current_preset(params()));
    return memo<GuiMessage>(key, [this] { return preset_browser().map(ui_message); });
  }
  Column<GuiMessage> column;
  column.spacing(3).height(Length::fill()).width(Length::fill());
  // Page 0 is the organ page; any other value shows the effects page.
  column.push(page == 0 ? organ_page() : effects_page());
  return column;
}

Element<GuiMessage> TolvanelGui::keyboard() const {
  toolkit::ViewKey key;
  // The zone count comes first, then each zone's colour channels, note range and label, so a
  // change in any of them rebuilds the keyboard.
  key.add(zones.size());
  for (const KeyZone& z : zones) {
    key.add(z.colour.r).add(z.colour.g).add(z.colour.b).add(z.colour.a).add(z.lowest).add(z.highest);
    key.add(std::string_view(z.label));
  }
  // Every lit flag goes into the key, so a note turning on or off rebuilds the keyboard.
  for (const bool on : lit) key.add(on);
  // The presence flag comes before the bounds, so an absent range never gives the same key as a
  // present one.
  key.add(key_range.has_value());
  if (key_range) key.add(key_range->first).add(key_range->second);
  key.add(is_continental).add(keyboard_height);
  return memo<GuiMessage>(key, [this] {
    using palewick::widgets::KeyMessage;
    // Works on a copy so the stored zones are untouched: a zone stored as 72..60 is shown as
    // 60..72.
    std::vector<KeyZone> shown = zones;
    for (KeyZone& z : shown) {
      if (z.highest < z.lowest) std::swap(z.lowest, z.highest);
    }
    // Without a key range the keyboard shows notes 36..96; a range given in either order is
    // sorted, so (84, 48) shows 48..84.
    std::uint8_t lo = 36, hi = 96;
    if (key_range) std::tie(lo, hi) = std::minmax(key_range->first, key_range->second);
    palewick::widgets::Keyboard keys;
    keys.zones(std::move(shown))
        .lit(lit)
        .range(lo, std::min<std::uint8_t>(hi, 127))
        .reverse_keys(is_continental)
        .accent(palewick::ACCENT)
        .width(Length::fill())
        .height(toolkit::px(keyboard_height));
    // A press becomes NoteOn and every other KeyMessage kind becomes NoteOff, both carrying the
    // key's note.
    return Element<KeyMessage>(std::move(keys)).map([](KeyMessage m) {
      if (m.kind == KeyMessage::Kind::Press) return ui_message(ui::NoteOn{m.note});
      return ui_message(ui::NoteOff{m.note});
    });
  });
}

// ---- The slots of the pages ------------------------------------------------------

Element<GuiMessage> TolvanelGui::organ_page() const {
  toolkit::ViewKey key;
  // One key entry for each parameter the organ page shows, so only a change in one of them
  // rebuilds the page; its cards are memoised again inside it.
  for (const framework::Param* p : shown_params().organ) palewick::add_view_key(key, *p);
  return memo<GuiMessage>(key, [this] { return editor::organ_page(params()).map(param_message); });
}

Element<GuiMessage> TolvanelGui::effects_page() const {
  // A plain column with no memo of its own: the modulation page above the effects chain.
  Column<GuiMessage> column;
  column.spacing(3).height(Length::fill()).width(Length::fill());
  column.push(mod_page());
  column.push(fx_chain());
  return column;
}

Element<UiMessage> TolvanelGui::preset_bar() const {
  // Reads the browser, the current preset and the edited flag, the same values the header's bar
  // key holds.
  return preset_bar_view(browser, current_preset(params()), preset_edited).map(browser_message);
}

Element<UiMessage> TolvanelGui::preset_browser() const {
  return preset_browser_view(browser, current_preset(params())).map(browser_message);
}

}  // namespace tolvanel::editor
