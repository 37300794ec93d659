/*
 * Takes room in a layout and draws nothing.
 */
#pragma once
#include "toolkit/core/widget.h"

namespace toolkit {

// Empty room: fixed, filling, or a share of what is left.
template <class Message>
class Space : public Widget<Message> {
 public:
  Space(Length w = Length::shrink(), Length h = Length::shrink()) : w_(w), h_(h) {}
  static Space width(Length w) { return Space(w, Length::shrink()); }
  static Space height(Length h) { return Space(Length::shrink(), h); }

  Sizing size() const override { return {w_, h_}; }
  // Resolved against zero content, so a shrink axis collapses to 0 while fixed and filling axes
  // take their length from the limits.
  Node layout(Tree&, TextMeasure&, const Limits& l) override { return Node(l.resolve(w_, h_, {0, 0})); }
  void draw(const Tree&, render::Renderer&, const DrawStyle&, const Node&, Cursor, const Rectangle&) const override {}

 private:
  Length w_, h_;
};

}  // namespace toolkit
