/*
 * The field is drawn from the widget, while everything that must survive between frames (open,
 * highlighted row, scroll, pending scroll) lives in the tree state. A press on the field toggles
 * `open`; while it is set, `overlay` hands out a `Menu` that refers back to this list and its
 * state. The menu lays itself out against the window, and on its first layout after opening it
 * consumes `scroll_pending` to bring the highlighted row into view. A press on a row publishes
 * `on_select_` with that option and closes the menu. A press elsewhere, or Escape, also closes it.
 */
#pragma once
// A drop-down list: a field showing the selected option and an arrow; a
// press opens a menu of all options over everything. The menu opens below
// the field, above it when only that side has room, and scrolls when it
// fits neither.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/widget.h"
#include "toolkit/widgets/icons.h"
#include "toolkit/widgets/look.h"
#include "toolkit/widgets/text.h"

namespace toolkit {

template <class T, class Message>
class PickList : public Widget<Message> {
 public:
  using LookFn = std::function<PickListLook(PickListStatus)>;
  using LabelFn = std::function<std::string(const T&)>;

  PickList(std::vector<T> options, std::optional<T> selected, std::function<Message(T)> on_select, LabelFn label)
      : options_(std::move(options)), selected_(std::move(selected)), on_select_(std::move(on_select)),
        label_(std::move(label)), text_size_(default_text_size) {}

  PickList& placeholder(std::string p) { placeholder_ = std::move(p); return *this; }
  PickList& width(Length w) { width_ = w; return *this; }
  PickList& padding(Padding p) { padding_ = p; return *this; }
  PickList& text_size(float s) { text_size_ = s; return *this; }
  PickList& font(Font f) { font_ = f; return *this; }
  PickList& look(LookFn f) { look_ = std::move(f); return *this; }
  PickList& menu_look(MenuLook m) { menu_look_ = m; return *this; }
  // Draws the arrow centred in the right padding instead of beside the text,
  // for a list that must be as narrow as its text and padding.
  PickList& handle_in_padding(bool in = true) { handle_in_padding_ = in; return *this; }

  struct State {
    bool open = false;
    std::optional<size_t> hovered;  // the highlighted row of the open menu
    float menu_offset = 0;          // scroll of a menu taller than its room
    bool field_hovered = false;
    bool scroll_pending = false;    // bring the highlighted row into view at the next menu layout
  };

  Sizing size() const override { return {width_, Length::shrink()}; }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }

  // The height of one field or menu row: with text size 16 and a vertical padding of 10, 16 × 1.3
  // + 10 = 30.8.
  float row_height() const { return LineHeight::rel(1.3f).pixels(text_size_) + padding_.vertical(); }

  // The width comes from the widest label of all options and the placeholder, so the field does
  // not change width when the selection changes.
  Node layout(Tree&, TextMeasure& m, const Limits& limits) override {
    float widest = 0;
    for (auto& o : options_) widest = std::max(widest, m.measure(request(label_(o))).width);
    if (!placeholder_.empty()) widest = std::max(widest, m.measure(request(placeholder_)).width);
    // Room for the arrow beside the text: one text size plus a gap of half of it, so 24 for text
    // size 16, and nothing when the arrow sits in the padding.
    float handle = handle_in_padding_ ? 0.0f : text_size_ + gap();
    Size intrinsic{widest + handle + padding_.horizontal(), row_height()};
    Limits l = limits.with_width(width_);
    return Node(l.resolve(width_, Length::shrink(), intrinsic));
  }

