/*
 * Keeps the scroll offset, the scroller grab and the bar hover in the tree state, so they outlive
 * rebuilds of the widget. Layout lays the content out and clamps the offset to what the new
 * content height allows. Draw, update, mouse_interaction and overlay all shift the cursor,
 * viewport and positions by that offset to reach content coordinates. The bar is never stored:
 * scrollbar() rebuilds its rail and scroller from the layout and the offset on each call. Update
 * hands each event to the content first, then acts on the wheel and the bar.
 */
#pragma once
// A vertical scroll area. The content is laid out with unlimited height,
// drawn clipped to the area and moved by the offset kept in the tree state.
// The scroll bar floats over the right edge of the content.
#include <algorithm>
#include <functional>

#include "toolkit/core/widget.h"
#include "toolkit/widgets/look.h"
#include "toolkit/widgets/single.h"

namespace toolkit {

template <class Message>
class Scrollable : public SingleChild<Message> {
 public:
  using LookFn = std::function<ScrollbarLook(bool hovered, bool dragged)>;
  // Wheel deltas given in lines are multiplied by this; deltas given in pixels are used as they
  // are.
  static constexpr float LINE_PIXELS = 60;  // one wheel line

  explicit Scrollable(Element<Message> content) : SingleChild<Message>(std::move(content)) {
    // The width starts from the content's own width hint, through enclose, until width() replaces
    // it.
    width_ = Length::shrink().enclose(this->content_->size_hint().width);
  }
  Scrollable& width(Length w) { width_ = w; return *this; }
  Scrollable& height(Length h) { height_ = h; return *this; }
  Scrollable& scrollbar_width(float w) { bar_width_ = w; return *this; }
  Scrollable& scroller_width(float w) { scroller_width_ = w; return *this; }
  Scrollable& scrollbar_margin(float m) { margin_ = m; return *this; }
  Scrollable& look(LookFn f) { look_ = std::move(f); return *this; }

  // Lives in the tree; an engaged grab marks a scroller drag and also makes is_dragging true.
  struct State {
    float offset = 0;                    // pixels scrolled from the top
    std::optional<float> grab;           // cursor y minus scroller top while the scroller is dragged
    bool bar_hovered = false;
  };

