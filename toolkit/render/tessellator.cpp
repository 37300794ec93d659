#include "toolkit/render/tessellator.h"

#include <algorithm>
#include <cmath>

namespace toolkit::render::tess {
namespace {

constexpr float PI = 3.14159265358979323846f;

struct V2 {
  float x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
float length(V2 a) { return std::sqrt(dot(a, a)); }
V2 perp(V2 u) { return {-u.y, u.x}; }
V2 v2(Point p) { return {p.x, p.y}; }
V2 unit(V2 a) {
  float l = length(a);
  return l > 0 ? a * (1 / l) : V2{1, 0};
}

bool finite(const geometry::Path& p) {
  for (const auto& op : p.ops())
    if (!std::isfinite(op.a) || !std::isfinite(op.b) || !std::isfinite(op.c) || !std::isfinite(op.d) ||
        !std::isfinite(op.e))
      return false;
  return true;
}

// Angle step that keeps a flattened arc of radius r within the tolerance.
float arc_step(float r, float tolerance) {
  if (r <= tolerance) return PI / 2;
  return std::max(2 * std::acos(1 - tolerance / r), 0.01f);
}

// Follows the pen the way cairo's path building does: a line without a
// current point starts a sub-path, an arc joins the current point with a
// line, and after a close the next segment starts a new sub-path where the
// closed one began.
class Flattener {
 public:
  Flattener(const Transform& t, std::vector<Polyline>& out, float tol) : t_(t), out_(out), tol_(tol) {}

  void move_to(Point local) {
    start_ = local;
    has_current_ = true;
    begin(local);
  }
  void line_to(Point local) {
    if (!has_current_) return move_to(local);
    if (!open_) begin(start_);
    out_.back().points.push_back(t_.apply(local));
  }
  void arc(Point c, float r, float a0, float a1) {
    if (r <= 0) {
      line_to(c);
      line_to(c);
      return;
    }
    if (a1 < a0) {
      a1 = std::fmod(a1 - a0, 2 * PI);
      if (a1 < 0) a1 += 2 * PI;
      a1 += a0;
    }
    a1 = std::min(a1, a0 + 8 * PI);  // more turns than that draw nothing new
    line_to({c.x + r * std::cos(a0), c.y + r * std::sin(a0)});
    const float sweep = a1 - a0;
    const int n = std::max(1, int(std::ceil(sweep / arc_step(r * t_.scale, tol_))));
    for (int i = 1; i <= n; ++i) {
      float a = a0 + sweep * float(i) / float(n);
      out_.back().points.push_back(t_.apply({c.x + r * std::cos(a), c.y + r * std::sin(a)}));
    }
  }
  void new_sub_path() {
    has_current_ = false;
    open_ = false;
  }
  void close() {
    if (open_) {
      out_.back().closed = true;
      open_ = false;
    }
  }

 private:
  void begin(Point local) {
    out_.push_back({});
    out_.back().points.push_back(t_.apply(local));
    start_ = local;
    open_ = true;
  }

