/*
 * Mouse reports for a single child, with the hover flag kept in the widget's tree state. Each
 * event goes to the content first, and only then does the area look at it. A cursor or finger move
 * flips the flag and publishes enter or exit on each change, and it publishes a move while inside.
 * Left presses, left releases and right presses are published only when no one captured the event
 * and the cursor is over the bounds, and the area then captures the event itself. The mouse
 * interaction falls back to the area's own only where the content answers none.
 */
#pragma once
// Reports presses, releases, entering and leaving over its content, and
// shows its own cursor where the content asks for none. Presses and releases
// that the content (or a widget before it) captured belong to that widget's
// gesture and are not reported: a knob's drag inside a draggable row never
// also starts the row's drag.
#include <functional>
#include <optional>

#include "toolkit/core/widget.h"
#include "toolkit/widgets/single.h"

namespace toolkit {

template <class Message>
class MouseArea : public SingleChild<Message> {
 public:
  using AtFn = std::function<Message(Point)>;
  explicit MouseArea(Element<Message> content) : SingleChild<Message>(std::move(content)) {}

  MouseArea& on_press(Message m) { on_press_ = std::move(m); return *this; }
  MouseArea& on_release(Message m) { on_release_ = std::move(m); return *this; }
  MouseArea& on_right_press(Message m) { on_right_press_ = std::move(m); return *this; }
  // The fixed message is wrapped in a function that ignores the point, so both setters feed the
  // same `on_enter_`.
  MouseArea& on_enter(Message m) { on_enter_ = [m](Point) { return m; }; return *this; }
  MouseArea& on_exit(Message m) { on_exit_ = [m](Point) { return m; }; return *this; }
  MouseArea& on_enter_at(AtFn f) { on_enter_ = std::move(f); return *this; }
  MouseArea& on_exit_at(AtFn f) { on_exit_ = std::move(f); return *this; }
  MouseArea& on_move(AtFn f) { on_move_ = std::move(f); return *this; }
  MouseArea& interaction(Interaction i) { interaction_ = i; return *this; }

  struct State {
    // The only record of whether the last seen position was inside: enter and exit fire on its
    // changes, not on every move inside.
    bool hovered = false;
  };

  Sizing size() const override { return this->content_->size(); }
  Sizing size_hint() const override { return this->content_->size_hint(); }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }
  Node layout(Tree& tree, TextMeasure& m, const Limits& l) override { return wrap_layout(this->content_, tree, m, l); }
  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    this->draw_content(tree, r, style, layout, cursor, viewport);
  }

  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    // The content handles the event first, so a press it captures shows up as captured below and
    // is not reported again.
    SingleChild<Message>::update(tree, e, layout, cursor, shell, viewport);
    auto& st = tree.state_as<State>();
    const Rectangle& b = layout.bounds();

    std::optional<Point> moved;
    if (auto* m = event_as<mouse::CursorMoved>(e)) moved = m->position;
    // A finger move counts as a cursor move for hovering.
    if (auto* f = event_as<touch::FingerMoved>(e)) moved = f->position;
    if (moved) {
      // Tested against the event's own position: a move from (10,10) to (-1,10) over bounds at the
      // origin sets `now` false and publishes the exit with (-1,10).
      bool now = b.contains(*moved);
      if (now != st.hovered) {
        st.hovered = now;
        if (now && on_enter_) shell.publish(on_enter_(*moved));
        if (!now && on_exit_) shell.publish(on_exit_(*moved));
      }
      // Published on every move inside, after the enter that the same move may have published.
      if (now && on_move_) shell.publish(on_move_(*moved));
      return;
    }
    if (event_as<mouse::CursorLeft>(e)) {
      if (st.hovered) {
        st.hovered = false;
        // After the cursor left, its position may be unknown, so the exit point falls back to the
        // origin.
        if (on_exit_) shell.publish(on_exit_(cursor.position().value_or(Point{})));
      }
      return;
    }
    if (is_left_press(e)) {
      // A press the content or an earlier widget captured belongs to that widget's gesture.
      if (shell.is_event_captured()) return;
      Cursor c = cursor;
      // A touch press carries its own position; the cursor may still be where it was last seen.
      if (auto* f = event_as<touch::FingerPressed>(e)) c = Cursor::at(f->position);
      if (on_press_ && c.is_over(b)) {
        shell.publish(*on_press_);
        // Capturing keeps widgets after this one from also starting a gesture on the same press.
        shell.capture_event();
      }
      return;
    }
    if (is_left_release(e)) {
      // A release is reported wherever the press happened, so long as it lands over the area and
      // was not captured.
      if (on_release_ && !shell.is_event_captured() && cursor.is_over(b)) {
        shell.publish(*on_release_);
        shell.capture_event();
      }
      return;
    }
    // Right presses come only from the mouse; there is no touch equivalent.
    if (auto* p = event_as<mouse::ButtonPressed>(e); p && p->button == mouse::Button::Right) {
      if (on_right_press_ && !shell.is_event_captured() && cursor.is_over(b)) {
        shell.publish(*on_right_press_);
        shell.capture_event();
      }
    }
  }

  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    auto in = SingleChild<Message>::mouse_interaction(tree, layout, cursor, viewport);
    // The content's own cursor wins, such as a text caret inside a clickable row.
    if (in != Interaction::None) return in;
    if (interaction_ != Interaction::None && cursor.is_over(layout.bounds())) return interaction_;
    return Interaction::None;
  }

 private:
  std::optional<Message> on_press_, on_release_, on_right_press_;
  AtFn on_enter_, on_exit_, on_move_;
  Interaction interaction_ = Interaction::None;
};

template <class Message>
MouseArea<Message> mouse_area(Element<Message> e) {
  return MouseArea<Message>(std::move(e));
}

}  // namespace toolkit
