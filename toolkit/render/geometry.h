#pragma once
// Vector geometry for custom-drawn widgets: paths (move, line, arc, circle),
// strokes and fills, recorded into frames. A frame's geometry is immutable and
// shared, so a cache can hand the same geometry to every frame it is drawn in.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "toolkit/core/color.h"
#include "toolkit/core/geometry.h"

namespace toolkit::geometry {

struct PathOp {
  enum class Kind : uint8_t { Move, Line, Arc, Circle, Rect, Close, Graph };
  Kind kind;
  float a = 0, b = 0, c = 0, d = 0, e = 0;  // operands; see the builders below
};

class Path {
 public:
  Path& move_to(Point p) { return push({PathOp::Kind::Move, p.x, p.y}); }
  Path& line_to(Point p) { return push({PathOp::Kind::Line, p.x, p.y}); }
  // A line to `p` on a graph: a path of a move and such lines, whose x never
  // goes back. It draws as line_to does; a back end may draw a plain-coloured
  // fill of one, or a round-capped, round-joined stroke, column by column
  // (toolkit/render/graph_raster.h), which costs the same however steep.
  Path& graph_to(Point p) { return push({PathOp::Kind::Graph, p.x, p.y}); }
  // A circular arc around `center` from `start` to `end` radians, growing
  // clockwise on screen (0 points right, pi/2 down). It joins the current point
  // with a straight line, as a pen would.
  Path& arc(Point center, float radius, float start, float end) {
    return push({PathOp::Kind::Arc, center.x, center.y, radius, start, end});
  }
  // A closed circle as its own sub-path.
  Path& circle(Point center, float radius) { return push({PathOp::Kind::Circle, center.x, center.y, radius}); }
  Path& rectangle(Point p, Size s) { return push({PathOp::Kind::Rect, p.x, p.y, s.width, s.height}); }
  Path& close() { return push({PathOp::Kind::Close}); }

  const std::vector<PathOp>& ops() const { return ops_; }
  bool empty() const { return ops_.empty(); }
  // Empties the path and keeps its memory.
  void clear() { ops_.clear(); }

  static Path line(Point a, Point b) { return Path().move_to(a).line_to(b); }

 private:
  Path& push(PathOp op) {
    ops_.push_back(op);
    return *this;
  }
  std::vector<PathOp> ops_;
};

// A gradient along the line from `start` to `end`, in the frame's coordinates.
struct LinearGradient {
  Point start, end;
  Stops stops;
  LinearGradient& add_stop(float offset, Color c) {
    stops.add(offset, c);
    return *this;
  }
};

using Style = std::variant<Color, LinearGradient>;

enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };
enum class FillRule : uint8_t { NonZero, EvenOdd };

struct Dash {
  std::array<float, 4> segments{};  // on, off, on, off lengths
  int count = 0;                    // 0: solid
  float offset = 0;
};

struct Stroke {
  Style style = Color::BLACK;
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  Dash dash;

  Stroke& with_color(Color c) { style = c; return *this; }
  Stroke& with_width(float w) { width = w; return *this; }
  Stroke& with_cap(LineCap c) { cap = c; return *this; }
  Stroke& with_join(LineJoin j) { join = j; return *this; }
  Stroke& with_dash(std::initializer_list<float> segs, float offset = 0) {
    dash.count = 0;
    for (float s : segs)
      if (dash.count < 4) dash.segments[dash.count++] = s;
    dash.offset = offset;
    return *this;
  }
};

struct Fill {
  Style style = Color::BLACK;
  FillRule rule = FillRule::NonZero;
};

struct Primitive {
  Path path;
  std::variant<Stroke, Fill> paint;
};

struct GeometryData {
  std::vector<Primitive> primitives;
  Rectangle bounds;  // where the frame was opened: a hint for culling and tessellation, not a clip
};

// Immutable, cheap to copy.
class Geometry {
 public:
  Geometry() = default;
  explicit Geometry(std::shared_ptr<const GeometryData> d) : data_(std::move(d)) {}
  const GeometryData* data() const { return data_.get(); }
  bool empty() const { return !data_ || data_->primitives.empty(); }

