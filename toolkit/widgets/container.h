#pragma once
// One child with padding, alignment, an optional look and an optional clip.
#include <functional>
#include <optional>

#include "toolkit/core/widget.h"
#include "toolkit/widgets/look.h"

namespace toolkit {

template <class Message>
class Container : public Widget<Message> {
 public:
  explicit Container(Element<Message> content) : content_(std::move(content)) {
    Sizing hint = content_->size_hint();
    width_ = Length::shrink().enclose(hint.width);
    height_ = Length::shrink().enclose(hint.height);
  }

  Container& width(Length w) { width_ = w; return *this; }
  Container& height(Length h) { height_ = h; return *this; }
  Container& max_width(float w) { max_width_ = w; return *this; }
  Container& max_height(float h) { max_height_ = h; return *this; }
  Container& padding(Padding p) { padding_ = p; return *this; }
  Container& align_x(Alignment a) { align_x_ = a; return *this; }
  Container& align_y(Alignment a) { align_y_ = a; return *this; }
  Container& center_x() { return align_x(Alignment::Center); }
  Container& center_y() { return align_y(Alignment::Center); }
  Container& center() { align_x_ = align_y_ = Alignment::Center; return *this; }
  Container& look(ContainerLook l) { look_ = l; return *this; }
  Container& clip(bool c = true) { clip_ = c; return *this; }

  Sizing size() const override { return {width_, height_}; }

  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    Limits l = limits.with_width(width_).with_height(height_);
    if (max_width_) l = l.max_width(*max_width_);
    if (max_height_) l = l.max_height(*max_height_);
    Limits inner = l.shrink({padding_.horizontal(), padding_.vertical()}).loose();
    Node child = content_->layout(tree.children[0], m, inner);
    Size intrinsic = child.size().expand(padding_.horizontal(), padding_.vertical());
    Size size = l.resolve(width_, height_, intrinsic);
    Size room{std::max(size.width - padding_.horizontal(), 0.0f), std::max(size.height - padding_.vertical(), 0.0f)};
    child.move_to({padding_.left, padding_.top});
    child.align(align_x_, align_y_, room);
    return Node(size, {std::move(child)});
  }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    const Rectangle& b = layout.bounds();
    draw_look(r, b, look_.background, look_.border, look_.shadow);
    DrawStyle inner{look_.text_color.value_or(style.text_color)};
    if (clip_) {
      Rectangle clipped = b.intersection(viewport);
      r.with_layer(clipped, [&] { content_->draw(tree.children[0], r, inner, layout.children()[0], cursor, clipped); });
    } else {
      content_->draw(tree.children[0], r, inner, layout.children()[0], cursor, viewport);
    }
  }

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
  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    return content_->overlay(tree.children[0], layout.children()[0], translation);
  }

 private:
  Element<Message> content_;
  Length width_, height_;
  std::optional<float> max_width_, max_height_;
  Padding padding_;
  Alignment align_x_ = Alignment::Start, align_y_ = Alignment::Start;
  ContainerLook look_;
  bool clip_ = false;
};

template <class Message>
Container<Message> container(Element<Message> e) {
  return Container<Message>(std::move(e));
}

}  // namespace toolkit
