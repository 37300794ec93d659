#include "toolkit/render/graph_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace toolkit::render {
namespace {

constexpr int kPlaces = 4;  // where the edges are found across a column, less one
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
constexpr int kLongRun = 8;  // rows of a run the pass across the rows blends

bool finite_ops(const geometry::Path& p) {
  for (const auto& op : p.ops())
    if (!std::isfinite(op.a) || !std::isfinite(op.b)) return false;
  return true;
}

// The part of a row, from `row` to `row + 1`, that lies below a line across
// a piece from `from` to `to` (from <= to), integrated down to `y`.
float below(float y, float from, float to) {
  if (y <= from) return 0;
  if (y >= to) return (to - from) / 2 + (y - to);
  return (y - from) * (y - from) / (2 * (to - from));
}

// Each byte of `px` times `k` / 255, rounded: the four bytes spread to
// 16 bits each in one 64-bit word, for one multiplication.
uint32_t scaled(uint32_t px, uint32_t k) {
  constexpr uint64_t kBytes = 0x00FF00FF00FF00FFull;
  uint64_t x = ((uint64_t(px) << 24) | px) & kBytes;  // 16-bit lanes, from the top: A, G, R, B
  x = x * k + 0x0080008000800080ull;
  x = ((x + ((x >> 8) & kBytes)) >> 8) & kBytes;
  return uint32_t(x | (x >> 24));
}

// A colour as a premultiplied 0xAARRGGBB word.
uint32_t premultiplied(Color c) {
  const float a = std::clamp(c.a, 0.0f, 1.0f);
  const auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return byte(a) << 24 | byte(c.r * a) << 16 | byte(c.g * a) << 8 | byte(c.b * a);
}

// The runs of one primitive, for the pass across the rows: `s` over each
// pixel of the rows [first[c], last[c]) of each column c in [from, to),
// the pixels beneath kept by `keep` / 255.
struct Runs {
  uint32_t* pixels;
  std::size_t stride;
  const int *first, *last;
  int from, to;
  uint32_t s, keep;
};

// The pass across the rows [top, bottom), `Bytes` of pixels at a time in
// vectors of that size, the last few columns one by one. A pixel's bytes
// are taken two to a 16-bit lane.
template <int Bytes>
[[gnu::always_inline]] inline void blend_rows(const Runs& r, int top, int bottom) {
  typedef uint32_t Words __attribute__((vector_size(Bytes)));
  typedef int32_t Ints __attribute__((vector_size(Bytes)));
  typedef uint16_t Halves __attribute__((vector_size(Bytes)));
  constexpr int n = Bytes / 4;
  const uint16_t keep = uint16_t(r.keep);
  for (int row = top; row < bottom; ++row) {
    uint32_t* const line = r.pixels + std::size_t(row) * r.stride;
    int c = r.from;
    for (; c + n <= r.to; c += n) {
      Ints first, last;
      Words d;
      std::memcpy(&first, r.first + c, Bytes);
      std::memcpy(&last, r.last + c, Bytes);
      std::memcpy(&d, line + c, Bytes);
      const Words in = Words((first <= row) & (last > row));
      Halves rb = (Halves(d) & 0xFF) * keep + 0x80, ag = (Halves(d) >> 8) * keep + 0x80;
      rb = (rb + (rb >> 8)) >> 8;
      ag = (ag + (ag >> 8)) & 0xFF00;
      const Words out = ((Words(rb | ag) + r.s) & in) | (d & ~in);
      std::memcpy(line + c, &out, Bytes);
    }
    for (; c < r.to; ++c)
      if (r.first[c] <= row && row < r.last[c]) line[c] = r.s + scaled(line[c], r.keep);
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void blend_rows_avx2(const Runs& r, int top, int bottom) { blend_rows<32>(r, top, bottom); }
#endif

void blend_runs_across(const Runs& r, int top, int bottom) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return blend_rows_avx2(r, top, bottom);
#endif
  blend_rows<16>(r, top, bottom);
}

}  // namespace

bool is_graph(const geometry::Primitive& p) {
  using K = geometry::PathOp::Kind;
  const auto& ops = p.path.ops();
  if (ops.size() < 2 || ops[0].kind != K::Move || !finite_ops(p.path)) return false;
  const bool fill = std::holds_alternative<geometry::Fill>(p.paint);
  for (std::size_t i = 1; i < ops.size(); ++i) {
    const bool last = i + 1 == ops.size();
    if (ops[i].kind == K::Close && fill && last) continue;
    if (ops[i].kind != K::Graph || ops[i].a < ops[i - 1].a) return false;
  }
  if (fill) return std::holds_alternative<Color>(std::get<geometry::Fill>(p.paint).style);
  const auto& st = std::get<geometry::Stroke>(p.paint);
  return std::holds_alternative<Color>(st.style) && st.width > 0 && std::isfinite(st.width) &&
         st.cap == geometry::LineCap::Round && st.join == geometry::LineJoin::Round && st.dash.count == 0;
}

bool is_graph(const geometry::GeometryData& g) {
  if (g.primitives.empty()) return false;
  for (const auto& p : g.primitives)
    if (!is_graph(p)) return false;
  return true;
}

void GraphRaster::cover_band(const Segment& s, float x, float& top, float& bottom) {
  if (x >= s.top.x0 && x <= s.top.x1) top = std::min(top, s.top.y0 + (x - s.top.x0) * s.slope);
  if (x >= s.bottom.x0 && x <= s.bottom.x1) bottom = std::max(bottom, s.bottom.y0 + (x - s.bottom.x0) * s.slope);
}

void GraphRaster::begin(uint32_t* pixels, std::size_t stride, DeviceArea area) {
  area_ = area;
  pixels_ = pixels;
  stride_ = stride;
  coverage_.assign(std::size_t(std::max(area.height, 0)) + 1, 0.0f);
  steps_.assign(coverage_.size(), 0.0f);
  slopes_.assign(coverage_.size(), 0.0f);
  run_first_.assign(std::size_t(std::max(area.width, 0)), 0);
  run_last_.assign(run_first_.size(), 0);
  run_columns_from_ = run_columns_to_ = 0;
  run_pixels_ = 0;
  painted_ = false;
}

void GraphRaster::begin(DeviceArea area) {
  picture_.assign(area.empty() ? 0 : std::size_t(area.width) * std::size_t(area.height), 0u);
  begin(picture_.data(), std::size_t(std::max(area.width, 0)), area);
}

void GraphRaster::paint(const geometry::Primitive& p, Vector offset, float scale) {
  if (area_.empty()) return;
  points_.clear();
  for (const auto& op : p.path.ops()) {
    if (op.kind == geometry::PathOp::Kind::Close) continue;
    points_.push_back({(op.a + offset.x) * scale - float(area_.x), (op.b + offset.y) * scale - float(area_.y)});
  }
  const auto* st = std::get_if<geometry::Stroke>(&p.paint);
  const uint32_t src = premultiplied(st ? std::get<Color>(st->style) : std::get<Color>(std::get<geometry::Fill>(p.paint).style));
  for (uint32_t m = 0; m < 256; ++m) shades_[m] = scaled(src, m);
  if (st) {
    stroke(st->width * scale / 2);
  } else {
    fill();
  }
}

template <class Edges>
void GraphRaster::cover_columns(int from, int to, Edges&& edges) {
  float top[kPlaces + 1], bottom[kPlaces + 1];
  edges(float(from), top[kPlaces], bottom[kPlaces]);
  for (int column = from; column < to; ++column) {
    top[0] = top[kPlaces], bottom[0] = bottom[kPlaces];  // where the column before ended
    for (int k = 1; k <= kPlaces; ++k) edges(float(column) + float(k) / kPlaces, top[k], bottom[k]);
    cover_column(column, top, bottom);
  }
  blend_runs();
}

void GraphRaster::stroke(float r) {
  segments_.clear();
  for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
    const Point a = points_[i], b = points_[i + 1];
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(b.x > a.x) || !(length > 0)) continue;  // upright: the discs at its ends cover it
    const float ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    // The sides, r up and down from the piece along its normal (uy, -ux).
    const float across = r * uy;
    segments_.push_back({{a.x + across, b.x + across, a.y - r * ux}, {a.x - across, b.x - across, a.y + r * ux},
                         std::min(a.x + across, a.x - across), std::max(b.x + across, b.x - across), uy / ux});
  }
  const float x_min = points_.front().x - r, x_max = points_.back().x + r;
  std::size_t first_segment = 0, first_point = 0;
  // The rows the stroke covers at x: the bands of the pieces and the discs
  // of the joins and caps that reach it.
  const auto edges = [&](float x, float& top, float& bottom) {
    x = std::clamp(x, x_min, x_max);
    top = std::numeric_limits<float>::infinity();
    bottom = -top;
    while (first_segment < segments_.size() && segments_[first_segment].x1 < x) ++first_segment;
    for (std::size_t i = first_segment; i < segments_.size() && segments_[i].x0 <= x; ++i)
      cover_band(segments_[i], x, top, bottom);
    while (first_point < points_.size() && points_[first_point].x + r < x) ++first_point;
    for (std::size_t i = first_point; i < points_.size() && points_[i].x - r <= x; ++i) {
      const float dx = x - points_[i].x;
      if (dx * dx > r * r) continue;
      const float h = std::sqrt(r * r - dx * dx);
      top = std::min(top, points_[i].y - h);
      bottom = std::max(bottom, points_[i].y + h);
    }
    if (!(top <= bottom)) top = bottom = kNone;
  };
  const int from = std::max(0, int(std::floor(x_min))), to = std::min(area_.width, int(std::ceil(x_max)));
  // Outside the stroke's reach a piece has no width.
  const auto place = [&](float x, float& top, float& bottom) {
    edges(x, top, bottom);
    if (x < x_min || x > x_max) top = kNone;
  };
  cover_columns(from, to, place);
}