  Sizing size() const override { return {width_, height_}; }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }

  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    Limits l = limits.with_width(width_).with_height(height_);
    // Width is bounded by the area but height is unbounded, so the content reports its full
    // height, from which the scroll range and the bar are derived.
    Limits inner{{0, 0}, {l.max_size.width, std::numeric_limits<float>::infinity()}};
    Node child = this->content_->layout(tree.children[0], m, inner);
    Size size = l.resolve(width_, height_, child.size());
    auto& st = tree.state_as<State>();
    // Clamping here keeps the offset valid when the content shrinks or the area grows: content 800
    // tall in a 200 area allows 0..600, and if the content drops to 150 the range becomes 0..0 and
    // the offset resets to 0.
    st.offset = std::clamp(st.offset, 0.0f, std::max(child.size().height - size.height, 0.0f));
    return Node(size, {std::move(child)});
  }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    const auto& st = tree.state_as<State>();
    const Rectangle& b = layout.bounds();
    Rectangle visible = b.intersection(viewport);
    Vector shift{0, -st.offset};
    // The content is drawn moved up by the offset, so the cursor moves down by the same amount to
    // land in content coordinates; outside the area the content sees no cursor.
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    r.with_layer(visible, [&] {
      r.with_translation(shift, [&] {
        // The viewport is shifted the same way, so the content receives the visible part in its
        // own coordinates.
        this->content_->draw(tree.children[0], r, style, layout.children()[0], inner, visible.translated({0, st.offset}));
      });
    });
    // Drawn after the content layer so it sits on top; there is no bar when the content fits.
    if (auto bar = scrollbar(layout, st)) {
      // Without a look function the default ScrollbarLook is used; a monostate rail background
      // means no rail is filled.
      ScrollbarLook lk = look_ ? look_(st.bar_hovered, st.grab.has_value()) : ScrollbarLook{};
      if (!std::holds_alternative<std::monostate>(lk.rail))
        r.fill_quad(render::Quad{bar->rail, {}, {}}, lk.rail);
      r.fill_quad(render::Quad{bar->scroller, {Color::TRANSPARENT, 0, lk.scroller_radius}, {}},
                  (st.bar_hovered || st.grab) ? lk.scroller_hovered : lk.scroller);
    }
  }

  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    auto& st = tree.state_as<State>();
    const Rectangle& b = layout.bounds();
    auto bar = scrollbar(layout, st);
    const float content_h = layout.children()[0].size().height;
    const float max_offset = std::max(content_h - b.height, 0.0f);

    // Presses and the wheel reach the content only inside the area; moves and
    // releases always do, so drags that started inside carry on outside.
    bool pointer_bound = is_left_press(e) || event_as<mouse::WheelScrolled>(e);
    Cursor inner = (!pointer_bound || cursor.is_over(b)) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    // A press or wheel over the rail belongs to the bar and does not reach the content.
    if (bar && cursor.is_over(bar->rail) && pointer_bound) inner = Cursor::unavailable();
    // Cursor moves and touch points are shifted into content coordinates; other events pass
    // unchanged.
    Event translated = translate_event(e, {0, st.offset});
    this->content_->update(tree.children[0], translated, layout.children()[0], inner, shell,
                     b.intersection(viewport).translated({0, st.offset}));

    if (auto* w = event_as<mouse::WheelScrolled>(e)) {
      // The area scrolls only when the content did not capture the wheel, the cursor is inside and
      // there is something to scroll; capturing it then keeps outer scroll areas still.
      if (!shell.is_event_captured() && cursor.is_over(b) && max_offset > 0) {
        // Example: -3 lines gives dy = -180, so the offset grows by 180 pixels, capped at
        // max_offset.
        float dy = w->delta.unit == mouse::ScrollDelta::Unit::Lines ? w->delta.y * LINE_PIXELS : w->delta.y;
        float before = st.offset;
        st.offset = std::clamp(st.offset - dy, 0.0f, max_offset);
        // At either end the clamp leaves the offset unchanged, so no redraw is requested.
        if (st.offset != before) shell.request_redraw();
        shell.capture_event();
      }
      return;
    }
    // Without a bar the content fits, so no press, drag or hover handling applies.
    if (!bar) return;
    if (is_left_press(e) && cursor.is_over(bar->rail)) {
      float y = cursor.position()->y;
      if (!bar->scroller.contains(*cursor.position())) {
        // A press on the rail jumps the scroller's middle there.
        set_from_scroller_top(st, y - bar->scroller.height / 2, *bar, max_offset);
        // The bar is rebuilt after the jump so the grab below is measured from the scroller's new
        // top.
        bar = scrollbar(layout, st);
      }
      // Keeping the cursor's distance from the scroller top lets a drag move the scroller without
      // it snapping its top to the cursor.
      st.grab = y - bar->scroller.y;
      shell.request_redraw();
      shell.capture_event();
    } else if (is_left_release(e) && st.grab) {
      st.grab.reset();
      shell.request_redraw();
      shell.capture_event();
    } else if (auto* m = event_as<mouse::CursorMoved>(e)) {
      if (st.grab) {
        set_from_scroller_top(st, m->position.y - *st.grab, *bar, max_offset);
        shell.request_redraw();
        shell.capture_event();
      }
      // Hover follows every cursor move, even during a drag, and a redraw is requested only when
      // it changes.
      bool h = bar->rail.contains(m->position);
      if (h != st.bar_hovered) {
        st.bar_hovered = h;
        shell.request_redraw();
      }
    }
  }

  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    const auto& st = tree.state_as<State>();
    const Rectangle& b = layout.bounds();
    Cursor inner = cursor.is_over(b) ? cursor.translated({0, st.offset}) : Cursor::unavailable();
    Interaction content = this->content_->mouse_interaction(tree.children[0], layout.children()[0], inner,
                                                            b.intersection(viewport).translated({0, st.offset}));
    // A drag inside the content keeps its cursor over the scroll bar too.
    if (content != Interaction::None && this->content_->is_dragging(tree.children[0])) return content;
    // Over the rail, or while the scroller is held, Idle replaces the content's interaction so the
    // content's cursor shape does not show over the bar.
    if (auto bar = scrollbar(layout, st); bar && (st.grab || cursor.is_over(bar->rail))) return Interaction::Idle;
    return content;
  }
  bool is_dragging(const Tree& tree) const override {
    return tree.state_as<State>().grab.has_value() || this->content_->is_dragging(tree.children[0]);
  }

  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    const auto& st = tree.state_as<State>();
    // Overlays get the same upward shift as the drawn content so they line up with it.
    return this->content_->overlay(tree.children[0], layout.children()[0], translation + Vector{0, -st.offset});
  }

 private:
  struct Bar {
    Rectangle rail, scroller;
  };

  std::optional<Bar> scrollbar(const Node& layout, const State& st) const {
    const Rectangle& b = layout.bounds();
    float content_h = layout.children()[0].size().height;
    // No bar when the content fits or the area has no height; past this point content_h and
    // max_offset are both positive.
    if (content_h <= b.height || b.height <= 0) return std::nullopt;
    Rectangle rail{b.right() - bar_width_ - margin_, b.y, bar_width_, b.height};
    // The scroller's share of the rail equals the visible share of the content, with a 10 pixel
    // minimum: a 200 area over 800 of content gives 50 and leaves 150 of travel, and offset 300 of
    // 600 puts its top 75 below the rail top.
    float h = std::max(b.height * b.height / content_h, 10.0f);
    float travel = b.height - h;
    float max_offset = content_h - b.height;
    float top = b.y + (max_offset > 0 ? st.offset / max_offset * travel : 0);
    // Centres the scroller in the rail: a rail 10 wide with a scroller 6 wide puts it 2 in.
    float sx = rail.x + (bar_width_ - scroller_width_) / 2;
    return Bar{rail, {sx, top, scroller_width_, h}};
  }
  // Inverse of the placement in scrollbar(): the top's position along the travel, clamped to 0..1,
  // scales max_offset, so a top 75 into 150 of travel with max_offset 600 gives 300.
  void set_from_scroller_top(State& st, float top, const Bar& bar, float max_offset) const {
    float travel = bar.rail.height - bar.scroller.height;
    float t = travel > 0 ? (top - bar.rail.y) / travel : 0;
    st.offset = std::clamp(t, 0.0f, 1.0f) * max_offset;
  }
  static Event translate_event(const Event& e, Vector v) {
    if (auto* m = event_as<mouse::CursorMoved>(e)) return mouse::Event{mouse::CursorMoved{m->position + v}};
    if (auto* t = std::get_if<touch::Event>(&e)) {
      return std::visit([&](auto f) -> Event { f.position = f.position + v; return touch::Event{f}; }, *t);
    }
    return e;
  }

  Length width_ = Length::shrink(), height_ = Length::fill();
  float bar_width_ = 10, scroller_width_ = 10, margin_ = 0;
  LookFn look_;
};

// Lets Message be deduced from the element.
template <class Message>
Scrollable<Message> scrollable(Element<Message> e) {
  return Scrollable<Message>(std::move(e));
}

}  // namespace toolkit
