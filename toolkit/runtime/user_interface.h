#pragma once
// One built view: the root element, its persistent tree and its layout.
// It broadcasts events to every widget (overlays first), draws the frame and
// answers the cursor kind. It is rebuilt after every message; the tree is
// handed from one build to the next.
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/widget.h"

namespace toolkit {

template <class Message>
class UserInterface {
 public:
  UserInterface(Element<Message> root, Size window, Tree tree, TextMeasure& text)
      : root_(std::move(root)), window_(window), tree_(std::move(tree)), text_(text) {
    diff_tree(tree_, root_.widget());
    relayout();
  }

  struct UpdateResult {
    Status status = Status::Ignored;
    bool redraw = false;
    std::vector<Instant> redraw_at;
  };

  // Hands one event to the overlays and then to every widget.
  UpdateResult update(const Event& event, Cursor cursor, std::vector<Message>& out) {
    Shell<Message> shell(out);
    Cursor base_cursor = cursor;
    if (auto overlay = root_->overlay(tree_, layout_, {})) {
      Node ol = overlay->layout(text_, window_);
      if (cursor.available() && overlay->is_over(ol, *cursor.position())) base_cursor = Cursor::unavailable();
      overlay->update(event, ol, cursor, shell);
    }
    root_->update(tree_, event, layout_, base_cursor, shell, viewport());
    if (shell.layout_invalidated()) relayout();
    return {shell.is_event_captured() ? Status::Captured : Status::Ignored, shell.redraw_requested(),
            shell.redraws_at()};
  }

  void draw(render::Renderer& r, const DrawStyle& style, Cursor cursor) {
    auto overlay = root_->overlay(tree_, layout_, {});
    std::optional<Node> ol;
    Cursor base_cursor = cursor;
    if (overlay) {
      ol = overlay->layout(text_, window_);
      if (cursor.available() && overlay->is_over(*ol, *cursor.position())) base_cursor = Cursor::unavailable();
    }
    root_->draw(tree_, r, style, layout_, base_cursor, viewport());
    if (overlay) overlay->draw(r, style, *ol, cursor);
  }

  // The overlays' cursor first, then the widgets'; a widget that drags wins over both.
  Interaction mouse_interaction(Cursor cursor) {
    Cursor base_cursor = cursor;
    Interaction over = Interaction::None;
    if (auto overlay = root_->overlay(tree_, layout_, {})) {
      Node ol = overlay->layout(text_, window_);
      over = overlay->mouse_interaction(ol, cursor);
      if (cursor.available() && overlay->is_over(ol, *cursor.position())) base_cursor = Cursor::unavailable();
    }
    if (over == Interaction::None || root_->is_dragging(tree_))
      if (auto in = root_->mouse_interaction(tree_, layout_, base_cursor, viewport()); in != Interaction::None) return in;
    return over;
  }

  void operate(Operation& op) { root_->operate(tree_, layout_, op); }

  const Node& layout() const { return layout_; }
  Tree into_tree() && { return std::move(tree_); }
  Tree& tree() { return tree_; }

 private:
  Rectangle viewport() const { return {0, 0, window_.width, window_.height}; }
  void relayout() {
    layout_ = root_->layout(tree_, text_, Limits{{0, 0}, window_});
    layout_.finalize();
  }

  Element<Message> root_;
  Size window_;
  Tree tree_;
  TextMeasure& text_;
  Node layout_;
};

}  // namespace toolkit