  const Transform& t_;
  std::vector<Polyline>& out_;
  float tol_;
  Point start_;
  bool has_current_ = false;
  bool open_ = false;
};

// Drops repeated points (and, for a closed line, a last point on the first).
void dedupe(std::vector<V2>& p, bool closed) {
  size_t n = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (n > 0 && std::fabs(p[i].x - p[n - 1].x) < 1e-4f && std::fabs(p[i].y - p[n - 1].y) < 1e-4f) continue;
    p[n++] = p[i];
  }
  p.resize(n);
  while (closed && p.size() > 1 && std::fabs(p.back().x - p[0].x) < 1e-4f && std::fabs(p.back().y - p[0].y) < 1e-4f)
    p.pop_back();
}

// One stroke's pieces. Offsets: the core spans `r_in` on both sides of the
// centre line with coverage `a_in`; the fringe runs from there to `r_out`,
// where coverage is zero. For lines one pixel wide or more r_in = w/2 - 1/2
// and a_in = 1; thinner lines keep a flat band of coverage w, which is what
// an area rasteriser gives them.
//
// Segments and joins share their corners (and the corners' vertices): a
// mitre, or a turn too slight to show its join, puts both segments' corners
// on the mitre lines; otherwise the segments end where their edges cross on
// the inside of the turn and the join's wedge fills the outside. No pixel is
// covered twice and the fringe runs on without overlapping itself. Where
// segments are too short for their edges to cross within them (a tight
// zigzag) each keeps its own square end and the pieces overlap a little.
class Stroker {
 public:
  Stroker(const geometry::Stroke& s, float width, Mesh& out, float miter_limit, float tol)
      : out_(out), cap_(s.cap), join_(s.join), miter_limit_(miter_limit), tol_(tol) {
    h_ = width / 2;
    r_[0] = std::fabs(h_ - 0.5f);
    r_[1] = h_ + 0.5f;
    a_in_ = std::min(width, 1.0f);
  }

  // A dash or sub-path. `dir` gives a zero-length piece its direction.
  void piece(std::vector<V2>& p, bool closed, V2 dir, bool has_dir) {
    dedupe(p, closed);
    if (p.empty()) return;
    if (p.size() == 1) {
      if (cap_ == geometry::LineCap::Round) {
        disc(p[0]);
      } else if (cap_ == geometry::LineCap::Square && has_dir) {
        std::vector<V2> sq{p[0] - dir * h_, p[0] + dir * h_};
        line(sq, false, 0);
      }
      return;
    }
    line(p, closed && p.size() >= 2, cap_ == geometry::LineCap::Square ? h_ : 0);
  }

  // Puts the fringe's triangles after every core triangle, and the caps'
  // fringes after the rest: a translucent stroke drawn once per pixel then
  // never lets a fringe shut out a core where the line crosses itself, nor a
  // cap's fading end the edge of a line it lies on (a ring whose two ends
  // meet).
  void finish() {
    out_.indices.insert(out_.indices.end(), fringe_.begin(), fringe_.end());
    out_.indices.insert(out_.indices.end(), cap_fringe_.begin(), cap_fringe_.end());
    fringe_.clear();
    cap_fringe_.clear();
  }

 private:
  static constexpr uint32_t NONE = ~0u;
  // A point of the outline at the inner (0) and outer (1) offset, with its
  // vertices once made.
  struct Corner {
    V2 at[2];
    uint32_t v[2] = {NONE, NONE};
  };
  // Where segment i starts and segment i - 1 ends: indices into corners_.
  struct Joint {
    int end_left, end_right, start_left, start_right;
  };

  int corner(V2 p, V2 d) {
    corners_.push_back({{p + d * r_[0], p + d * r_[1]}});
    return int(corners_.size()) - 1;
  }
  uint32_t vtx(int c, int level) {
    Corner& k = corners_[size_t(c)];
    if (k.v[level] == NONE) k.v[level] = out_.add(k.at[level].x, k.at[level].y, level == 0 ? a_in_ : 0);
    return k.v[level];
  }
  uint32_t point(V2 p, float coverage) { return out_.add(p.x, p.y, coverage); }

  // The fringe between two corners along the outline.
  void edge(int a, int b) { rim_quad(vtx(a, 0), vtx(b, 0), vtx(b, 1), vtx(a, 1)); }
  void rim_triangle(uint32_t a, uint32_t b, uint32_t c) {
    std::vector<uint32_t>& to = capping_ ? cap_fringe_ : fringe_;
    to.insert(to.end(), {a, b, c});
  }
  void rim_quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    rim_triangle(a, b, c);
    rim_triangle(a, c, d);
  }

