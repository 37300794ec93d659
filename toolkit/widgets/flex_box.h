/*
 * FlexBox lays children along one axis, horizontal for Row and vertical for Column. Each pushed
 * child widens the box's own lengths through its size hint unless a length was set, and layout
 * hands the options and the children's sizes and layouts to flex::resolve, which places them.
 */
#pragma once
// Row and Column: children side by side or one above the other.
#include "toolkit/core/flex.h"
#include "toolkit/widgets/multi.h"

namespace toolkit {

template <class Message, flex::Axis AXIS>
class FlexBox : public MultiChild<Message> {
 public:
  FlexBox() = default;
  explicit FlexBox(std::vector<Element<Message>> items) {
    for (auto& e : items) push(std::move(e));
  }

  // A child that fills makes the box fill too, unless its length was set.
  FlexBox& push(Element<Message> e) {
    // A null element is skipped and adds no child.
    if (!e) return *this;
    Sizing hint = e->size_hint();
    // Setting a length later replaces whatever the children enclosed, and setting it first stops
    // them from changing it.
    if (!width_set_) width_ = width_.enclose(hint.width);
    if (!height_set_) height_ = height_.enclose(hint.height);
    this->items_.push_back(std::move(e));
    return *this;
  }
  template <class W>
  FlexBox& add(W&& w) {
    return push(Element<Message>(std::forward<W>(w)));
  }
  FlexBox& spacing(float s) { spacing_ = s; return *this; }
  FlexBox& padding(Padding p) { padding_ = p; return *this; }
  FlexBox& width(Length w) { width_ = w; width_set_ = true; return *this; }
  FlexBox& height(Length h) { height_ = h; height_set_ = true; return *this; }
  FlexBox& align_items(Alignment a) { align_ = a; return *this; }
  size_t count() const { return this->items_.size(); }

  Sizing size() const override { return {width_, height_}; }

  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    flex::Options o{AXIS, width_, height_, padding_, spacing_, align_};
    // Child i is laid out with tree.children[i], so the tree's children must follow items_ in
    // order.
    return flex::resolve(
        o, limits, this->items_.size(), [&](size_t i) { return this->items_[i]->size(); },
        [&](size_t i, const Limits& l) { return this->items_[i]->layout(tree.children[i], m, l); });
  }
  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    this->draw_children(tree, r, style, layout, cursor, viewport);
  }

 private:
  float spacing_ = 0;
  Padding padding_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
  bool width_set_ = false, height_set_ = false;
  Alignment align_ = Alignment::Start;
};

template <class Message>
using Row = FlexBox<Message, flex::Axis::Horizontal>;
template <class Message>
using Column = FlexBox<Message, flex::Axis::Vertical>;

}  // namespace toolkit
