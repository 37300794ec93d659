#pragma once
// The flex layout shared by rows and columns. Children that do not fill along
// the main axis take their size first; what is left (after spacing and
// padding) is shared among the filling children by their fill factors.
// Along the cross axis, a child that fills takes the cross size of the row
// (when the row itself shrinks: the largest of its other children).
#include <cmath>
#include <vector>

#include "toolkit/core/layout.h"
#include "toolkit/core/length.h"

namespace toolkit::flex {

enum class Axis : uint8_t { Horizontal, Vertical };

struct Options {
  Axis axis = Axis::Horizontal;
  Length width = Length::shrink();
  Length height = Length::shrink();
  Padding padding;
  float spacing = 0;
  Alignment align_items = Alignment::Start;
};

// `sizing(i)` gives child i's lengths, `layout(i, limits)` lays it out.
template <class SizingFn, class LayoutFn>
Node resolve(const Options& o, const Limits& outer, size_t count, SizingFn&& sizing, LayoutFn&& layout) {
  const bool horizontal = o.axis == Axis::Horizontal;
  auto main_of = [&](Size s) { return horizontal ? s.width : s.height; };
  auto cross_of = [&](Size s) { return horizontal ? s.height : s.width; };
  auto make_size = [&](float main, float cross) { return horizontal ? Size{main, cross} : Size{cross, main}; };
  auto main_len = [&](const Sizing& s) { return horizontal ? s.width : s.height; };
  auto cross_len = [&](const Sizing& s) { return horizontal ? s.height : s.width; };

  Limits limits = outer.with_width(o.width).with_height(o.height);
  Limits inner = limits.shrink({o.padding.horizontal(), o.padding.vertical()}).loose();

  const float max_main = main_of(inner.max_size);
  const float max_cross = cross_of(inner.max_size);
  const Length own_cross = horizontal ? o.height : o.width;
  // A row that fills (or has a fixed height) gives its children its whole
  // cross extent; a shrinking row lets the children decide.
  const bool cross_fixed = own_cross.kind != Length::Kind::Shrink && std::isfinite(max_cross);

  NodeList nodes(count);
  float spacing_total = count > 1 ? o.spacing * float(count - 1) : 0;
  float used = spacing_total;
  float cross = 0;
  float total_factor = 0;

  auto child_limits = [&](float main_max, float cross_max) {
    return Limits{{0, 0}, make_size(main_max, cross_max)};
  };

  // Pass 1: children with a natural main size; cross-filling ones wait when the row shrinks.
  for (size_t i = 0; i < count; ++i) {
    Sizing s = sizing(i);
    float f = main_len(s).fill_factor();
    if (f > 0) {
      total_factor += f;
      continue;
    }
    if (!cross_fixed && cross_len(s).is_fill()) continue;
    float room = std::max(max_main - used, 0.0f);
    nodes[i] = layout(i, child_limits(room, max_cross));
    used += main_of(nodes[i].size());
    cross = std::max(cross, cross_of(nodes[i].size()));
  }
  // Pass 2: the same for cross-filling children of a shrinking row, now that the cross size is known.
  if (!cross_fixed) {
    for (size_t i = 0; i < count; ++i) {
      Sizing s = sizing(i);
      if (main_len(s).fill_factor() > 0 || !cross_len(s).is_fill()) continue;
      float room = std::max(max_main - used, 0.0f);
      float c = cross > 0 ? cross : max_cross;
      nodes[i] = layout(i, Limits{{0, 0}, make_size(room, c)});
      used += main_of(nodes[i].size());
      cross = std::max(cross, cross_of(nodes[i].size()));
    }
  }
  // Pass 3: filling children share what is left by their factors.
  if (total_factor > 0) {
    float remaining = std::max(max_main - used, 0.0f);
    for (size_t i = 0; i < count; ++i) {
      Sizing s = sizing(i);
      float f = main_len(s).fill_factor();
      if (f <= 0) continue;
      float share = std::isfinite(remaining) ? remaining * f / total_factor : remaining;
      float c = cross_fixed || !cross_len(s).is_fill() ? max_cross : (cross > 0 ? cross : max_cross);
      Limits l{{0, 0}, make_size(share, c)};
      if (std::isfinite(share)) l.min_size = make_size(share, 0);
      nodes[i] = layout(i, l);
      used += main_of(nodes[i].size());
      cross = std::max(cross, cross_of(nodes[i].size()));
    }
  }

  float content_main = used;
  float content_cross = cross_fixed ? max_cross : cross;
  Size intrinsic = make_size(content_main, content_cross).expand(o.padding.horizontal(), o.padding.vertical());
  Size size = limits.resolve(o.width, o.height, intrinsic);
  float cross_room = cross_of(size) - (horizontal ? o.padding.vertical() : o.padding.horizontal());

  float pos = horizontal ? o.padding.left : o.padding.top;
  for (size_t i = 0; i < count; ++i) {
    Node& n = nodes[i];
    float c0 = horizontal ? o.padding.top : o.padding.left;
    float room = cross_room - cross_of(n.size());
    float off = o.align_items == Alignment::Center ? room / 2 : o.align_items == Alignment::End ? room : 0;
    n.move_to(horizontal ? Point{pos, c0 + off} : Point{c0 + off, pos});
    pos += main_of(n.size()) + o.spacing;
  }
  return Node(size, std::move(nodes));
}

}  // namespace toolkit::flex
