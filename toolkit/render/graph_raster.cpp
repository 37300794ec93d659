#include "toolkit/render/graph_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE__)
#include <immintrin.h>
#endif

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

// The edges at a column's places, or the cover of a few rows, side by side.
using Places = GraphRaster::Lanes;
typedef int32_t Indices __attribute__((vector_size(kPlaces * sizeof(int32_t))));
static_assert(sizeof(Places) == kPlaces * sizeof(float), "a lane for each place");

Places lesser(Places a, Places b) {
#if defined(__SSE__)
  return Places(_mm_min_ps(__m128(a), __m128(b)));
#else
  return a < b ? a : b;
#endif
}

Places greater(Places a, Places b) {
#if defined(__SSE__)
  return Places(_mm_max_ps(__m128(a), __m128(b)));
#else
  return a > b ? a : b;
#endif
}

Places root(Places v) {
#if defined(__SSE__)
  return Places(_mm_sqrt_ps(__m128(v)));
#else
  for (int k = 0; k < kPlaces; ++k) v[k] = std::sqrt(v[k]);
  return v;
#endif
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

typedef uint32_t Words __attribute__((vector_size(kPlaces * sizeof(uint32_t))));
typedef uint16_t Halves __attribute__((vector_size(kPlaces * sizeof(uint32_t))));

// scaled() for a few pixels, each by its own `k`.
Words scaled(Words px, Words k) {
  const Halves keep = Halves(k | k << 16);
  Halves rb = (Halves(px) & 0xFF) * keep + 0x80, ag = (Halves(px) >> 8) * keep + 0x80;
  rb = (rb + (rb >> 8)) >> 8;
  ag = (ag + (ag >> 8)) & 0xFF00;
  return Words(rb | ag);
}

bool any(Indices v) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(__m128i(v == 0)) != 0xFFFF;
#else
  return (v[0] | v[1] | v[2] | v[3]) != 0;
#endif
}

float lowest(Places v) {
  return std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
}

