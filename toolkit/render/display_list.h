#pragma once
// The back-end-neutral record of one frame: quads, text items, geometry, clip
// layers and translations, in strict painter's order. Widgets draw into it
// through Renderer; the Cairo back end (and later a GPU one) consumes it.
#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/core/color.h"
#include "toolkit/core/font.h"
#include "toolkit/core/geometry.h"
#include "toolkit/render/geometry.h"

namespace toolkit {
class TextMeasure;
}

namespace toolkit::render {

// A border is drawn inside the quad's bounds.
struct Border {
  Color color = Color::TRANSPARENT;
  float width = 0;
  Radius radius;
  friend bool operator==(const Border&, const Border&) = default;
};

// A soft shadow of the quad's rounded shape, moved by `offset` and blurred
// so that it fades over about `blur_radius` on both sides of its edge.
struct Shadow {
  Color color = Color::TRANSPARENT;
  Vector offset;
  float blur_radius = 0;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Quad {
  Rectangle bounds;
  Border border;
  Shadow shadow;
};

// One text item. `position` is its anchor: with HAlign::Left the left edge of
// the text, with Center its middle, with Right its right edge (and the same
// for VAlign with the top, middle and bottom of its lines). `bounds` is the
// size of the layout box; lines never wrap.
struct Text {
  std::string content;
  Size bounds{1e9f, 1e9f};
  float size = 16;
  LineHeight line_height;
  Font font;
  HAlign align_x = HAlign::Left;
  VAlign align_y = VAlign::Top;
};

namespace cmd {
struct Quad {
  render::Quad quad;
  Background background;
};
struct Text {
  render::Text text;
  Point position;
  Color color;
  Rectangle clip;
};
struct Geometry {
  geometry::Geometry geometry;
};
struct PushClip {
  Rectangle bounds;
};
struct PopClip {};
struct PushTranslation {
  Vector offset;
};
struct PopTranslation {};
}  // namespace cmd

using Command = std::variant<cmd::Quad, cmd::Text, cmd::Geometry, cmd::PushClip, cmd::PopClip, cmd::PushTranslation,
                             cmd::PopTranslation>;

struct DisplayList {
  std::vector<Command> commands;
  void clear() { commands.clear(); }
  size_t size() const { return commands.size(); }
};

// What widgets draw with. Coordinates are logical pixels in the current
// translation; clip layers nest and intersect. Nothing is clipped unless a
// layer asks for it.
class Renderer {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // `redraws` collects the frames asked for while drawing; none: a picture
  // that no window draws again (a test's, a file's) and the asks go nowhere.
  explicit Renderer(DisplayList& list, TextMeasure* measure = nullptr, std::vector<Instant>* redraws = nullptr)
      : list_(list), measure_(measure), redraws_(redraws) {}

  void fill_quad(const Quad& quad, Background background) { push(cmd::Quad{quad, std::move(background)}); }
  void fill_quad(const Quad& quad, Color color) { fill_quad(quad, Background{color}); }
  void fill_text(Text text, Point position, Color color, Rectangle clip) {
    push(cmd::Text{std::move(text), position, color, clip});
  }
  void draw_geometry(geometry::Geometry g) {
    if (!g.empty()) push(cmd::Geometry{std::move(g)});
  }

  void start_layer(Rectangle clip) {
    push(cmd::PushClip{clip});
    ++depth_;
  }
  void end_layer() {
    push(cmd::PopClip{});
    --depth_;
  }
  template <class F>
  void with_layer(Rectangle clip, F&& f) {
    start_layer(clip);
    f();
    end_layer();
  }
  void start_translation(Vector v) {
    push(cmd::PushTranslation{v});
    translation_ = translation_ + v;
  }
  void end_translation(Vector v) {
    push(cmd::PopTranslation{});
    translation_ = translation_ - v;
  }
  template <class F>
  void with_translation(Vector v, F&& f) {
    start_translation(v);
    f();
    end_translation(v);
  }

  // A frame at `when`, even if nothing else happens by then: for a widget
  // whose picture is worked out away from the window thread and must look
  // again until it has it.
  void request_redraw_at(Instant when) {
    if (redraws_ != nullptr) redraws_->push_back(when);
  }

  Vector translation() const { return translation_; }
  TextMeasure* measure() const { return measure_; }
  DisplayList& list() { return list_; }

 private:
  void push(Command&& c);  // out of line: one place grows the command list

  DisplayList& list_;
  TextMeasure* measure_;
  std::vector<Instant>* redraws_;
  Vector translation_;
  int depth_ = 0;
};

}  // namespace toolkit::render
