/*
 * Button wraps one child and turns a left press and release, by mouse or finger, into publishing
 * its message. Its per-instance State lives in the widget tree: update() sets pressed on a press
 * over the bounds that nothing earlier captured, and clears it on the next release, publishing
 * only when that release is also over the bounds. status() derives Disabled, Pressed, Hovered or
 * Active from the message, that flag and the cursor, and draw() asks the look function with it.
 * hovered_last serves only to redraw when the pointer crosses the edge.
 */
#pragma once
// A pressable container. It publishes its message when a left press that
// started on it is released on it; without a message it is disabled. A press
// that its content (or a widget before it) captured is not for the button:
// a knob inside it drags without pressing it.
#include <functional>
#include <optional>

#include "toolkit/core/widget.h"
#include "toolkit/widgets/look.h"
#include "toolkit/widgets/single.h"

namespace toolkit {

template <class Message>
class Button : public SingleChild<Message> {
 public:
  using LookFn = std::function<ButtonLook(ButtonStatus)>;

  // Like a container, the button shrinks to its content unless the content's size hint asks for
  // more.
  explicit Button(Element<Message> content) : SingleChild<Message>(std::move(content)) {
    Sizing hint = this->content_->size_hint();
    width_ = Length::shrink().enclose(hint.width);
    height_ = Length::shrink().enclose(hint.height);
  }

  Button& on_press(Message m) { on_press_ = std::move(m); return *this; }
  Button& on_press_maybe(std::optional<Message> m) { on_press_ = std::move(m); return *this; }
  Button& width(Length w) { width_ = w; return *this; }
  Button& height(Length h) { height_ = h; return *this; }
  Button& padding(Padding p) { padding_ = p; return *this; }
  Button& look(LookFn f) { look_ = std::move(f); return *this; }
  Button& clip(bool c = true) { clip_ = c; return *this; }

  struct State {
    bool pressed = false;
    bool hovered_last = false;
  };

  Sizing size() const override { return {width_, height_}; }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }

  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    Limits l = limits.with_width(width_).with_height(height_);
    return this->place_content(tree, m, l, width_, height_, padding_, Alignment::Start, Alignment::Start);
  }

  ButtonStatus status(const Tree& tree, const Node& layout, Cursor cursor) const {
    if (!on_press_) return ButtonStatus::Disabled;
    // Disabled outranks pressed, and pressed outranks hovered, so the pressed look stays while the
    // pointer is dragged off.
    if (tree.state_as<State>().pressed) return ButtonStatus::Pressed;
    if (cursor.is_over(layout.bounds())) return ButtonStatus::Hovered;
    return ButtonStatus::Active;
  }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    ButtonLook lk;
    // Without a look function the default look is used, keeping the inherited text colour.
    if (look_) lk = look_(status(tree, layout, cursor));
    else lk.text_color = style.text_color;
    const Rectangle& b = layout.bounds();
    draw_look(r, b, lk.background, lk.border, lk.shadow);
    DrawStyle inner{lk.text_color};
    if (clip_) this->draw_content_clipped(tree, r, inner, layout, cursor, b, viewport);
    else this->draw_content(tree, r, inner, layout, cursor, viewport);
  }

  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    // The content sees the event first, so a press it captures returns before the button's own
    // check.
    SingleChild<Message>::update(tree, e, layout, cursor, shell, viewport);
    if (!on_press_) return;
    auto& st = tree.state_as<State>();
    if (is_left_press(e)) {
      if (shell.is_event_captured()) return;
      Cursor c = cursor;
      // A finger press is tested at the finger's position rather than the cursor's.
      if (auto* f = event_as<touch::FingerPressed>(e)) c = Cursor::at(f->position);
      if (c.is_over(layout.bounds())) {
        st.pressed = true;
        shell.request_redraw();
        // Capturing keeps widgets after the button from taking the same press.
        shell.capture_event();
      }
    } else if (is_left_release(e)) {
      // Only the button that took the press acts on the release; pressed clears wherever the
      // release lands.
      if (st.pressed) {
        st.pressed = false;
        Cursor c = cursor;
        if (auto* f = event_as<touch::FingerLifted>(e)) c = Cursor::at(f->position);
        // A lost finger never publishes, since an unavailable cursor is over nothing.
        if (event_as<touch::FingerLost>(e)) c = Cursor::unavailable();
        if (c.is_over(layout.bounds())) shell.publish(*on_press_);
        shell.request_redraw();
        shell.capture_event();
      }
    } else if (auto* m = event_as<mouse::CursorMoved>(e)) {
      // Redraw when the hover state flips, so hovered looks follow the pointer.
      bool now = layout.bounds().contains(m->position);
      // The status itself is taken from the cursor in draw; this flag only decides when to redraw.
      if (now != st.hovered_last) {
        st.hovered_last = now;
        shell.request_redraw();
      }
    }
  }

  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    auto in = SingleChild<Message>::mouse_interaction(tree, layout, cursor, viewport);
    if (in != Interaction::None) return in;
    // The pointer shape is shown only when enabled and the content asks for no interaction of its
    // own.
    if (on_press_ && cursor.is_over(layout.bounds())) return Interaction::Pointer;
    return Interaction::None;
  }

 private:
  std::optional<Message> on_press_;
  Length width_, height_;
  Padding padding_{5, 10};
  LookFn look_;
  bool clip_ = false;
};

template <class Message>
Button<Message> button(Element<Message> e) {
  return Button<Message>(std::move(e));
}

}  // namespace toolkit
