#pragma once
// A line of text (no wrapping; '\n' starts a new line).
#include <optional>
#include <string>

#include "toolkit/core/widget.h"

namespace toolkit {

// The default text size of the window whose thread builds the view (each
// window sets its own from its settings).
inline thread_local float default_text_size = 16;

template <class Message>
class Text : public Widget<Message> {
 public:
  Text(std::string content) : content_(std::move(content)), size_(default_text_size) {}

  Text& size(float s) { size_ = s; return *this; }
  Text& line_height(LineHeight lh) { line_height_ = lh; return *this; }
  Text& font(Font f) { font_ = f; return *this; }
  Text& color(Color c) { color_ = c; return *this; }
  Text& width(Length w) { width_ = w; return *this; }
  Text& height(Length h) { height_ = h; return *this; }
  Text& align_x(HAlign a) { align_x_ = a; return *this; }
  Text& align_y(VAlign a) { align_y_ = a; return *this; }
  // Centres the text in its box on both axes.
  Text& center() { align_x_ = HAlign::Center; align_y_ = VAlign::Center; return *this; }

  Sizing size() const override { return {width_, height_}; }
  Node layout(Tree&, TextMeasure& m, const Limits& l) override {
    Size intrinsic = m.measure({content_, font_, size_, line_height_});
    return Node(l.resolve(width_, height_, intrinsic));
  }
  void draw(const Tree&, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor,
            const Rectangle& viewport) const override {
    const Rectangle& b = layout.bounds();
    Point anchor{align_x_ == HAlign::Left ? b.x : align_x_ == HAlign::Center ? b.center().x : b.right(),
                 align_y_ == VAlign::Top ? b.y : align_y_ == VAlign::Center ? b.center().y : b.bottom()};
    r.fill_text(render::Text{content_, b.size(), size_, line_height_, font_, align_x_, align_y_}, anchor,
                color_.value_or(style.text_color), viewport);
  }

 private:
  std::string content_;
  float size_;
  LineHeight line_height_ = LineHeight::rel(1.3f);
  Font font_;
  std::optional<Color> color_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
  HAlign align_x_ = HAlign::Left;
  VAlign align_y_ = VAlign::Top;
};

}  // namespace toolkit