void GraphRaster::fill() {
  const Point first = points_.front(), last = points_.back();
  if (!(last.x > first.x)) return;
  std::size_t segment = 0;
  // The rows between the graph and the straight line from its last point back to its first.
  const auto edges = [&](float x, float& top, float& bottom) {
    if (x < first.x || x > last.x) {
      top = bottom = kNone;
      return;
    }
    while (segment + 2 < points_.size() && points_[segment + 1].x <= x) ++segment;
    const Point a = points_[segment], b = points_[segment + 1];
    const float graph = b.x > a.x ? a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x) : b.y;
    const float chord = first.y + (last.y - first.y) * (x - first.x) / (last.x - first.x);
    top = std::min(graph, chord);
    bottom = std::max(graph, chord);
  };
  const int from = std::max(0, int(std::floor(first.x))), to = std::min(area_.width, int(std::ceil(last.x)));
  cover_columns(from, to, edges);
}

void GraphRaster::cover_column(int column, const float* top, const float* bottom) {
  spans_.clear();
  constexpr float weight = 1.0f / kPlaces;
  // Pieces in a row whose edges make one straight line (within a 64th of a
  // pixel at every place between them) go as one ramp: the pieces of one
  // band, a flat top, the bottom of a fill.
  struct Edge {
    float y[kPlaces + 1];  // the edge at the places it passes, from the left
    float at[kPlaces + 1]; // and how far those are from its left end
    int places = 0;        // none: no edge yet
    float sign = 1;        // +1 the upper edge, -1 the lower
    void flush(GraphRaster& raster) {
      if (places == 0) return;
      const float from = y[0], to = y[places - 1];
      raster.ramp(std::min(from, to), std::max(from, to), sign * at[places - 1]);
      places = 0;
    }
    void add(GraphRaster& raster, float a, float b, float w) {
      if (places > 0 && a == y[places - 1]) {
        const float width = at[places - 1] + w, slope = (b - y[0]) / width;
        bool straight = true;
        for (int k = 1; k < places && straight; ++k) straight = std::fabs(y[0] + slope * at[k] - y[k]) <= 1.0f / 64;
        if (straight) {
          y[places] = b;
          at[places++] = width;
          return;
        }
      }
      flush(raster);
      y[0] = a, at[0] = 0, y[1] = b, at[1] = w;
      places = 2;
    }
  } upper, lower;
  lower.sign = -1;
  for (int k = 0; k < kPlaces; ++k) {
    float t0 = top[k], t1 = top[k + 1], b0 = bottom[k], b1 = bottom[k + 1];
    if (std::isnan(t0) || std::isnan(t1)) {  // not next to the pieces before or after it
      upper.flush(*this);
      lower.flush(*this);
    }
    if (std::isnan(t0) && std::isnan(t1)) continue;
    // A piece the shape enters or leaves inside: the half where it is.
    float w = weight;
    if (std::isnan(t0)) t0 = t1, b0 = b1, w = weight / 2;
    if (std::isnan(t1)) t1 = t0, b1 = b0, w = weight / 2;
    upper.add(*this, t0, t1, w);
    lower.add(*this, b0, b1, w);
    if (w != weight) {
      upper.flush(*this);
      lower.flush(*this);
    }
  }
  upper.flush(*this);
  lower.flush(*this);
  if (!spans_.empty()) blend_column(column);
}