float highest(Places v) {
  return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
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

void GraphRaster::begin(uint32_t* pixels, std::size_t stride, DeviceArea area) {
  area_ = area;
  pixels_ = pixels;
  stride_ = stride;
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
  colour_ = premultiplied(st ? std::get<Color>(st->style) : std::get<Color>(std::get<geometry::Fill>(p.paint).style));
  if (st) {
    stroke(st->width * scale / 2);
  } else {
    fill();
  }
}

template <class Edges>
void GraphRaster::cover_columns(int from, int to, Edges&& edges) {
  float top[kPlaces + 1], bottom[kPlaces + 1];
  Places at = Places{} + float(from), t, b;
  edges(at, t, b);
  top[kPlaces] = t[kPlaces - 1], bottom[kPlaces] = b[kPlaces - 1];
  for (int column = from; column < to; ++column) {
    top[0] = top[kPlaces], bottom[0] = bottom[kPlaces];  // where the column before ended
    for (int k = 1; k <= kPlaces; ++k) at[k - 1] = float(column) + float(k) / kPlaces;
    edges(at, t, b);
    for (int k = 1; k <= kPlaces; ++k) top[k] = t[k - 1], bottom[k] = b[k - 1];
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
  // The pieces from the first that has not ended before a column's first
  // place to the first that starts after its last, and the points whose
  // discs reach that far, as the columns go on.
  std::size_t first_piece = 0, end_piece = 0, first_disc = 0, end_disc = 0;
  // The rows the stroke covers at each of the places: the bands of the
  // pieces and the discs of the joins and caps that reach it; outside the
  // stroke's reach a piece has no width.
  const auto edges = [&](const Places& at, Places& top, Places& bottom) {
    const Places x = lesser(greater(at, Places{} + x_min), Places{} + x_max);
    const float left = x[0], right = x[kPlaces - 1];
    while (first_piece < segments_.size() && segments_[first_piece].x1 < left) ++first_piece;
    end_piece = std::max(end_piece, first_piece);
    while (end_piece < segments_.size() && segments_[end_piece].x0 <= right) ++end_piece;
    while (first_disc < points_.size() && points_[first_disc].x + r < left) ++first_disc;
    end_disc = std::max(end_disc, first_disc);
    while (end_disc < points_.size() && points_[end_disc].x - r <= right) ++end_disc;
    top = Places{} + std::numeric_limits<float>::infinity();
    bottom = -top;
    for (std::size_t i = first_piece; i < end_piece; ++i) {
      const Segment& s = segments_[i];
      const Places upper = s.top.y0 + (x - s.top.x0) * s.slope, lower = s.bottom.y0 + (x - s.bottom.x0) * s.slope;
      top = ((x >= s.top.x0) & (x <= s.top.x1) & (upper < top)) ? upper : top;
      bottom = ((x >= s.bottom.x0) & (x <= s.bottom.x1) & (bottom < lower)) ? lower : bottom;
    }
    for (std::size_t i = first_disc; i < end_disc; ++i) {
      const Point p = points_[i];
      const Places dx = x - p.x, d2 = dx * dx;
      const Indices in = d2 <= r * r;
      const Places h = root(in ? r * r - d2 : Places{});
      top = (in & (p.y - h < top)) ? p.y - h : top;
      bottom = (in & (bottom < p.y + h)) ? p.y + h : bottom;
    }
    const Indices none = !(top <= bottom);
    bottom = none ? kNone : bottom;
    top = (none | (at < x_min) | (at > x_max)) ? kNone : top;
  };
  const int from = std::max(0, int(std::floor(x_min))), to = std::min(area_.width, int(std::ceil(x_max)));
  cover_columns(from, to, edges);
}

void GraphRaster::fill() {
  const Point first = points_.front(), last = points_.back();
  if (!(last.x > first.x)) return;
  std::size_t segment = 0;
  // The rows between the graph and the straight line from its last point back to its first.
  const auto edge = [&](float x, float& top, float& bottom) {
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
  const auto edges = [&](const Places& at, Places& top, Places& bottom) {
    for (int k = 0; k < kPlaces; ++k) {
      float t, b;
      edge(at[k], t, b);
      top[k] = t, bottom[k] = b;
    }
  };
  const int from = std::max(0, int(std::floor(first.x))), to = std::min(area_.width, int(std::ceil(last.x)));
  cover_columns(from, to, edges);
}

// Each piece of the column, between two places, covers of a row the part
// below its upper edge less the part below its lower edge, times its share
// of the column; the rows wholly between all the upper edges and all the
// lower ones take the sum of the shares.
void GraphRaster::cover_column(int column, const float* top, const float* bottom) {
  constexpr float weight = 1.0f / kPlaces;
  Places t0, t1, b0, b1;
  std::memcpy(&t0, top, sizeof t0);
  std::memcpy(&t1, top + 1, sizeof t1);
  std::memcpy(&b0, bottom, sizeof b0);
  std::memcpy(&b1, bottom + 1, sizeof b1);
  const Indices left_out = t0 != t0, right_out = t1 != t1;  // NaN: that place is outside the shape
  const Indices in = ~(left_out & right_out);
  if (!any(in)) return;
  // A piece the shape enters or leaves inside: the half where it is.
  const Places w = in ? ((left_out | right_out) ? Places{} + weight / 2 : Places{} + weight) : Places{};
  t0 = left_out ? t1 : t0, b0 = left_out ? b1 : b0;
  t1 = right_out ? t0 : t1, b1 = right_out ? b0 : b1;
  const Places inf = Places{} + std::numeric_limits<float>::infinity();
  EdgeLanes& upper = edges_[0];
  EdgeLanes& lower = edges_[1];
  upper.set(in ? t0 : Places{}, in ? t1 : Places{}, w);
  lower.set(in ? b0 : Places{}, in ? b1 : Places{}, -w);
  if (!any(left_out | right_out)) {
    // An edge straight across the column (within a 64th of a pixel at each
    // place) goes as one line.
    const auto straight = [](const float* y) {
      Places along;
      std::memcpy(&along, y + 1, sizeof along);
      const Places off = along - (y[0] + (y[kPlaces] - y[0]) * Places{0.25f, 0.5f, 0.75f, 1});
      return !any((off > 1.0f / 64) | (off < -1.0f / 64));
    };
    if (straight(top)) upper.merge(top[0], top[kPlaces]);
    if (straight(bottom)) lower.merge(bottom[0], bottom[kPlaces]);
  }
  const float upper_low = lowest(in ? lesser(t0, t1) : inf), upper_high = highest(in ? greater(t0, t1) : -inf);
  const float lower_low = lowest(in ? lesser(b0, b1) : inf), lower_high = highest(in ? greater(b0, b1) : -inf);
  const float share = w[0] + w[1] + w[2] + w[3];
  const int rows = area_.height;
  const int first = std::max(int(std::floor(upper_low)), 0), last = std::min(int(std::floor(lower_high)), rows - 1);
  if (first > last) return;
  // The rows every piece covers whole: from the last upper edge down to the first lower one.
  const int whole_from = std::clamp(int(std::ceil(upper_high)), first, last + 1);
  const int whole_to = std::clamp(int(std::floor(lower_low)), whole_from, last + 1);
  // A few whole rows go with the rest, a few rows at a time.
  if (whole_to - whole_from < kPlaces) return cover_rows(column, first, last + 1, 2, 0);
  cover_rows(column, first, whole_from, 1, 0);  // above every lower edge
  cover_whole(column, whole_from, whole_to, share);
  cover_rows(column, whole_to, last + 1, -1, share);  // below every upper edge
}

void GraphRaster::EdgeLanes::set(Lanes a, Lanes b, Lanes share) {
  const Places low = lesser(a, b), high = greater(a, b);
  const Places span = high > low ? high - low : Places{} + 1;  // 1 where flat: no division by 0
  const Places spreads = high > low ? 0.5f / span : Places{};
  std::memcpy(from, &low, sizeof from);
  std::memcpy(to, &high, sizeof to);
  std::memcpy(spread, &spreads, sizeof spread);
  std::memcpy(weight, &share, sizeof weight);
  count = kPlaces;
}

void GraphRaster::EdgeLanes::merge(float a, float b) {
  from[0] = std::min(a, b), to[0] = std::max(a, b);
  spread[0] = to[0] > from[0] ? 0.5f / (to[0] - from[0]) : 0.0f;
  weight[0] = weight[0] + weight[1] + weight[2] + weight[3];
  count = 1;
}

// Each edge adds its weight times the part of each row below its line, the
// rows below it all of the weight.
void GraphRaster::cover_rows(int column, int from, int to, int which, float held) {
  uint32_t* const pixels = pixels_ + column;
  const Places offsets{0, 1, 2, 3};
  const int first_edges = which == -1 ? 1 : 0, end_edges = which == 1 ? 1 : 2;
  for (int row = from; row < to; row += kPlaces) {
    const float top = float(row);
    Places cover = Places{} + held;
    for (int e = first_edges; e < end_edges; ++e) {
      const EdgeLanes& edges = edges_[e];
      for (int k = 0; k < edges.count; ++k) {
        const float lo = edges.from[k] - top, hi = edges.to[k] - top, w = edges.weight[k];
        if (hi <= 0) {  // every row of the block below the line
          cover += w;
          continue;
        }
        if (lo >= kPlaces) continue;  // every row above it
        // The area below the line down to y: a triangle from `from` to `to`,
        // then all of the row; at the rows' tops and at the last's bottom.
        const float spread = edges.spread[k];
        const auto below = [&](Places y) {
          const Places inside = lesser(greater(y, Places{} + lo), Places{} + hi) - lo, past = greater(y - hi, Places{});
          return inside * inside * spread + past;
        };
        const auto below_one = [&](float y) {
          const float inside = std::min(std::max(y, lo), hi) - lo, past = std::max(y - hi, 0.0f);
          return inside * inside * spread + past;
        };
        const Places tops = below(offsets);
        const Places bottoms = __builtin_shufflevector(tops, Places{} + below_one(kPlaces), 1, 2, 3, 4);
        cover += w * (bottoms - tops);
      }
    }
    cover = lesser(greater(cover, Places{}), Places{} + 1);
    Indices m = __builtin_convertvector(cover * 255 + 0.5f, Indices);
    m = (offsets < float(to - row)) ? m : Indices{};
    if (!any(m)) continue;
    painted_ = true;
    uint32_t* const at = pixels + std::size_t(row) * stride_;
    const std::size_t s1 = stride_, s2 = 2 * stride_, s3 = 3 * stride_;
    const Words shade = scaled(Words{} + colour_, Words(m));
    if (row + kPlaces <= area_.height) {
      Words px{at[0], at[s1], at[s2], at[s3]};
      px = shade + scaled(px, 255 - (shade >> 24));
      at[0] = px[0], at[s1] = px[1], at[s2] = px[2], at[s3] = px[3];
    } else {
      for (int k = 0; k < area_.height - row; ++k) {
        uint32_t& p = at[std::size_t(k) * stride_];
        p = shade[k] + scaled(p, 255 - (shade[k] >> 24));
      }
    }
  }
}

// A long run of full colour goes to the pass across the rows.
void GraphRaster::cover_whole(int column, int from, int to, float share) {
  const uint32_t m = uint32_t(std::clamp(share, 0.0f, 1.0f) * 255 + 0.5f);
  if (m == 0) return;
  painted_ = true;
  const std::size_t c = std::size_t(column);
  if (m == 255 && to - from >= kLongRun && run_first_[c] == run_last_[c]) {
    run_first_[c] = from;
    run_last_[c] = to;
    if (run_columns_from_ == run_columns_to_) run_columns_from_ = column;
    run_columns_to_ = column + 1;
    run_pixels_ += std::size_t(to - from);
    return;
  }
  uint32_t* const pixels = pixels_ + column;
  const uint32_t s = scaled(colour_, m), keep = 255 - (s >> 24);
  for (std::size_t i = std::size_t(from) * stride_, end = std::size_t(to) * stride_; i < end; i += stride_)
    pixels[i] = s + scaled(pixels[i], keep);
}

// Row by row, across the columns with runs, each pixel kept where its
// column's run does not hold the row.
void GraphRaster::blend_runs() {
  if (run_columns_from_ == run_columns_to_) return;
  const uint32_t s = colour_, keep = 255 - (s >> 24);
  int first = area_.height, last = 0;
  for (int c = run_columns_from_; c < run_columns_to_; ++c) {
    if (run_first_[std::size_t(c)] == run_last_[std::size_t(c)]) continue;
    first = std::min(first, run_first_[std::size_t(c)]);
    last = std::max(last, run_last_[std::size_t(c)]);
  }
  const bool across = 4 * run_pixels_ >= std::size_t(last - first) * std::size_t(run_columns_to_ - run_columns_from_);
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