  void segment(const Joint& from, const Joint& to) {
    if (r_[0] > 0) out_.quad(vtx(from.start_left, 0), vtx(to.end_left, 0), vtx(to.end_right, 0), vtx(from.start_right, 0));
    edge(from.start_left, to.end_left);
    edge(to.end_right, from.start_right);
  }

  // An arc of the outline around `c` from corner `first` to corner `last`
  // (angles t0 to t0 + sweep), its core a fan from `hub`.
  void round(V2 c, uint32_t hub, int first, int last, float t0, float sweep) {
    const int n = std::max(1, int(std::ceil(std::fabs(sweep) / arc_step(std::max(r_[1], 0.5f), tol_ * 2))));
    int prev = first;
    for (int i = 1; i <= n; ++i) {
      const float t = t0 + sweep * float(i) / float(n);
      const int k = i == n && last >= 0 ? last : corner(c, {std::cos(t), std::sin(t)});
      out_.triangle(hub, vtx(prev, 0), vtx(k, 0));
      edge(prev, k);
      prev = k;
    }
  }

  void disc(V2 c) {
    corners_.clear();
    const int first = corner(c, {1, 0});
    round(c, point(c, a_in_), first, first, 0, 2 * PI);
  }

  Joint join(V2 p, V2 u0, V2 u1, float l0, float l1) {
    const V2 n0 = perp(u0), n1 = perp(u1);
    const float d = dot(u0, u1), x = cross(u0, u1);
    if (std::fabs(x) < 1e-6f && d > 0) {  // straight on
      const int l = corner(p, n0), r = corner(p, n0 * -1);
      return {l, r, l, r};
    }
    const float s = x > 0 ? -1.0f : 1.0f;  // the side the turn opens to, along the normals
    const V2 o0 = n0 * s, o1 = n1 * s;
    const V2 m = (o0 + o1) * (1 / std::max(1 + d, 1e-3f));
    // On the inside the two segments' edges cross this far along each of them.
    const float reach = 1 + d > 1e-3f ? r_[1] * std::fabs(x) / (1 + d) : 1e30f;
    const bool crossing = reach <= 0.5f * std::min(l0, l1);
    const bool slight = r_[1] * (1 - std::sqrt(std::max((1 + d) / 2, 0.0f))) < 0.01f;
    const bool mitre = join_ == geometry::LineJoin::Miter && 2 <= miter_limit_ * miter_limit_ * (1 + d);
    auto joint = [s](int outer_end, int inner_end, int outer_start, int inner_start) {
      return s > 0 ? Joint{outer_end, inner_end, outer_start, inner_start}
                   : Joint{inner_end, outer_end, inner_start, outer_start};
    };
    if (crossing && (slight || mitre)) {
      const int outer = corner(p, m), inner = corner(p, m * -1);
      return joint(outer, inner, outer, inner);
    }
    int inner_end, inner_start;
    uint32_t hub;
    if (crossing) {
      inner_end = inner_start = corner(p, m * -1);
      hub = vtx(inner_end, 0);
    } else {
      inner_end = corner(p, o0 * -1);
      inner_start = corner(p, o1 * -1);
      hub = point(p, a_in_);
    }
    const int a = corner(p, o0), b = corner(p, o1);
    if (join_ == geometry::LineJoin::Round) {
      const float t0 = std::atan2(o0.y, o0.x);
      float sweep = std::atan2(o1.y, o1.x) - t0;
      while (sweep > PI) sweep -= 2 * PI;
      while (sweep < -PI) sweep += 2 * PI;
      if (std::fabs(x) < 1e-6f) sweep = PI;  // a turn back: a half circle
      round(p, hub, a, b, t0, sweep);
    } else if (mitre) {
      const int mc = corner(p, m);
      out_.triangle(hub, vtx(a, 0), vtx(mc, 0));
      out_.triangle(hub, vtx(mc, 0), vtx(b, 0));
      edge(a, mc);
      edge(mc, b);
    } else {
      out_.triangle(hub, vtx(a, 0), vtx(b, 0));
      edge(a, b);
    }
    return joint(a, inner_end, b, inner_start);
  }

