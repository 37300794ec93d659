/*
 * Keeps a single-line field whose value comes from the application, while caret, selection,
 * scroll, hover, drag and click history live in the tree's State. Layout measures caret stops for
 * the current value and clamps the selection to it. Drawing and the pointer handlers convert
 * between byte offsets and x positions through those stops, so they see the value as of the last
 * layout. Key presses go to text_editing::apply_key, and changed text is only published through
 * on_input, so the field shows it once rebuilt with the new value; without on_input the field is
 * disabled.
 */
#pragma once
// A single-line text field. It keeps caret, selection and focus in its tree
// state; the value belongs to the application, which gets every edit through
// `on_input` and rebuilds the field with the new value.
#include <functional>
#include <optional>
#include <string>

#include "toolkit/core/click.h"
#include "toolkit/core/widget.h"
#include "toolkit/widgets/look.h"
#include "toolkit/widgets/text.h"
#include "toolkit/widgets/text_editing.h"

namespace toolkit {

template <class Message>
class TextInput : public Widget<Message> {
 public:
  using LookFn = std::function<TextInputLook(TextInputStatus)>;

  TextInput(std::string placeholder, std::string value)
      : placeholder_(std::move(placeholder)), value_(std::move(value)), size_(default_text_size) {}

  TextInput& id(Id i) { id_ = std::move(i); return *this; }
  TextInput& on_input(std::function<Message(std::string)> f) { on_input_ = std::move(f); return *this; }
  TextInput& on_submit(Message m) { on_submit_ = std::move(m); return *this; }
  TextInput& size(float s) { size_ = s; return *this; }
  TextInput& font(Font f) { font_ = f; return *this; }
  TextInput& padding(Padding p) { padding_ = p; return *this; }
  TextInput& width(Length w) { width_ = w; return *this; }
  TextInput& look(LookFn f) { look_ = std::move(f); return *this; }
  // An icon drawn at the left, such as a magnifying glass on a search field.
  TextInput& icon(std::string glyph, Font f = ICON_FONT) {
    icon_ = std::move(glyph);
    icon_font_ = f;
    return *this;
  }

  struct State : Focusable {
    bool focused = false;
    bool hovered = false;
    bool dragging = false;
    // Byte offsets into value_; clamped again in layout and operate because the value can change
    // between rebuilds.
    text_editing::Selection sel;
    // The previous left press, which Click::make compares against to recognise a double click.
    std::optional<mouse::Click> last_click;
    // Pairs of (byte offset, x in text coordinates) filled by layout; x_of scans them in order and
    // takes the first offset at or past a byte.
    std::vector<std::pair<size_t, float>> stops;  // caret stops of the current value
    float scroll = 0;                             // horizontal shift that keeps the caret visible
    // Last modifiers seen in a ModifiersChanged event; a press reads shift from here to extend the
    // selection.
    Modifiers modifiers;

    bool is_focused() const override { return focused; }
    void focus() override {
      focused = true;
      // SIZE_MAX is past any text, so the next clamp in layout or operate puts both ends at the
      // end of the value.
      sel.caret = sel.anchor = SIZE_MAX;  // at the end, fixed up against the value
    }
    void unfocus() override {
      focused = false;
      // The selection is left as it is; ending the drag stops CursorMoved from moving the caret of
      // an unfocused field.
      dragging = false;
    }
  };

