#pragma once
// Reading a recorded display list in tests: how many commands of a kind, the
// texts in drawing order, and how far the drawing reaches. The fragments a list
// draws (its groups) are read in place, as the back ends draw them.

#include <string>
#include <variant>
#include <vector>

#include "toolkit/core/text_measure.h"
#include "toolkit/render/display_list.h"

namespace tolvanel::test {

// `visit(command)` for each command of the list in drawing order, with the
// commands of each group's fragment in the group's place.
template <class Visit>
void for_each_command(const toolkit::render::DisplayList& list, Visit&& visit) {
  for (const auto& c : list.commands) {
    if (auto* g = std::get_if<toolkit::render::cmd::Group>(&c)) {
      if (g->fragment) for_each_command(g->fragment->list, visit);
    } else {
      visit(c);
    }
  }
}

// The list with its groups replaced by the commands they draw.
inline toolkit::render::DisplayList flattened(const toolkit::render::DisplayList& list) {
  toolkit::render::DisplayList out;
  for_each_command(list, [&](const toolkit::render::Command& c) { out.commands.push_back(c); });
  return out;
}

template <class T>
std::size_t count_of(const toolkit::render::DisplayList& list) {
  std::size_t n = 0;
  for_each_command(list, [&](const auto& c) { n += std::holds_alternative<T>(c); });
  return n;
}

inline std::vector<std::string> texts(const toolkit::render::DisplayList& list) {
  std::vector<std::string> out;
  for_each_command(list, [&](const auto& c) {
    if (auto* t = std::get_if<toolkit::render::cmd::Text>(&c)) out.push_back(t->text.content);
  });
  return out;
}

template <class T>
std::vector<T> commands_of(const toolkit::render::DisplayList& list) {
  std::vector<T> out;
  for_each_command(list, [&](const auto& c) {
    if (auto* t = std::get_if<T>(&c)) out.push_back(*t);
  });
  return out;
}

// The box that every quad (with its shadow), every geometry frame and every
// text of the list covers, in the list's own coordinates (the translations the
// list pushes are applied). A text covers the em box of its line (as tall as
// its size) and, with a measure, its measured width (else no width), within
// its clip. Empty when nothing
// is drawn; shadows count unless left out. Strokes count with their frame, which the canvas helpers open
// around the stroke, so a stroke outside its widget shows as a frame outside it.
// What a clip layer cuts off does not count.
inline toolkit::Rectangle drawn_extent(const toolkit::render::DisplayList& list,
                                       toolkit::TextMeasure* measure = nullptr, bool with_shadows = true) {
  using namespace toolkit;
  namespace render = toolkit::render;  // not the product's render namespace of a test that sees both
  Rectangle extent;
  bool any = false;
  std::vector<Vector> offsets{{0, 0}};
  std::vector<Rectangle> clips;  // in the list's own coordinates, each within the one before
  const auto add = [&](Rectangle r) {
    r = r.translated(offsets.back());
    if (!clips.empty()) {
      r = r.intersection(clips.back());
      if (r.width <= 0 && r.height <= 0) return;
    }
    extent = any ? extent.united(r) : r;
    any = true;
  };
  for_each_command(list, [&](const render::Command& c) {
    if (auto* q = std::get_if<render::cmd::Quad>(&c)) {
      add(q->quad.bounds);
      const render::Shadow& s = q->quad.shadow;
      if (with_shadows && s.color.a > 0) add(q->quad.bounds.translated(s.offset).expanded(s.blur_radius));
    } else if (auto* t = std::get_if<render::cmd::Text>(&c)) {
      const render::Text& text = t->text;
      const float h = text.line_height.pixels(text.size);
      const float w =
          measure ? measure->measure({text.content, text.font, text.size, text.line_height}).width : 0.0f;
      float x = t->position.x, y = t->position.y;
      if (text.align_x == HAlign::Center) x -= w / 2;
      if (text.align_x == HAlign::Right) x -= w;
      if (text.align_y == VAlign::Center) y -= h / 2;
      if (text.align_y == VAlign::Bottom) y -= h;
      // The em box of the line (its size tall, centred in the line height)
      // stands for the ink; only what the clip lets show counts.
      const float em_top = y + (h - text.size) / 2;
      const Rectangle box = Rectangle{x, em_top, w, text.size}.intersection(t->clip);
      if (box.width > 0 || box.height > 0) add(box);
    } else if (auto* g = std::get_if<render::cmd::Geometry>(&c)) {
      if (g->geometry.data()) add(g->geometry.data()->bounds);
    } else if (auto* clip = std::get_if<render::cmd::PushClip>(&c)) {
      const Rectangle b = clip->bounds.translated(offsets.back());
      clips.push_back(clips.empty() ? b : b.intersection(clips.back()));
    } else if (std::holds_alternative<render::cmd::PopClip>(c)) {
      if (!clips.empty()) clips.pop_back();
    } else if (auto* p = std::get_if<render::cmd::PushTranslation>(&c)) {
      offsets.push_back(offsets.back() + p->offset);
    } else if (std::holds_alternative<render::cmd::PopTranslation>(c)) {
      if (offsets.size() > 1) offsets.pop_back();
    }
  });
  return extent;
}

}  // namespace tolvanel::test