  // The anti-aliased end of a butt or square cap: the core stopped at the
  // corners `left` and `right` (around `c`), the outline ends `inset`
  // further along `u`.
  void flat_end(int left, int right, V2 c, V2 u, float inset) {
    const V2 n = perp(u), f = c + u * (inset + 0.5f);
    // Seen along u, `left` may lie on either side of n.
    const float side = dot(corners_[size_t(left)].at[1] - c, n) >= 0 ? 1.0f : -1.0f;
    const uint32_t fl0 = point(f + n * (side * r_[0]), 0), fr0 = point(f - n * (side * r_[0]), 0);
    rim_quad(vtx(left, 0), vtx(right, 0), fr0, fl0);
    // The corners fade along both directions; a centre vertex at a quarter
    // of the coverage follows the product of the two falloffs closely.
    for (int k : {left, right}) {
      const float sk = k == left ? side : -side;
      const V2 mid = (c + f) * 0.5f + n * (sk * (r_[0] + r_[1]) * 0.5f);
      const uint32_t centre = point(mid, a_in_ / 4);
      const uint32_t q[4] = {vtx(k, 0), vtx(k, 1), point(f + n * (sk * r_[1]), 0), k == left ? fl0 : fr0};
      for (int i = 0; i < 4; ++i) rim_triangle(centre, q[i], q[(i + 1) % 4]);
    }
  }

  // Cuts `by` off the start of an open polyline, along its length.
  static void trim_front(std::vector<V2>& p, float by) {
    size_t i = 0;
    while (i + 1 < p.size()) {
      const float l = length(p[i + 1] - p[i]);
      if (l > by) {
        p[i] = p[i] + (p[i + 1] - p[i]) * (by / l);
        break;
      }
      by -= l;
      ++i;
    }
    p.erase(p.begin(), p.begin() + std::ptrdiff_t(std::min(i, p.size() - 1)));
  }

  void line(std::vector<V2>& p, bool closed, float extend) {
    corners_.clear();
    const bool flat = cap_ != geometry::LineCap::Round;
    float inset = 0;
    V2 u_first{1, 0}, u_last{1, 0};
    if (!closed) {
      u_first = unit(p[1] - p[0]);
      u_last = unit(p[p.size() - 1] - p[p.size() - 2]);
      p[0] = p[0] - u_first * extend;
      p.back() = p.back() + u_last * extend;
      if (flat) {
        // The core stops half a pixel short of each end, where the end's
        // fringe takes over.
        float total = 0;
        for (size_t i = 0; i + 1 < p.size(); ++i) total += length(p[i + 1] - p[i]);
        inset = std::min(0.5f, total / 2);
        trim_front(p, inset);
        std::reverse(p.begin(), p.end());
        trim_front(p, inset);
        std::reverse(p.begin(), p.end());
        dedupe(p, false);
        if (p.size() < 2) {
          const V2 m = perp(u_first);
          const int l = corner(p[0], m), r = corner(p[0], m * -1);
          flat_end(l, r, p[0], u_first * -1, inset);
          flat_end(l, r, p[0], u_first, inset);
          return;
        }
        u_first = unit(p[1] - p[0]);
        u_last = unit(p[p.size() - 1] - p[p.size() - 2]);
      }
    }
    const size_t n = p.size();
    const size_t segs = closed ? n : n - 1;
    dir_.resize(segs);
    len_.resize(segs);
    for (size_t i = 0; i < segs; ++i) {
      const V2 e = p[(i + 1) % n] - p[i];
      len_[i] = length(e);
      dir_[i] = len_[i] > 0 ? e * (1 / len_[i]) : V2{1, 0};
    }
    joints_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      if (!closed && (i == 0 || i == n - 1)) continue;
      const size_t prev = (i + segs - 1) % segs;
      joints_[i] = join(p[i], dir_[prev], dir_[i], len_[prev], len_[i]);
    }
    if (!closed) {
      const V2 m0 = perp(u_first), m1 = perp(u_last);
      const int l0 = corner(p[0], m0), r0 = corner(p[0], m0 * -1);
      const int l1 = corner(p[n - 1], m1), r1 = corner(p[n - 1], m1 * -1);
      joints_[0].start_left = l0;
      joints_[0].start_right = r0;
      joints_[n - 1].end_left = l1;
      joints_[n - 1].end_right = r1;
      capping_ = true;
      if (flat) {
        flat_end(l0, r0, p[0], u_first * -1, inset);
        flat_end(l1, r1, p[n - 1], u_last, inset);
      } else {
        round(p[0], point(p[0], a_in_), l0, r0, std::atan2(m0.y, m0.x), PI);
        round(p[n - 1], point(p[n - 1], a_in_), r1, l1, std::atan2(-m1.y, -m1.x), PI);
      }
      capping_ = false;
    }
    for (size_t i = 0; i < segs; ++i) segment(joints_[i], joints_[(i + 1) % n]);
  }