// Adds to each row `weight` times the part of it below a line crossing the
// piece from `from` to `to`: nothing above `from`, all of a row below `to`.
// The rows in between get a share that grows by the same step from row to
// row; they and the rows below go into the running sums, so that a ramp
// costs the same however many rows it crosses.
void GraphRaster::ramp(float from, float to, float weight) {
  const int rows = area_.height;
  const int top_row = int(std::floor(from)), bottom_row = int(std::floor(to));
  const auto part = [&](int row) {
    if (row < 0 || row >= rows) return;
    coverage_[std::size_t(row)] += weight * (below(float(row + 1), from, to) - below(float(row), from, to));
  };
  part(top_row);
  if (bottom_row > top_row) {
    // Rows wholly inside: weight * (row + 0.5 - from) / (to - from).
    const float step = weight / (to - from);
    const int a = std::clamp(top_row + 1, 0, rows), b = std::clamp(bottom_row, 0, rows);
    if (b > a) {
      const float first = step * (float(a) + 0.5f - from);
      steps_[std::size_t(a)] += first;
      steps_[std::size_t(b)] -= first + step * float(b - 1 - a);
      slopes_[std::size_t(a) + 1] += step;
      slopes_[std::size_t(b)] -= step;
    }
    part(bottom_row);
  }
  const int full = std::clamp(bottom_row + 1, 0, rows);
  steps_[std::size_t(full)] += weight;
  spans_.push_back({std::clamp(top_row, 0, rows - 1), std::min(full, rows - 1)});
}

