#pragma once
// A line of text (no wrapping; '\n' starts a new line). With ellipsis on, a
// single line longer than its box is cut and ends in "…" instead of running
// over its neighbour, and a text that fills takes no more width than its line
// needs: in a row, a name followed by a mark and a count gives up room to
// them and keeps them right after its last letter.
#include <algorithm>
#include <optional>
#include <string>

#include "toolkit/core/widget.h"

namespace toolkit {

// The longest start of a single line that, followed by "…", fits within
// max_width; the line itself when it fits whole; empty when not even "…"
// fits. White space before the cut is dropped.
inline std::string ellipsize(TextMeasure& m, const TextRequest& request, float max_width) {
  if (m.measure(request).width <= max_width) return std::string(request.content);
  static constexpr std::string_view kEllipsis = "\u2026";
  const float ellipsis_width = m.measure({kEllipsis, request.font, request.size, request.line_height}).width;
  if (ellipsis_width > max_width) return {};
  // The caret stops give the first guess; shaping across the cut can make the
  // joined line a little wider, so step back until it measures within.
  const auto stops = m.caret_stops(request);
  size_t i = 0;
  while (i + 1 < stops.size() && stops[i + 1].second + ellipsis_width <= max_width) ++i;
  for (;; --i) {
    std::string out(request.content.substr(0, stops.empty() ? 0 : stops[i].first));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    out += kEllipsis;
    if (i == 0 || m.measure({out, request.font, request.size, request.line_height}).width <= max_width) return out;
  }
}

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
  // Cuts a line longer than the laid-out width and ends it in "…".
  Text& ellipsis(bool e = true) { ellipsis_ = e; return *this; }

  Sizing size() const override { return {width_, height_}; }
  Node layout(Tree&, TextMeasure& m, const Limits& l) override {
    Size intrinsic = m.measure({content_, font_, size_, line_height_});
    Size size = l.resolve(width_, height_, intrinsic);
    shown_.reset();
    if (ellipsis_ && width_.is_fill()) size.width = std::min(size.width, intrinsic.width);
    if (ellipsis_ && size.width < intrinsic.width) {
      shown_ = ellipsize(m, {content_, font_, size_, line_height_}, size.width);
    }
    return Node(size);
  }
  void draw(const Tree&, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor,
            const Rectangle& viewport) const override {
    const Rectangle& b = layout.bounds();
    Point anchor{align_x_ == HAlign::Left ? b.x : align_x_ == HAlign::Center ? b.center().x : b.right(),
                 align_y_ == VAlign::Top ? b.y : align_y_ == VAlign::Center ? b.center().y : b.bottom()};
    r.fill_text(render::Text{shown_.value_or(content_), b.size(), size_, line_height_, font_, align_x_, align_y_}, anchor,
                color_.value_or(style.text_color), viewport);
  }

 private:
  std::string content_;
  std::optional<std::string> shown_;  // the cut line, while the box is too narrow
  bool ellipsis_ = false;
  float size_;
  LineHeight line_height_ = LineHeight::rel(1.3f);
  Font font_;
  std::optional<Color> color_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
  HAlign align_x_ = HAlign::Left;
  VAlign align_y_ = VAlign::Top;
};

}  // namespace toolkit