  Mesh& out_;
  geometry::LineCap cap_;
  geometry::LineJoin join_;
  float miter_limit_, tol_;
  float h_, r_[2], a_in_;
  std::vector<V2> dir_;
  std::vector<float> len_;
  std::vector<Joint> joints_;
  std::vector<Corner> corners_;
  std::vector<uint32_t> fringe_, cap_fringe_;
  bool capping_ = false;
};

// Splits a polyline into its dashes, as cairo does: the pattern starts again
// on every sub-path, an odd count repeats with on and off swapped, and a
// closed line whose first and last dashes are both on joins them.
template <class Emit>
void dashes(const Polyline& line, const geometry::Dash& dash, float scale, Emit&& emit) {
  float segs[4];
  float total = 0;
  for (int i = 0; i < dash.count; ++i) {
    segs[i] = std::max(dash.segments[size_t(i)], 0.0f) * scale;
    total += segs[i];
  }
  if (dash.count & 1) total *= 2;
  float offset = std::fmod(dash.offset * scale, total);
  if (offset < 0) offset += total;
  if (!(offset > 0)) offset = 0;
  int index = 0;
  bool on = true;
  while (offset > 0 && offset >= segs[index]) {
    offset -= segs[index];
    on = !on;
    if (++index == dash.count) index = 0;
  }
  float remain = segs[index] - offset;
  const bool starts_on = on;

  std::vector<std::vector<V2>> pieces;
  std::vector<V2> dirs;
  std::vector<V2> cur;
  const auto& pts = line.points;
  const size_t n = pts.size();
  const size_t edges = line.closed ? n : n - 1;
  if (on) cur.push_back(v2(pts[0]));
  V2 last_dir{1, 0};
  for (size_t e = 0; e < edges; ++e) {
    V2 a = v2(pts[e]), b = v2(pts[(e + 1) % n]);
    float len = length(b - a);
    if (len <= 0) continue;
    V2 u = (b - a) * (1 / len);
    last_dir = u;
    float pos = 0;
    int guard = 0;
    while (len - pos > remain && guard++ < 100000) {
      pos += remain;
      V2 p = a + u * pos;
      if (on) {
        cur.push_back(p);
        pieces.push_back(std::move(cur));
        dirs.push_back(u);
        cur.clear();
      } else {
        cur.push_back(p);
      }
      on = !on;
      if (++index == dash.count) index = 0;
      remain = segs[index];
    }
    remain -= len - pos;
    if (on) cur.push_back(b);
  }
  if (on && !cur.empty()) {
    if (line.closed && starts_on && !pieces.empty()) {
      // The last dash runs on into the first one.
      cur.insert(cur.end(), pieces[0].begin() + 1, pieces[0].end());
      pieces[0] = std::move(cur);
    } else {
      pieces.push_back(std::move(cur));
      dirs.push_back(last_dir);
    }
  }
  for (size_t i = 0; i < pieces.size(); ++i) emit(pieces[i], i < dirs.size() ? dirs[i] : last_dir);
}

