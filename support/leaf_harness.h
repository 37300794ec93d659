#pragma once
// Drives one widget without a window: the widget, its tree, its laid-out node
// and the cursor, as the toolkit's runtime keeps them. Events go in through
// send(), which tracks the cursor as the runtime does and answers whether the
// widget captured the event and asked for a redraw; everything it published
// collects in `messages`.
//
//   LeafHarness<ParamEdit> h(Segmented(...), {0, 0, 150, 28});
//   h.send(move(60, 14));
//   h.send(press());
//   EXPECT_EQ(tags(h.messages), "BSE");

#include <memory>
#include <utility>
#include <vector>

#include "support/toolkit.h"
#include "toolkit/core/widget.h"
#include "toolkit/render/display_list.h"

namespace tolvanel::test {

using toolkit::testing::move;
using toolkit::testing::press;
using toolkit::testing::release;
using toolkit::testing::wheel;

inline toolkit::Event wheel_pixels(float dy) {
  return toolkit::mouse::Event{toolkit::mouse::WheelScrolled{{toolkit::mouse::ScrollDelta::Unit::Pixels, 0, dy}}};
}
inline toolkit::Event modifiers(bool shift, bool ctrl = false) {
  toolkit::Modifiers m;
  m.shift = shift;
  m.ctrl = ctrl;
  return toolkit::keyboard::Event{toolkit::keyboard::ModifiersChanged{m}};
}
inline toolkit::Event finger_press(float x, float y) {
  return toolkit::touch::Event{toolkit::touch::FingerPressed{0, {x, y}}};
}
inline toolkit::Event finger_lift(float x, float y) {
  return toolkit::touch::Event{toolkit::touch::FingerLifted{0, {x, y}}};
}
inline toolkit::Event cursor_left() { return toolkit::mouse::Event{toolkit::mouse::CursorLeft{}}; }

template <class M>
class LeafHarness {
 public:
  struct Sent {
    bool captured = false;
    bool redraw = false;
  };

  // Lays the widget out within `area` (at most its size) and places it at
  // the area's corner.
  template <class W>
  LeafHarness(W widget, toolkit::Rectangle area) : area_(area) {
    widget_ = std::make_unique<W>(std::move(widget));
    tree = toolkit::make_tree(*widget_);
    relayout();
  }

  // Puts a newly built widget in place of the old one, as a rebuilt view
  // does: the tree keeps its state when the widget's state type matches.
  template <class W>
  void rebuild(W widget) {
    widget_ = std::make_unique<W>(std::move(widget));
    toolkit::diff_tree(tree, *widget_);
    relayout();
  }

  Sent send(const toolkit::Event& event) {
    track_cursor(event);
    toolkit::Shell<M> shell(messages);
    widget_->update(tree, event, node, cursor, shell, viewport());
    return {shell.is_event_captured(), shell.redraw_requested()};
  }

  // `redraws` collects the timed frames the widget asks for while it draws.
  toolkit::render::DisplayList draw(std::vector<toolkit::Instant>* redraws = nullptr) const {
    toolkit::render::DisplayList list;
    toolkit::render::Renderer r(list, &toolkit::testing::fonts(), redraws);
    widget_->draw(tree, r, toolkit::DrawStyle{}, node, cursor, viewport());
    return list;
  }

  toolkit::Interaction interaction() const { return widget_->mouse_interaction(tree, node, cursor, viewport()); }

  // The messages published so far, handed over and cleared.
  std::vector<M> take() { return std::exchange(messages, {}); }

  template <class S>
  S& state() {
    return tree.state_as<S>();
  }
  const toolkit::Rectangle& bounds() const { return node.bounds(); }
  toolkit::Widget<M>& widget() { return *widget_; }

  std::vector<M> messages;
  toolkit::Tree tree;
  toolkit::Node node;
  toolkit::Cursor cursor;

 private:
  void relayout() {
    toolkit::Limits limits{{0, 0}, area_.size()};
    node = widget_->layout(tree, toolkit::testing::fonts(), limits);
    node.move_to(area_.position());
    node.finalize();
  }
  // A viewport far larger than any widget under test.
  toolkit::Rectangle viewport() const { return {-10000, -10000, 20000, 20000}; }
  void track_cursor(const toolkit::Event& e) {
    using namespace toolkit;
    if (auto* m = event_as<mouse::CursorMoved>(e)) cursor = Cursor::at(m->position);
    else if (event_as<mouse::CursorLeft>(e)) cursor = Cursor::unavailable();
    else if (auto* f = event_as<touch::FingerPressed>(e)) cursor = Cursor::at(f->position);
    else if (auto* f = event_as<touch::FingerMoved>(e)) cursor = Cursor::at(f->position);
  }

  toolkit::Rectangle area_;
  std::unique_ptr<toolkit::Widget<M>> widget_;
};

}  // namespace tolvanel::test
