#pragma once
// The layout tree: one node per widget with its bounds in window coordinates
// (relative to the parent until moved into place) and its children.
#include <vector>

#include "toolkit/core/geometry.h"
#include "toolkit/core/length.h"
#include "toolkit/core/recycler.h"

namespace toolkit {

class Node;
// A node's children, in recycled memory: the layout is made anew at every rebuild.
using NodeList = std::vector<Node, Recycled<Node>>;

class Node {
 public:
  Node() = default;
  explicit Node(Size size) : bounds_{0, 0, size.width, size.height} {}
  Node(Size size, NodeList children) : bounds_{0, 0, size.width, size.height}, children_(std::move(children)) {}

  const Rectangle& bounds() const { return bounds_; }
  Size size() const { return bounds_.size(); }
  const NodeList& children() const { return children_; }
  NodeList& children() { return children_; }

  // Moves this node (and, since children are stored relative to it until the
  // tree is finished, everything under it) to a position.
  Node& move_to(Point p) {
    bounds_.x = p.x;
    bounds_.y = p.y;
    return *this;
  }
  Node& translate(Vector v) {
    bounds_.x += v.x;
    bounds_.y += v.y;
    return *this;
  }
  // Places the node inside a space of the given size by alignment.
  Node& align(Alignment ax, Alignment ay, Size space) {
    auto off = [](Alignment a, float room) {
      return a == Alignment::Center ? room / 2 : a == Alignment::End ? room : 0.0f;
    };
    bounds_.x += off(ax, space.width - bounds_.width);
    bounds_.y += off(ay, space.height - bounds_.height);
    return *this;
  }

  // Turns parent-relative positions into absolute ones, once, at the root.
  void finalize(Vector origin = {}) {
    bounds_.x += origin.x;
    bounds_.y += origin.y;
    for (auto& c : children_) c.finalize({bounds_.x, bounds_.y});
  }

 private:
  Rectangle bounds_;
  NodeList children_;
};

// Leaf layouts, the three ways a widget without children answers its limits.
namespace leaf {

// Exactly this size, whatever the limits say.
inline Node fixed(Size size) { return Node(size); }
// The standard resolution of the lengths against the limits, from an intrinsic size.
inline Node resolved(const Limits& limits, Sizing sizing, Size intrinsic) {
  return Node(limits.resolve(sizing.width, sizing.height, intrinsic));
}
// The same with no intrinsic size: a filling length takes what the parent
// grants, a fixed one is clamped into the limits, a shrinking one is nothing.
inline Node atomic(const Limits& limits, Sizing sizing) { return resolved(limits, sizing, {0, 0}); }

}  // namespace leaf

}  // namespace toolkit