bool convex(const std::vector<V2>& p) {
  const size_t n = p.size();
  if (n < 3) return false;
  int sign = 0;
  float turning = 0;
  for (size_t i = 0; i < n; ++i) {
    V2 a = p[i], b = p[(i + 1) % n], c = p[(i + 2) % n];
    V2 e0 = b - a, e1 = c - b;
    float x = cross(e0, e1);
    turning += std::atan2(x, dot(e0, e1));
    if (std::fabs(x) < 1e-6f * length(e0) * length(e1)) continue;
    int s = x > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    else if (s != sign) return false;
  }
  return std::fabs(turning) < 3 * PI;  // one turn, not a star
}

struct Box {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  void add(V2 p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool overlaps(const Box& o) const { return x0 < o.x1 + 1 && o.x0 < x1 + 1 && y0 < o.y1 + 1 && o.y0 < y1 + 1; }
};

void convex_fill(const std::vector<V2>& p, const Box& box, Mesh& out) {
  const size_t n = p.size();
  float area = 0;
  for (size_t i = 0; i < n; ++i) area += cross(p[i], p[(i + 1) % n]);
  const float o = area > 0 ? -1.0f : 1.0f;  // turns a left normal into an outward one
  // Shapes narrower than a pixel keep their outline and fade as a whole.
  const float k = std::clamp(std::min(box.x1 - box.x0, box.y1 - box.y0), 0.0f, 1.0f);
  const float inset = k < 1 ? 0 : 0.5f, core_alpha = k;
  const uint32_t base = uint32_t(out.vertices.size());
  for (size_t i = 0; i < n; ++i) {
    V2 prev = p[(i + n - 1) % n], cur = p[i], next = p[(i + 1) % n];
    V2 n0 = perp(unit(cur - prev)) * o, n1 = perp(unit(next - cur)) * o;
    V2 m = (n0 + n1) * (1 / std::max(1 + dot(n0, n1), 0.05f));
    float ml = length(m);
    if (ml > 4) m = m * (4 / ml);
    out.add((cur - m * inset).x, (cur - m * inset).y, core_alpha);
    out.add((cur + m * 0.5f).x, (cur + m * 0.5f).y, 0);
  }
  for (size_t i = 1; i + 1 < n; ++i) out.triangle(base, base + uint32_t(2 * i), base + uint32_t(2 * (i + 1)));
  for (size_t i = 0; i < n; ++i) {
    uint32_t a = base + uint32_t(2 * i), b = base + uint32_t(2 * ((i + 1) % n));
    out.quad(a, b, b + 1, a + 1);
  }
}

// The winding number of the contours around p.
int winding(const std::vector<std::vector<V2>>& polys, V2 p) {
  int w = 0;
  for (const auto& poly : polys) {
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      const V2 a = poly[i], b = poly[(i + 1) % n];
      if (a.y <= p.y) {
        if (b.y > p.y && cross(b - a, p - a) > 0) ++w;
      } else if (b.y <= p.y && cross(b - a, p - a) < 0) {
        --w;
      }
    }
  }
  return w;
}