  Sizing size() const override { return {width_, Length::shrink()}; }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }

  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    auto& st = tree.state_as<State>();
    // Stops are measured again at every layout, so they always describe value_ as given for this
    // rebuild.
    st.stops = m.caret_stops({value_, font_, size_, LineHeight::rel(1.3f)});
    st.sel = text_editing::clamp(value_, st.sel);
    // Height is one line at 1.3 times the text size plus vertical padding: size 16 gives a 20.8
    // pixel line before padding.
    float h = LineHeight::rel(1.3f).pixels(size_) + padding_.vertical();
    Limits l = limits.with_width(width_);
    // Natural width is ten text sizes plus padding and icon, e.g. 160 pixels plus padding at size
    // 16 without an icon.
    return Node(l.resolve(width_, Length::shrink(), {size_ * 10 + padding_.horizontal() + icon_width(), h}));
  }

  TextInputStatus status(const State& st, const Node& layout, Cursor cursor) const {
    // The order matters: a field without on_input shows as disabled even while focused, and focus
    // wins over hover.
    if (!on_input_) return TextInputStatus::Disabled;
    if (st.focused) return TextInputStatus::Focused;
    if (cursor.is_over(layout.bounds())) return TextInputStatus::Hovered;
    return TextInputStatus::Active;
  }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle&, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    const auto& st = tree.state_as<State>();
    TextInputLook lk = look_ ? look_(status(st, layout, cursor)) : TextInputLook{};
    const Rectangle& b = layout.bounds();
    draw_look(r, b, lk.background, lk.border, {});
    Rectangle area = text_area(b);
    float cy = b.center().y;
    if (icon_) {
      r.fill_text(render::Text{*icon_, {size_, area.height}, size_, LineHeight::rel(1.3f), icon_font_, HAlign::Left,
                               VAlign::Center},
                  {b.x + padding_.left, cy}, lk.icon, viewport);
    }
    // The layer is one pixel wider than the text area, so a caret at the right edge (x equal to
    // the area width) still shows.
    Rectangle clip = area.intersection(viewport);
    r.with_layer(clip.expanded(1).intersection(viewport), [&] {
      if (value_.empty()) {
        r.fill_text(render::Text{placeholder_, area.size(), size_, LineHeight::rel(1.3f), font_, HAlign::Left,
                                 VAlign::Center},
                    {area.x, cy}, lk.placeholder, clip);
      } else {
        // The highlight is drawn only while focused with a non-empty selection; the caret is drawn
        // only when the selection is empty.
        if (st.focused && !st.sel.empty()) {
          float x0 = x_of(st, st.sel.start()), x1 = x_of(st, st.sel.end());
          r.fill_quad(render::Quad{{area.x + x0 - st.scroll, area.y, x1 - x0, area.height}, {}, {}}, lk.selection);
        }
        // The 1e6 width keeps the value on one line; it is shifted left by the scroll and clipped
        // to the area.
        r.fill_text(render::Text{value_, {1e6f, area.height}, size_, LineHeight::rel(1.3f), font_, HAlign::Left,
                                 VAlign::Center},
                    {area.x - st.scroll, cy}, lk.value, clip);
      }
      if (st.focused && st.sel.empty()) {
        float x = area.x + x_of(st, st.sel.caret) - st.scroll;
        // Floored so the one-pixel caret lands on a whole pixel.
        r.fill_quad(render::Quad{{std::floor(x), area.y, 1, area.height}, {}, {}}, lk.value);
      }
    });
  }

  void operate(Tree& tree, const Node&, Operation& op) override {
    auto& st = tree.state_as<State>();
    op.focusable(st, id_);
    // Clamped after the focus operation, which may have just set the selection to SIZE_MAX.
    st.sel = text_editing::clamp(value_, st.sel);
  }

  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle&) override {
    auto& st = tree.state_as<State>();
    const Rectangle& b = layout.bounds();
    if (!on_input_) {
      if (st.focused) st.unfocus();
      return;
    }
    if (auto* p = event_as<mouse::ButtonPressed>(e); p && p->button == mouse::Button::Left) {
      auto pos = cursor.position_over(b);
      // A left press outside the field drops focus and is not captured, so other widgets still
      // receive it.
      if (!pos) {
        if (st.focused) {
          st.unfocus();
          shell.request_redraw();
        }
        return;
      }
      // Pointer x turned into text coordinates: minus the text area's left edge, plus the current
      // scroll.
      size_t at = index_at(st, pos->x - text_area(b).x + st.scroll);
      auto click = mouse::Click::make(*pos, mouse::Button::Left, st.last_click);
      st.last_click = click;
      bool was_focused = st.focused;
      st.focused = true;
      // A double click selects a word; shift-click on an already focused field moves only the
      // caret; any other press collapses the selection there and starts a drag.
      if (click.kind() == mouse::Click::Kind::Double) {
        st.sel = text_editing::word_at(value_, at);
      } else if (was_focused && st.modifiers.shift) {
        st.sel.caret = at;
      } else {
        st.sel = {at, at};
        st.dragging = true;
      }
      keep_caret_visible(st, b);
      shell.request_redraw();
      shell.capture_event();
      return;
    }
    // A release ends the drag wherever it happens and is not captured.
    if (is_left_release(e)) {
      st.dragging = false;
      return;
    }
    if (auto* m = event_as<mouse::CursorMoved>(e)) {
      bool h = b.contains(m->position);
      // hovered only decides when to redraw as the pointer crosses the border; status asks the
      // cursor itself.
      if (h != st.hovered) {
        st.hovered = h;
        shell.request_redraw();
      }
      if (st.dragging) {
        // While dragging the caret follows the pointer even outside the field; index_at clamps to
        // the nearest stop, so far left gives the first one.
        st.sel.caret = index_at(st, m->position.x - text_area(b).x + st.scroll);
        keep_caret_visible(st, b);
        shell.request_redraw();
        shell.capture_event();
      }
      return;
    }
    if (auto* mc = event_as<keyboard::ModifiersChanged>(e)) {
      st.modifiers = mc->modifiers;
      return;
    }
    if (auto* k = event_as<keyboard::KeyPressed>(e)) {
      if (!st.focused) return;
      // apply_key updates the selection in place but leaves value_ alone; a new value only travels
      // to the application.
      auto out = text_editing::apply_key(value_, st.sel, *k);
      // Escape returns before anything is published.
      if (out.unfocus) {
        st.unfocus();
        shell.request_redraw();
        return;
      }
      if (out.submit && on_submit_) shell.publish(*on_submit_);
      if (out.new_value) shell.publish(on_input_(*out.new_value));
      // Keys apply_key does not handle stay uncaptured for other widgets.
      if (out.handled) {
        keep_caret_visible(st, b);
        shell.request_redraw();
        shell.capture_event();
      }
    }
  }

  // A selection drag keeps the text cursor wherever the pointer goes.
  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor, const Rectangle&) const override {
    if (tree.state_as<State>().dragging || cursor.is_over(layout.bounds())) return Interaction::Text;
    return Interaction::None;
  }
  bool is_dragging(const Tree& tree) const override { return tree.state_as<State>().dragging; }

 private:
  // The icon box is one and a half text sizes: 24 pixels at size 16.
  float icon_width() const { return icon_ ? size_ * 1.5f : 0; }
  Rectangle text_area(const Rectangle& b) const {
    Rectangle a = b.shrunk(padding_);
    a.x += icon_width();
    a.width = std::max(a.width - icon_width(), 0.0f);
    return a;
  }
  // Past the last offset the last stop's x is used, and 0 without stops; with stops
  // (0,0),(1,8),(3,16), byte 2 gives 16.
  static float x_of(const State& st, size_t byte) {
    for (auto& [i, x] : st.stops)
      if (i >= byte) return x;
    return st.stops.empty() ? 0 : st.stops.back().second;
  }
  // The caret stop nearest to x (in text coordinates).
  static size_t index_at(const State& st, float x) {
    size_t best = 0;
    float dist = 1e30f;
    for (auto& [i, sx] : st.stops) {
      float d = std::fabs(sx - x);
      if (d < dist) {
        dist = d;
        best = i;
      }
    }
    return best;
  }
  void keep_caret_visible(State& st, const Rectangle& b) const {
    float w = text_area(b).width;
    float x = x_of(st, st.sel.caret);
    // E.g. area width 100, caret at 130 and scroll 0: the scroll becomes 30 so the caret sits at
    // the right edge.
    if (x - st.scroll > w) st.scroll = x - w;
    if (x - st.scroll < 0) st.scroll = x;
    float total = st.stops.empty() ? 0 : st.stops.back().second;
    // Scroll never goes below 0 or beyond the text's overhang; the extra pixel leaves room for the
    // caret after the last character.
    st.scroll = std::clamp(st.scroll, 0.0f, std::max(total - w, 0.0f) + 1);
  }

  std::optional<Id> id_;
  std::string placeholder_, value_;
  // Empty means the field is disabled and drops focus on any event.
  std::function<Message(std::string)> on_input_;
  // Published on Enter only when set.
  std::optional<Message> on_submit_;
  float size_;
  Font font_;
  Padding padding_{5};
  Length width_ = Length::fill();
  LookFn look_;
  std::optional<std::string> icon_;
  Font icon_font_ = ICON_FONT;
};

template <class Message>
TextInput<Message> text_input(std::string placeholder, std::string value) {
  return TextInput<Message>(std::move(placeholder), std::move(value));
}

}  // namespace toolkit
