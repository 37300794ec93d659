#pragma once
// Shared plumbing of widgets that wrap one child: its tree, the diff, and
// the forwarding of operations, events, cursor and overlays to it.
#include <memory>
#include <vector>

#include "toolkit/core/widget.h"

namespace toolkit {

template <class Message>
class SingleChild : public Widget<Message> {
 public:
  explicit SingleChild(Element<Message> content) : content_(std::move(content)) {}

  std::vector<Tree> children() const override {
    std::vector<Tree> v;
    v.push_back(make_tree(content_.widget()));
    return v;
  }
  void diff(Tree& tree) const override {
    if (tree.children.size() != 1) tree.children = children();
    else diff_tree(tree.children[0], content_.widget());
  }
  void operate(Tree& tree, const Node& layout, Operation& op) override {
    content_->operate(tree.children[0], layout.children()[0], op);
  }
  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    content_->update(tree.children[0], e, layout.children()[0], cursor, shell, viewport);
  }
  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    return content_->mouse_interaction(tree.children[0], layout.children()[0], cursor, viewport);
  }
  bool is_dragging(const Tree& tree) const override { return content_->is_dragging(tree.children[0]); }
  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    return content_->overlay(tree.children[0], layout.children()[0], translation);
  }

 protected:
  void draw_content(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
                    const Rectangle& viewport) const {
    content_->draw(tree.children[0], r, style, layout.children()[0], cursor, viewport);
  }
  // Draws the child inside a clip layer over `bounds` (within the viewport).
  void draw_content_clipped(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout,
                            Cursor cursor, const Rectangle& bounds, const Rectangle& viewport) const {
    Rectangle clip = bounds.intersection(viewport);
    r.with_layer(clip, [&] { draw_content(tree, r, style, layout, cursor, clip); });
  }
  // Lays the child out inside `limits` less `padding`, placed at the padding's
  // corner and aligned in the room left; returns the node of the given size.
  Node place_content(Tree& tree, TextMeasure& m, const Limits& limits, Length width, Length height,
                     const Padding& padding, Alignment ax, Alignment ay) {
    Limits inner = limits.shrink({padding.horizontal(), padding.vertical()}).loose();
    Node child = content_->layout(tree.children[0], m, inner);
    Size size = limits.resolve(width, height, child.size().expand(padding.horizontal(), padding.vertical()));
    Size room{std::max(size.width - padding.horizontal(), 0.0f), std::max(size.height - padding.vertical(), 0.0f)};
    child.move_to({padding.left, padding.top});
    child.align(ax, ay, room);
    return Node(size, {std::move(child)});
  }

  Element<Message> content_;
};

// The layout of a wrapper exactly as large as its child.
template <class Message>
Node wrap_layout(Element<Message>& content, Tree& tree, TextMeasure& m, const Limits& l) {
  Node child = content->layout(tree.children[0], m, l);
  Size s = child.size();
  return Node(s, {std::move(child)});
}

}  // namespace toolkit