// The pieces of the contours' edges with the fill on one side only. True
// when that is every edge whole, and no contour crosses another or itself.
// Past a few hundred edges the search costs more than the rare artefact it
// avoids, and every edge counts as outline.
bool boundary(const std::vector<std::vector<V2>>& polys, geometry::FillRule rule,
              std::vector<std::pair<V2, V2>>& out) {
  std::vector<std::pair<V2, V2>> edges;
  for (const auto& poly : polys)
    for (size_t i = 0; i < poly.size(); ++i) edges.push_back({poly[i], poly[(i + 1) % poly.size()]});
  if (edges.size() > 256) return true;
  auto inside = [&](V2 p) {
    const int w = winding(polys, p);
    return rule == geometry::FillRule::EvenOdd ? (w & 1) != 0 : w != 0;
  };
  bool simple = true;
  std::vector<float> cuts;
  for (size_t i = 0; i < edges.size(); ++i) {
    const V2 a = edges[i].first, d = edges[i].second - a;
    cuts.assign({0.0f, 1.0f});
    for (size_t j = 0; j < edges.size(); ++j) {
      if (j == i) continue;
      const V2 c = edges[j].first, e = edges[j].second - c;
      const float den = cross(d, e);
      if (std::fabs(den) < 1e-9f) continue;
      const float t = cross(c - a, e) / den, u = cross(c - a, d) / den;
      if (t > 1e-4f && t < 1 - 1e-4f && u > -1e-4f && u < 1 + 1e-4f) cuts.push_back(t);
    }
    if (cuts.size() > 2) simple = false;
    std::sort(cuts.begin(), cuts.end());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const V2 p = a + d * cuts[k], q = a + d * cuts[k + 1];
      const V2 mid = (p + q) * 0.5f, side = perp(unit(q - p)) * 0.01f;
      if (inside(mid + side) != inside(mid - side)) out.push_back({p, q});
      else simple = false;
    }
  }
  return simple;
}

}  // namespace

void flatten(const geometry::Path& path, const Transform& t, std::vector<Polyline>& out, float tolerance) {
  if (!finite(path)) return;
  using K = geometry::PathOp::Kind;
  const size_t first = out.size();
  Flattener f(t, out, tolerance);
  for (const auto& op : path.ops()) {
    switch (op.kind) {
      case K::Move: f.move_to({op.a, op.b}); break;
      case K::Line:
      case K::Graph: f.line_to({op.a, op.b}); break;
      case K::Arc: f.arc({op.a, op.b}, std::max(op.c, 0.0f), op.d, op.e); break;
      case K::Circle:
        f.new_sub_path();
        f.arc({op.a, op.b}, std::max(op.c, 0.0f), 0, 2 * PI);
        f.close();
        break;
      case K::Rect:
        f.move_to({op.a, op.b});
        f.line_to({op.a + op.c, op.b});
        f.line_to({op.a + op.c, op.b + op.d});
        f.line_to({op.a, op.b + op.d});
        f.close();
        break;
      case K::Close: f.close(); break;
    }
  }
  // A move with neither a segment nor a close after it draws nothing, as in
  // cairo; a zero-length segment or a closed point still draws a cap.
  out.erase(std::remove_if(out.begin() + long(first), out.end(),
                           [](const Polyline& l) { return l.points.size() == 1 && !l.closed; }),
            out.end());
}

void stroke(const std::vector<Polyline>& lines, const geometry::Stroke& style, float width, float dash_scale, Mesh& out,
            float miter_limit, float tolerance) {
  if (!(width > 0) || !std::isfinite(width)) return;
  Stroker s(style, width, out, miter_limit, tolerance);
  bool dashed = false;
  for (int i = 0; i < style.dash.count; ++i) dashed |= style.dash.segments[size_t(i)] > 0;
  std::vector<V2> pts;
  for (const Polyline& line : lines) {
    if (line.points.empty()) continue;
    if (dashed) {
      dashes(line, style.dash, dash_scale, [&](std::vector<V2>& piece, V2 dir) { s.piece(piece, false, dir, true); });
      continue;
    }
    pts.clear();
    for (Point p : line.points) pts.push_back(v2(p));
    s.piece(pts, line.closed, {1, 0}, false);
  }
  s.finish();
}

