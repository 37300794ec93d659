/*
 * Stack sizes itself from its first layer and gives each later layer limits up to that size;
 * events reach layers from top to bottom. Pin takes all the room it is given and places its child,
 * laid out without limits, at a fixed point. Responsive builds its content inside layout from the
 * size it resolves, and rebuilds only when that size changes. Before that first layout, its
 * drawing, events and queries do nothing.
 */
#pragma once
// Layers drawn one over the other; the first sets the size. `Pin` places an
// element with its top-left corner at a point of the stack.
#include "toolkit/widgets/multi.h"
#include "toolkit/widgets/single.h"

namespace toolkit {

template <class Message>
class Stack : public MultiChild<Message> {
 public:
  Stack() = default;
  Stack& push(Element<Message> e) {
    // A null element is skipped. The first layer's size hint becomes the stack's size unless
    // width() or height() was called; either call stops both axes from being copied.
    if (!e) return *this;
    if (this->items_.empty()) {
      Sizing h = e->size_hint();
      if (!set_) width_ = h.width, height_ = h.height;
    }
    this->items_.push_back(std::move(e));
    return *this;
  }
  // Sets set_, so a later first push no longer copies its hint into either axis.
  Stack& width(Length w) { width_ = w; set_ = true; return *this; }
  Stack& height(Length h) { height_ = h; set_ = true; return *this; }

  Sizing size() const override { return {width_, height_}; }

  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    Limits l = limits.with_width(width_).with_height(height_);
    NodeList nodes;
    // An empty stack resolves its size as if the content were 0 by 0.
    if (this->items_.empty()) return Node(l.resolve(width_, height_, {0, 0}));
    Node base = this->items_[0]->layout(tree.children[0], m, l);
    Size size = l.resolve(width_, height_, base.size());
    nodes.push_back(std::move(base));
    // Only the first layer decides the size; later layers get 0 up to that size, so a Pin above it
    // fills exactly the stack.
    Limits upper{{0, 0}, size};
    for (size_t i = 1; i < this->items_.size(); ++i) nodes.push_back(this->items_[i]->layout(tree.children[i], m, upper));
    return Node(size, std::move(nodes));
  }
  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    this->draw_children(tree, r, style, layout, cursor, viewport);
  }
  // Upper layers see events first and win the cursor (unless a lower one drags).
  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    // Counts down from the last layer, so the top layer sees each event first.
    for (size_t i = this->items_.size(); i-- > 0;)
      this->items_[i]->update(tree.children[i], e, layout.children()[i], cursor, shell, viewport);
  }
  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    const size_t n = this->items_.size();
    return choose_interaction(
        n,
        [&](size_t k) {
          // k counts from the top: with three layers k = 0 asks item 2 and k = 2 asks item 0.
          return this->items_[n - 1 - k]->mouse_interaction(tree.children[n - 1 - k], layout.children()[n - 1 - k],
                                                            cursor, viewport);
        },
        [&](size_t k) { return this->items_[n - 1 - k]->is_dragging(tree.children[n - 1 - k]); });
  }

 private:
  Length width_ = Length::shrink(), height_ = Length::shrink();
  bool set_ = false;
};

template <class Message>
class Pin : public SingleChild<Message> {
 public:
  Pin(Element<Message> content, Point at) : SingleChild<Message>(std::move(content)), at_(at) {}

  Sizing size() const override { return {Length::fill(), Length::fill()}; }
  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    // The child gets no limits and keeps its own size; the Pin node itself takes what the limits
    // give with fill on both axes.
    Node child = this->content_->layout(tree.children[0], m, Limits::none());
    child.move_to(at_);
    return Node(limits.resolve(Length::fill(), Length::fill(), {0, 0}), {std::move(child)});
  }
  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    this->draw_content(tree, r, style, layout, cursor, viewport);
  }

 private:
  Point at_;
};

// Builds its content from the size it is given, so a view can follow the window's size.
template <class Message>
class Responsive : public Widget<Message> {
 public:
  using Builder = std::function<Element<Message>(Size)>;
  explicit Responsive(Builder b) : build_(std::move(b)) {}

  Sizing size() const override { return {Length::fill(), Length::fill()}; }
  std::vector<Tree> children() const override {
    // One empty child tree; the real content is diffed into it once layout builds it.
    std::vector<Tree> v(1);
    return v;
  }
  void diff(Tree& tree) const override {
    if (tree.children.size() != 1) tree.children = children();
  }
  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    Size s = limits.resolve(Length::fill(), Length::fill(), {0, 0});
    // content_ is empty until the first build, so the first layout always builds; after that a new
    // content is built only when the resolved size differs.
    if (!content_ || !(s == built_for_)) {
      content_ = build_(s);
      built_for_ = s;
      // The new content is diffed into the kept tree, so state survives a rebuild wherever the
      // diff keeps it.
      diff_tree(tree.children[0], content_.widget());
    }
    Node child = content_->layout(tree.children[0], m, Limits{{0, 0}, s});
    return Node(s, {std::move(child)});
  }
  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    if (content_) content_->draw(tree.children[0], r, style, layout.children()[0], cursor, viewport);
  }
  void operate(Tree& tree, const Node& layout, Operation& op) override {
    if (content_) content_->operate(tree.children[0], layout.children()[0], op);
  }
  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    if (content_) content_->update(tree.children[0], e, layout.children()[0], cursor, shell, viewport);
  }
  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    return content_ ? content_->mouse_interaction(tree.children[0], layout.children()[0], cursor, viewport)
                    : Interaction::None;
  }
  bool is_dragging(const Tree& tree) const override { return content_ && content_->is_dragging(tree.children[0]); }
  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    return content_ ? content_->overlay(tree.children[0], layout.children()[0], translation) : nullptr;
  }

 private:
  Builder build_;
  Element<Message> content_;
  Size built_for_{-1, -1};
};

}  // namespace toolkit
