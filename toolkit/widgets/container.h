/*
 * Container places one child with padding and alignment inside lengths that default to shrinking
 * around the child, draws an optional background, border and shadow behind it, and can clip the
 * child to its bounds. Layout narrows the incoming limits by the lengths, then by the optional
 * maxima, and place_content positions the child; draw passes on the look's text colour or the
 * inherited one.
 */
#pragma once
// One child with padding, alignment, an optional look and an optional clip.
#include <functional>
#include <optional>

#include "toolkit/core/widget.h"
#include "toolkit/widgets/look.h"
#include "toolkit/widgets/single.h"

namespace toolkit {

template <class Message>
class Container : public SingleChild<Message> {
 public:
  // Shrinks to its content, widened to fill only where the content's size hint asks for it.
  explicit Container(Element<Message> content) : SingleChild<Message>(std::move(content)) {
    Sizing hint = this->content_->size_hint();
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
    // The maxima are applied after the lengths, so they cap even a filling container.
    if (max_width_) l = l.max_width(*max_width_);
    if (max_height_) l = l.max_height(*max_height_);
    return this->place_content(tree, m, l, width_, height_, padding_, align_x_, align_y_);
  }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    const Rectangle& b = layout.bounds();
    draw_look(r, b, look_.background, look_.border, look_.shadow);
    // A look without a text colour leaves the inherited one in force.
    DrawStyle inner{look_.text_color.value_or(style.text_color)};
    // Clipping keeps the content inside the container's bounds as well as the viewport.
    if (clip_) this->draw_content_clipped(tree, r, inner, layout, cursor, b, viewport);
    else this->draw_content(tree, r, inner, layout, cursor, viewport);
  }

 private:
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