 private:
  std::shared_ptr<const GeometryData> data_;
};

// Records strokes and fills. A frame opened over a size works in local
// coordinates (0, 0 at its top-left corner; the drawing widget translates it
// into place); a frame opened over a rectangle works in the coordinates of the
// layer it is drawn in.
class Frame {
 public:
  explicit Frame(Size size) : data_(std::make_shared<GeometryData>()) { data_->bounds = {0, 0, size.width, size.height}; }
  explicit Frame(Rectangle bounds) : data_(std::make_shared<GeometryData>()) { data_->bounds = bounds; }

  Size size() const { return data_->bounds.size(); }
  Point center() const { return data_->bounds.center(); }

  void stroke(Path path, Stroke s) { place({std::move(path), s}); }
  void fill(Path path, Fill f) { place({std::move(path), f}); }
  void fill(Path path, Color c) { fill(std::move(path), Fill{c}); }
  void fill_rectangle(Point p, Size s, Fill f) { fill(Path().rectangle(p, s), f); }
  // A stroke or a fill whose path is built in place: it comes back empty,
  // and in a frame from a FramePool with the memory of the path it replaces.
  Path& stroke_path(Stroke s) { return path_in_place(s); }
  Path& fill_path(Fill f) { return path_in_place(f); }

  Geometry into_geometry() {
    data_->primitives.erase(data_->primitives.begin() + std::ptrdiff_t(used_), data_->primitives.end());
    return Geometry(std::move(data_));
  }

 private:
  friend class FramePool;
  // A frame that draws over the primitives of a geometry no one holds any more.
  Frame(std::shared_ptr<GeometryData> reused, Rectangle bounds) : data_(std::move(reused)) { data_->bounds = bounds; }

  Path& path_in_place(std::variant<Stroke, Fill> paint) {
    if (used_ == data_->primitives.size()) data_->primitives.emplace_back();
    Primitive& p = data_->primitives[used_++];
    p.path.clear();
    p.paint = paint;
    return p.path;
  }
  void place(Primitive&& p) {
    if (used_ == data_->primitives.size()) data_->primitives.push_back(std::move(p));
    else data_->primitives[used_] = std::move(p);
    ++used_;
  }

  std::shared_ptr<GeometryData> data_;
  std::size_t used_ = 0;  // the primitives drawn so far; a reused frame's later ones are left over
};

// Memory for a drawing made afresh at every frame (a trace that moves, a
// pointer that turns): a frame from here reuses a geometry of this pool
// that no frame holds any more, its paths included, so once its sizes have
// settled the drawing asks the heap for nothing. For the window's thread
// alone.
class FramePool {
 public:
  // Room for `kept` geometries held at once: by default one drawing's, which
  // the last frame's list and the one before it may still hold.
  explicit FramePool(std::size_t kept = 3) : slots_(std::max<std::size_t>(kept, 1)) {}

  Frame begin(Rectangle bounds) {
    for (std::shared_ptr<GeometryData>& slot : slots_) {
      if (slot && slot.use_count() == 1) return Frame(slot, bounds);
    }
    std::shared_ptr<GeometryData>& slot = slots_[next_];
    next_ = (next_ + 1) % slots_.size();
    slot = std::make_shared<GeometryData>();
    return Frame(slot, bounds);
  }

 private:
  std::vector<std::shared_ptr<GeometryData>> slots_;
  std::size_t next_ = 0;
};

// Keeps the geometry of the last draw until it is cleared or the size changes.
class Cache {
 public:
  template <class F>
  Geometry draw(Size size, F&& build) {
    if (!cached_ || !(size_ == size)) {
      Frame frame(size);
      build(frame);
      cached_ = frame.into_geometry();
      size_ = size;
    }
    return *cached_;
  }
  void clear() { cached_.reset(); }
  bool is_empty() const { return !cached_.has_value(); }

 private:
  std::optional<Geometry> cached_;
  Size size_;
};

}  // namespace toolkit::geometry