  PickListStatus status(const State& st, const Node& layout, Cursor cursor) const {
    bool over = cursor.is_over(layout.bounds());
    // The hover flag is set only while the menu is open; when closed, hovering shows in the kind
    // itself.
    if (st.open) return {PickListStatus::Kind::Opened, over};
    return {over ? PickListStatus::Kind::Hovered : PickListStatus::Kind::Active, false};
  }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    const auto& st = tree.state_as<State>();
    PickListLook lk = look_ ? look_(status(st, layout, cursor)) : PickListLook{};
    const Rectangle& b = layout.bounds();
    draw_look(r, b, lk.background, lk.border, {});
    Rectangle inner = b.shrunk(padding_);
    // With no selection, the placeholder is shown in its own colour; an empty placeholder leaves
    // the field blank.
    std::string shown = selected_ ? label_(*selected_) : placeholder_;
    Color c = selected_ ? lk.text_color : lk.placeholder_color;
    // The label is clipped to the field, and the arrow below it only to the viewport.
    r.fill_text(render::Text{shown, inner.size(), text_size_, LineHeight::rel(1.3f), font_, HAlign::Left, VAlign::Center},
                {inner.x, b.center().y}, c, b.intersection(viewport));
    // For a field whose right edge is at 110 with a right padding of 10, the arrow is centred at
    // 105 in the padding, or otherwise right-aligned at 100.
    const float handle_x = handle_in_padding_ ? b.right() - padding_.right / 2 : b.right() - padding_.right;
    r.fill_text(render::Text{icons::DROPDOWN_ARROW, {text_size_, inner.height}, text_size_, LineHeight::rel(1.3f),
                             ICON_FONT, handle_in_padding_ ? HAlign::Center : HAlign::Right, VAlign::Center},
                {handle_x, b.center().y}, lk.handle_color, viewport);
  }

  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle&) override {
    auto& st = tree.state_as<State>();
    if (is_left_press(e)) {
      Cursor c = cursor;
      if (auto* f = event_as<touch::FingerPressed>(e)) c = Cursor::at(f->position);
      if (c.is_over(layout.bounds())) {
        // A press on the field toggles the menu, and opening it highlights the selected option and
        // starts scrolled to the top.
        st.open = !st.open;
        if (st.open) {
          // None when nothing is selected or the selection is not among the options.
          st.hovered = selected_index();
          st.menu_offset = 0;
          st.scroll_pending = true;
        }
        shell.request_redraw();
        shell.capture_event();
      } else if (st.open) {
        // A press elsewhere closes the menu (the menu itself handles presses on it first).
        st.open = false;
        // The press is not captured, so it still reaches whatever lies under it.
        shell.request_redraw();
      }
    } else if (auto* m = event_as<mouse::CursorMoved>(e)) {
      bool h = layout.bounds().contains(m->position);
      if (h != st.field_hovered) {
        st.field_hovered = h;
        shell.request_redraw();
      }
    }
  }

  Interaction mouse_interaction(const Tree&, const Node& layout, Cursor cursor, const Rectangle&) const override {
    return cursor.is_over(layout.bounds()) ? Interaction::Pointer : Interaction::None;
  }

  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    auto& st = tree.state_as<State>();
    if (!st.open) return nullptr;
    // The field's bounds move into overlay coordinates. The menu keeps references to this list and
    // its state, so it is valid only while both live.
    return std::make_unique<Menu>(*this, st, layout.bounds().translated(translation));
  }

 private:
  TextRequest request(const std::string& s) const { return {s, font_, text_size_, LineHeight::rel(1.3f)}; }
  float gap() const { return text_size_ * 0.5f; }
  // Compares with `==` and returns the first equal option.
  std::optional<size_t> selected_index() const {
    if (!selected_) return std::nullopt;
    for (size_t i = 0; i < options_.size(); ++i)
      if (options_[i] == *selected_) return i;
    return std::nullopt;
  }

  class Menu : public Overlay<Message> {
   public:
    Menu(PickList& owner, State& st, Rectangle field) : owner_(owner), st_(st), field_(field) {}

    // The menu opens below the field when it fits there. Otherwise it goes above, cut to the room
    // there, when it fits above or above has more room, and else it stays below with the height of
    // that room. With a window 600 tall and a field spanning 470 to 500: 302 wanted fits above
    // (470), so h = 302 at y = 168; 700 wanted fits neither, but above beats below (100), so h =
    // 470 at y = 0.
    Node layout(TextMeasure&, Size window) override {
      float rows = float(owner_.options_.size()) * owner_.row_height();
      float bw = owner_.menu_look_.border.width;
      float wanted = rows + 2 * bw;
      float below = std::max(window.height - field_.bottom(), 0.0f);
      float above = std::max(field_.y, 0.0f);
      float h = wanted, y = field_.bottom();
      if (wanted > below) {
        if (wanted <= above || above > below) {
          h = std::min(wanted, above);
          y = field_.y - h;
        } else {
          h = below;
        }
      }
      Node n(Size{field_.width, h});
      n.move_to({field_.x, y});
      // Done once per opening. The offset moves just far enough that the highlighted row's bottom
      // edge meets the view's bottom: row 12 of rows 30 tall in a 200 view gives top 360 and
      // bottom 390, and so an offset of 190.
      if (st_.scroll_pending) {
        st_.scroll_pending = false;
        if (st_.hovered) {
          float view = h - 2 * bw;
          float top = float(*st_.hovered) * owner_.row_height();
          if (top + owner_.row_height() > st_.menu_offset + view) st_.menu_offset = top + owner_.row_height() - view;
        }
      }
      // Also runs each layout, so a menu that grew taller than its content never stays scrolled
      // past its last row.
      clamp_offset(h);
      return n;
    }

    void draw(render::Renderer& r, const DrawStyle&, const Node& layout, Cursor) override {
      const MenuLook& lk = owner_.menu_look_;
      const Rectangle& b = layout.bounds();
      draw_look(r, b, lk.background, lk.border, lk.shadow);
      float bw = lk.border.width;
      Rectangle inner{b.x + bw, b.y + bw, std::max(b.width - 2 * bw, 0.0f), std::max(b.height - 2 * bw, 0.0f)};
      r.with_layer(inner, [&] {
        float rh = owner_.row_height();
        // Rows above the scroll are skipped: an offset of 95 with rows 30 tall starts at row 3.
        size_t first = size_t(std::max(st_.menu_offset / rh, 0.0f));
        for (size_t i = first; i < owner_.options_.size(); ++i) {
          float y = inner.y + float(i) * rh - st_.menu_offset;
          // Rows below the visible area are not drawn.
          if (y > inner.bottom()) break;
          bool hl = st_.hovered && *st_.hovered == i;
          Rectangle row{inner.x, y, inner.width, rh};
          if (hl) r.fill_quad(render::Quad{row, {}, {}}, lk.selected_background);
          r.fill_text(render::Text{owner_.label_(owner_.options_[i]), row.size(), owner_.text_size_,
                                   LineHeight::rel(1.3f), owner_.font_, HAlign::Left, VAlign::Center},
                      {row.x + owner_.padding_.left, row.center().y}, hl ? lk.selected_text_color : lk.text_color,
                      inner);
        }
      });
    }

    void update(const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell) override {
      const Rectangle& b = layout.bounds();
      if (auto* m = event_as<mouse::CursorMoved>(e)) {
        auto idx = row_at(b, m->position);
        // Leaving the menu keeps the last highlighted row.
        if (idx && idx != st_.hovered) {
          st_.hovered = idx;
          shell.request_redraw();
        }
      } else if (is_left_press(e)) {
        Cursor c = cursor;
        if (auto* f = event_as<touch::FingerPressed>(e)) c = Cursor::at(f->position);
        // A press on the menu's border or below its last row is captured but leaves the menu open.
        if (c.is_over(b)) {
          if (auto idx = row_at(b, *c.position())) {
            shell.publish(owner_.on_select_(owner_.options_[*idx]));
            st_.open = false;
          }
          shell.request_redraw();
          shell.capture_event();
        }
      } else if (auto* w = event_as<mouse::WheelScrolled>(e)) {
        if (cursor.is_over(b)) {
          // A scroll in lines moves by whole rows, and one in pixels moves as given. A positive y
          // lowers the offset, showing rows nearer the top.
          float dy = w->delta.unit == mouse::ScrollDelta::Unit::Lines ? w->delta.y * owner_.row_height() : w->delta.y;
          st_.menu_offset -= dy;
          clamp_offset(b.height);
          shell.request_redraw();
          shell.capture_event();
        }
      } else if (auto* k = event_as<keyboard::KeyPressed>(e)) {
        if (k->key.is(keyboard::Named::Escape)) {
          st_.open = false;
          shell.request_redraw();
        }
      }
    }

    Interaction mouse_interaction(const Node& layout, Cursor cursor) const override {
      return cursor.is_over(layout.bounds()) ? Interaction::Pointer : Interaction::None;
    }

   private:
    std::optional<size_t> row_at(const Rectangle& b, Point p) const {
      float bw = owner_.menu_look_.border.width;
      if (!b.contains(p)) return std::nullopt;
      // Measured from the top of the first row: a press 45 below the menu top with a border of 1
      // and no scroll gives 44, which is row 1 at a row height of 30.
      float y = p.y - b.y - bw + st_.menu_offset;
      // A press on the top border hits no row.
      if (y < 0) return std::nullopt;
      size_t i = size_t(y / owner_.row_height());
      if (i >= owner_.options_.size()) return std::nullopt;
      return i;
    }
    void clamp_offset(float h) {
      float bw = owner_.menu_look_.border.width;
      float rows = float(owner_.options_.size()) * owner_.row_height();
      // The offset stays between 0 and the part of the rows that does not fit in the view, and is
      // always 0 when all rows fit.
      st_.menu_offset = std::clamp(st_.menu_offset, 0.0f, std::max(rows - (h - 2 * bw), 0.0f));
    }

    PickList& owner_;
    State& st_;
    Rectangle field_;
  };

  std::vector<T> options_;
  std::optional<T> selected_;
  std::function<Message(T)> on_select_;
  LabelFn label_;
  std::string placeholder_;
  Length width_ = Length::shrink();
  Padding padding_{5, 10};
  float text_size_;
  Font font_;
  LookFn look_;
  MenuLook menu_look_;
  bool handle_in_padding_ = false;
};

}  // namespace toolkit