void fill(const std::vector<Polyline>& contours, geometry::FillRule rule, FillMesh& out) {
  std::vector<std::vector<V2>> polys;
  std::vector<Box> boxes;
  Box all;
  for (const Polyline& c : contours) {
    std::vector<V2> p;
    for (Point q : c.points) p.push_back(v2(q));
    dedupe(p, true);
    if (p.size() < 3) continue;
    Box b;
    for (V2 q : p) b.add(q);
    if (!(b.x1 - b.x0 > 0 && b.y1 - b.y0 > 0)) continue;  // no area
    all.add({b.x0, b.y0});
    all.add({b.x1, b.y1});
    polys.push_back(std::move(p));
    boxes.push_back(b);
  }
  if (polys.empty()) return;
  out.bounds = {all.x0 - 1, all.y0 - 1, all.x1 - all.x0 + 2, all.y1 - all.y0 + 2};

  bool simple = polys.size() <= 32;
  for (size_t i = 0; simple && i < polys.size(); ++i) {
    simple = convex(polys[i]);
    for (size_t j = 0; simple && j < i; ++j) simple = !boxes[i].overlaps(boxes[j]);
  }
  if (simple) {
    for (size_t i = 0; i < polys.size(); ++i) convex_fill(polys[i], boxes[i], out.direct);
    return;
  }
  for (const auto& p : polys) {
    const size_t n = p.size();
    const uint32_t base = uint32_t(out.fan.vertices.size());
    for (V2 q : p) out.fan.add(q.x, q.y, 1);
    for (size_t i = 1; i + 1 < n; ++i) out.fan.triangle(base, base + uint32_t(i), base + uint32_t(i + 1));
  }
  // The fringe goes only along the outline: where contours cross or
  // overlap, parts of edges lie inside the fill on both sides.
  std::vector<std::pair<V2, V2>> outline;
  const bool simple_outline = boundary(polys, rule, outline);
  for (Mesh* m : {&out.fringe_inside, &out.fringe_outside}) {
    const float rim = m == &out.fringe_inside ? 1.0f : 0.0f;
    if (simple_outline) {
      // A ring half a pixel to each side of each contour, mitred at its
      // corners so that it covers each pixel near the outline once.
      for (const auto& p : polys) {
        const size_t n = p.size();
        const uint32_t first = uint32_t(m->vertices.size());
        for (size_t i = 0; i < n; ++i) {
          const V2 prev = p[(i + n - 1) % n], cur = p[i], next = p[(i + 1) % n];
          const V2 n0 = perp(unit(cur - prev)), n1 = perp(unit(next - cur));
          V2 o = (n0 + n1) * (0.5f / std::max(1 + dot(n0, n1), 0.05f));
          const float ol = length(o);
          if (ol > 2) o = o * (2 / ol);
          m->add(cur.x, cur.y, 0.5f);
          m->add((cur + o).x, (cur + o).y, rim);
          m->add((cur - o).x, (cur - o).y, rim);
        }
        for (size_t i = 0; i < n; ++i) {
          const uint32_t a = first + uint32_t(3 * i), b = first + uint32_t(3 * ((i + 1) % n));
          m->quad(a, b, b + 1, a + 1);
          m->quad(a, b, b + 2, a + 2);
        }
      }
      continue;
    }
    for (const auto& [a, b] : outline) {
      const V2 nn = perp(unit(b - a)) * 0.5f;
      const uint32_t ea = m->add(a.x, a.y, 0.5f), eb = m->add(b.x, b.y, 0.5f);
      const uint32_t pa = m->add((a + nn).x, (a + nn).y, rim), pb = m->add((b + nn).x, (b + nn).y, rim);
      const uint32_t qa = m->add((a - nn).x, (a - nn).y, rim), qb = m->add((b - nn).x, (b - nn).y, rim);
      m->quad(ea, eb, pb, pa);
      m->quad(ea, eb, qb, qa);
    }
  }
}

}  // namespace toolkit::render::tess
