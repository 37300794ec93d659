#pragma once
// The back-end-neutral record of one frame: quads, text items, geometry, clip
// layers, translations and groups, in strict painter's order. Widgets draw
// into it through Renderer; the Cairo and OpenGL ES back ends consume it.
//
// A group draws a fragment: a piece of drawing recorded once (the drawing of
// a memoised subtree, the still parts of a display) and drawn as a whole, in
// place, in later frames, under the translation and clip the group is drawn
// in. A frame that draws the same fragment as the last one draws the same
// pixels there; the damage tracking compares fragments by identity first.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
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

class Fragment;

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
struct Group {
  std::shared_ptr<const Fragment> fragment;
};
}  // namespace cmd

using Command = std::variant<cmd::Quad, cmd::Text, cmd::Geometry, cmd::PushClip, cmd::PopClip, cmd::PushTranslation,
                             cmd::PopTranslation, cmd::Group>;

struct DisplayList {
  std::vector<Command> commands;
  void clear() { commands.clear(); }
  size_t size() const { return commands.size(); }
};

// One drawing command (or group) as it lands on the surface of its list: the
// damage tracking's view of a list, made once per list.
struct DrawnItem {
  const Command* command = nullptr;
  Vector translation;
  Rectangle clip;      // in the list's coordinates; the whole plane when unclipped
  Rectangle extents;   // in the list's coordinates, within the clip
};

// A recorded piece of drawing. Its commands are balanced (every layer and
// translation it opens it closes) and in the coordinates of the place it is
// drawn at; once recorded and handed out, it does not change.
class Fragment {
 public:
  DisplayList list;
  // Something in it is drawn afresh at every frame (it reads a clock, or a
  // buffer the audio fills): its owner records it again at every frame.
  bool live = false;
  // Who records it. The damage tracking compares the old and the new drawing
  // of one owner command by command; 0 compares it as a whole.
  uint64_t owner = 0;

  void clear() {
    list.clear();
    live = false;
    drawn.ready = false;
    drawn.items.clear();
  }

  // What the damage tracking and the back ends keep of the fragment, made on
  // first use (with the text measure its text needs): its items, and the
  // rectangle they all lie in.
  struct Drawn {
    bool ready = false;
    std::vector<DrawnItem> items;
    Rectangle reach;
  };
  mutable Drawn drawn;
};

// A new owner for fragments, distinct from every other one in the process.
uint64_t new_fragment_owner();

// Records the drawings of one owner frame after frame. A fragment is handed to
// the frames that draw it; the recorder reuses the memory of one no frame
// holds any more, so recording again each frame asks the heap for nothing.
class Recorder {
 public:
  Recorder() : owner_(new_fragment_owner()) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // An empty fragment of this owner to record into; it is the last one from now on.
  Fragment& begin();
  // The fragment begun last; null before the first.
  const std::shared_ptr<Fragment>& last() const { return slots_[current_]; }
  uint64_t owner() const { return owner_; }

 private:
  // The last fragment, the one the last frame still holds, and a spare.
  std::array<std::shared_ptr<Fragment>, 3> slots_;
  size_t current_ = 0;
  uint64_t owner_;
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
  // Draws a recorded fragment here; a live one makes this drawing live too.
  void draw_fragment(std::shared_ptr<const Fragment> f) {
    if (!f) return;
    live_ = live_ || f->live;
    push(cmd::Group{std::move(f)});
  }
  // Records what `draw` draws (with a renderer of its own, at this one's
  // translation) as the next fragment of `recorder`, and draws it here. The
  // latest frame the drawing asked for, if it asked for one: the fragment is
  // good until then only.
  template <class F>
  std::optional<Instant> record(Recorder& recorder, F&& draw) {
    Fragment& f = recorder.begin();
    Renderer inner(f.list, measure_, redraws_);
    inner.translation_ = translation_;
    draw(inner);
    f.live = inner.live_;
    draw_fragment(recorder.last());
    if (inner.asked_) note_asked(*inner.asked_);
    return inner.asked_;
  }
  // What is being drawn changes at every frame with nothing else happening
  // (it reads a clock, or a buffer the audio fills): the drawings recorded
  // around it are recorded again at every frame.
  void mark_live() { live_ = true; }
  bool live() const { return live_; }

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
    note_asked(when);
  }

  Vector translation() const { return translation_; }
  TextMeasure* measure() const { return measure_; }
  DisplayList& list() { return list_; }

 private:
  void push(Command&& c);  // out of line: one place grows the command list
  void note_asked(Instant when) {
    if (!asked_ || *asked_ < when) asked_ = when;
  }

  DisplayList& list_;
  TextMeasure* measure_;
  std::vector<Instant>* redraws_;
  Vector translation_;
  int depth_ = 0;
  bool live_ = false;
  std::optional<Instant> asked_;  // the latest frame asked for while drawing, recordings included
};

}  // namespace toolkit::render
