/*
 * Overlays of several children are joined into one, and the shared list plumbing for widgets with
 * many children is provided. `MultiChild` keeps `items_`, `tree.children` and `layout.children()`
 * parallel by index: child i is always handled with tree i and node i. `OverlayGroup` lays each
 * collected overlay out against the window size under one window-sized node, then routes drawing,
 * events and hit tests to part i with that node's child i. A subclass must therefore lay out
 * exactly one child node per item, in the same order.
 */
#pragma once
// Shared plumbing of widgets with a list of children: tree, diff, and the
// broadcast of events, operations and overlays to every child.
#include <memory>
#include <vector>

#include "toolkit/core/widget.h"

namespace toolkit {

template <class Message>
class OverlayGroup : public Overlay<Message> {
 public:
  void add(std::unique_ptr<Overlay<Message>> o) {
    // Null overlays are dropped, so an index of `parts_` matches only its own layout child, not
    // the index of the child that made it.
    if (o) parts_.push_back(std::move(o));
  }
  bool empty() const { return parts_.empty(); }
  // With no overlays the result is null; with one it is returned bare, with no group around it;
  // with more, the group is moved to the heap and left empty.
  std::unique_ptr<Overlay<Message>> finish() {
    if (parts_.empty()) return nullptr;
    if (parts_.size() == 1) return std::move(parts_[0]);
    return std::make_unique<OverlayGroup>(std::move(*this));
  }

  Node layout(TextMeasure& t, Size w) override {
    NodeList nodes;
    for (auto& p : parts_) nodes.push_back(p->layout(t, w));
    // The node has the window's size and one child per part in order, which is what `draw`,
    // `update` and `is_over` index by.
    return Node(w, std::move(nodes));
  }
  void draw(render::Renderer& r, const DrawStyle& s, const Node& l, Cursor c) override {
    for (size_t i = 0; i < parts_.size(); ++i) parts_[i]->draw(r, s, l.children()[i], c);
  }
  void update(const Event& e, const Node& l, Cursor c, Shell<Message>& shell) override {
    // Every part sees every event in order, and each one checks capture for itself.
    for (size_t i = 0; i < parts_.size(); ++i) parts_[i]->update(e, l.children()[i], c, shell);
  }
  Interaction mouse_interaction(const Node& l, Cursor c) const override {
    // Walked from last to first, so a later part (drawn on top) decides the cursor where parts
    // overlap.
    for (size_t i = parts_.size(); i-- > 0;) {
      auto in = parts_[i]->mouse_interaction(l.children()[i], c);
      if (in != Interaction::None) return in;
    }
    return Interaction::None;
  }
  bool is_over(const Node& l, Point p) const override {
    for (size_t i = 0; i < parts_.size(); ++i)
      if (parts_[i]->is_over(l.children()[i], p)) return true;
    return false;
  }

 private:
  std::vector<std::unique_ptr<Overlay<Message>>> parts_;
};

template <class Message>
class MultiChild : public Widget<Message> {
 public:
  // One fresh tree per item, in item order, matching what `diff` and the loops below index by.
  std::vector<Tree> children() const override {
    std::vector<Tree> v;
    v.reserve(items_.size());
    for (auto& e : items_) v.push_back(make_tree(e.widget()));
    return v;
  }
  void diff(Tree& tree) const override { diff_children(tree, items_); }
  void operate(Tree& tree, const Node& layout, Operation& op) override {
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->operate(tree.children[i], layout.children()[i], op);
  }
  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    for (size_t i = 0; i < items_.size(); ++i)
      items_[i]->update(tree.children[i], e, layout.children()[i], cursor, shell, viewport);
  }
  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    return choose_interaction(
        items_.size(),
        [&](size_t i) { return items_[i]->mouse_interaction(tree.children[i], layout.children()[i], cursor, viewport); },
        [&](size_t i) { return items_[i]->is_dragging(tree.children[i]); });
  }
  bool is_dragging(const Tree& tree) const override {
    // True when any child is dragging.
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i]->is_dragging(tree.children[i])) return true;
    return false;
  }
  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    // Each child's overlay is asked with its own node and the same translation; null answers fall
    // out in `add`.
    OverlayGroup<Message> group;
    for (size_t i = 0; i < items_.size(); ++i)
      group.add(items_[i]->overlay(tree.children[i], layout.children()[i], translation));
    return group.finish();
  }

 protected:
  void draw_children(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
                     const Rectangle& viewport) const {
    for (size_t i = 0; i < items_.size(); ++i) {
      // No culling by bounds: a widget may draw outside its own rectangle.
      items_[i]->draw(tree.children[i], r, style, layout.children()[i], cursor, viewport);
    }
  }
  // Item i must match tree child i and layout child i; every loop above indexes all three by the
  // same i.
  ElementList<Message> items_;
};

}  // namespace toolkit