// Walks the column down through the rows the ramps touched, where the
// running sums change, and the rows between them, which all take the share
// the sums hold.
void GraphRaster::blend_column(int column) {
  std::sort(spans_.begin(), spans_.end());
  uint32_t* const pixels = pixels_ + column;
  const std::size_t stride = stride_;
  const auto share = [](float c) { return uint32_t(std::clamp(c, 0.0f, 1.0f) * 255 + 0.5f); };
  float level = 0, slope = 0, rise = 0;
  int row = spans_.front().first;
  for (const auto& [from, to] : spans_) {
    if (row < from) {  // between ramps the sums hold: one colour over every row
      const uint32_t m = share(level + rise);
      const std::size_t c = std::size_t(column);
      if (m == 255 && from - row >= kLongRun && run_first_[c] == run_last_[c]) {
        run_first_[c] = row;
        run_last_[c] = from;
        if (run_columns_from_ == run_columns_to_) run_columns_from_ = column;
        run_columns_to_ = column + 1;
        run_pixels_ += std::size_t(from - row);
        painted_ = true;
      } else if (m != 0) {
        const uint32_t s = shades_[m], keep = 255 - (s >> 24);
        for (std::size_t i = std::size_t(row) * stride, end = std::size_t(from) * stride; i < end; i += stride)
          pixels[i] = s + scaled(pixels[i], keep);
        painted_ = true;
      }
      row = from;
    }
    for (; row <= to; ++row) {
      const std::size_t i = std::size_t(row);
      level += steps_[i];
      slope += slopes_[i];
      rise += slope;
      const uint32_t m = share(coverage_[i] + level + rise);
      coverage_[i] = steps_[i] = slopes_[i] = 0;
      if (m == 0) continue;
      uint32_t& px = pixels[i * stride];
      px = shades_[m] + scaled(px, 255 - (shades_[m] >> 24));
      painted_ = true;
    }
  }
  steps_[std::size_t(area_.height)] = slopes_[std::size_t(area_.height)] = 0;
}

// Row by row, across the columns with runs, each pixel kept where its
// column's run does not hold the row.
void GraphRaster::blend_runs() {
  if (run_columns_from_ == run_columns_to_) return;
  const uint32_t s = shades_[255], keep = 255 - (s >> 24);
  int first = area_.height, last = 0;
  for (int c = run_columns_from_; c < run_columns_to_; ++c) {
    if (run_first_[std::size_t(c)] == run_last_[std::size_t(c)]) continue;
    first = std::min(first, run_first_[std::size_t(c)]);
    last = std::max(last, run_last_[std::size_t(c)]);
  }
  const bool across = 2 * run_pixels_ >= std::size_t(last - first) * std::size_t(run_columns_to_ - run_columns_from_);
  if (across) {
    const Runs runs{pixels_, stride_, run_first_.data(), run_last_.data(), run_columns_from_, run_columns_to_, s, keep};
    blend_runs_across(runs, first, last);
  } else {
    for (int c = run_columns_from_; c < run_columns_to_; ++c)
      for (int row = run_first_[std::size_t(c)]; row < run_last_[std::size_t(c)]; ++row) {
        uint32_t& px = pixels_[std::size_t(row) * stride_ + std::size_t(c)];
        px = s + scaled(px, keep);
      }
  }
  std::fill(run_first_.begin() + run_columns_from_, run_first_.begin() + run_columns_to_, 0);
  std::fill(run_last_.begin() + run_columns_from_, run_last_.begin() + run_columns_to_, 0);
  run_columns_from_ = run_columns_to_ = 0;
  run_pixels_ = 0;
}

}  // namespace toolkit::render
