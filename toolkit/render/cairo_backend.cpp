#include "toolkit/render/cairo_backend.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "toolkit/render/extents.h"
#include "toolkit/render/pixel_snap.h"
#include "toolkit/text/font_registry.h"
#include "toolkit/text/font_system.h"

namespace toolkit::render {
namespace {

float channel(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void set_color(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

// The 32-bit pixel Cairo fills with an opaque colour: each channel to 16 bits
// as Cairo rounds it, then its high byte.
uint32_t opaque_pixel(const Color& c) {
  const auto byte = [](float v) { return uint32_t(uint16_t(double(channel(v)) * 65535.0 + 0.5) >> 8); };
  return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// A premultiplied colour as Cairo hands it to pixman: each channel times
// alpha to 16 bits, then its high byte.
uint32_t premultiplied_pixel(const Color& c) {
  const double a = channel(c.a);
  const auto byte = [](double v) { return uint32_t(uint16_t(v * 65535.0 + 0.5) >> 8); };
  return byte(a) << 24 | byte(channel(c.r) * a) << 16 | byte(channel(c.g) * a) << 8 | byte(channel(c.b) * a);
}

// a × b / 255 as pixman rounds it.
uint32_t mul_un8(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 0x80;
  return ((t >> 8) + t) >> 8;
}

// Each channel of a premultiplied pixel times a coverage.
uint32_t premultiplied_in(uint32_t p, uint32_t m) {
  return mul_un8(p >> 24, m) << 24 | mul_un8((p >> 16) & 0xFF, m) << 16 | mul_un8((p >> 8) & 0xFF, m) << 8 |
         mul_un8(p & 0xFF, m);
}

// Premultiplied `src` over `dst`, saturated.
uint32_t over(uint32_t src, uint32_t dst) {
  const uint32_t alpha = src >> 24;
  if (alpha == 255) return src;
  if (src == 0) return dst;
  const uint32_t keep = 255 - alpha;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t v = ((src >> shift) & 0xFF) + mul_un8((dst >> shift) & 0xFF, keep);
    out |= std::min(v, 255u) << shift;
  }
  return out;
}

// `n` pixels of one value.
void fill_row(uint32_t* to, uint32_t pixel, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i four = _mm_set1_epi32(int(pixel));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), four);
#endif
  for (; i < n; ++i) to[i] = pixel;
}

#if defined(__x86_64__)
// d × (255 - the alpha of s) / 255 on each 16-bit lane, as mul_un8 rounds it.
[[gnu::target("avx2")]] inline __m256i kept_share8(__m256i s16, __m256i d16) {
  const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s16, 0xFF), 0xFF);  // each pixel's alpha
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(d16, _mm256_sub_epi16(_mm256_set1_epi16(0xFF), a)),
                                     _mm256_set1_epi16(0x80));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// over_row's steps eight pixels at a time; how many pixels it put.
[[gnu::target("avx2")]] int over_row_avx2(uint32_t* to, const uint32_t* from, int n) {
  const __m256i zero = _mm256_setzero_si256(), alphas = _mm256_set1_epi32(int(0xFF000000u));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphas), alphas)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), s);
      continue;
    }
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
    const __m256i lo = kept_share8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i hi = kept_share8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), s));
  }
  return i;
}
#endif

// `n` premultiplied pixels over as many of the target's, and a colour
// through `n` coverages over them; eight at a time where AVX2 is, four
// where SSE2 is.
void over_row(uint32_t* to, const uint32_t* from, int n) {
  int i = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && n >= 8) i = over_row_avx2(to, from, n);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(0xFF), half = _mm_set1_epi16(0x80);
  const auto keep = [&](__m128i s16, __m128i d16) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);  // each pixel's alpha
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, _mm_sub_epi16(full, a)), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const __m128i alphas = _mm_set1_epi32(int(0xFF000000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    // Four opaque pixels replace the target's; four clear ones leave it.
    const __m128i a = _mm_and_si128(s, alphas);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alphas)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), s);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i lo = keep(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = keep(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_adds_epu8(_mm_packus_epi16(lo, hi), s));
  }
#endif
  for (; i < n; ++i) to[i] = over(from[i], to[i]);
}

// One premultiplied pixel over n target pixels, as over_row puts it.
void over_solid_row(uint32_t* to, uint32_t pixel, int n) {
  uint32_t from[64];
  std::fill(std::begin(from), std::end(from), pixel);
  for (int i = 0; i < n; i += 64) over_row(to + i, from, std::min(64, n - i));
}

void mask_row(uint32_t* to, const uint8_t* coverage, uint32_t colour, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(0xFF), half = _mm_set1_epi16(0x80);
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), zero);  // the colour twice, 16 bits a channel
  const auto mul = [&](__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    uint32_t m4;
    std::memcpy(&m4, coverage + i, 4);
    if (m4 == 0) continue;
    // Each coverage spread over its pixel's four channels.
    const __m128i m8 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(m4)), _mm_cvtsi32_si128(int(m4)));
    const __m128i m16 = _mm_unpacklo_epi16(m8, m8);  // m0 m0 m0 m0 m1 ... as bytes
    const __m128i mlo = _mm_unpacklo_epi8(m16, zero), mhi = _mm_unpackhi_epi8(m16, zero);
    const __m128i slo = mul(c16, mlo), shi = mul(c16, mhi);  // the colour through each coverage
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
    const __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
    const __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
    const __m128i klo = mul(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, alo));
    const __m128i khi = mul(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, ahi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_adds_epu8(_mm_packus_epi16(klo, khi), _mm_packus_epi16(slo, shi)));
  }
#endif
  for (; i < n; ++i) {
    const uint32_t m = coverage[i];
    if (m != 0) to[i] = over(m == 255 ? colour : premultiplied_in(colour, m), to[i]);
  }
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const int r = std::min(a.x + a.width, b.x + b.width), bt = std::min(a.y + a.height, b.y + b.height);
  return {l, t, std::max(r - l, 0), std::max(bt - t, 0)};
}

// The box around both; an empty one adds nothing.
PixelRect cover(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
  return {l, t, std::max(a.x + a.width, b.x + b.width) - l, std::max(a.y + a.height, b.y + b.height) - t};
}

bool whole_pixel(double v) { return std::fabs(v - std::round(v)) < 1e-3; }

// Radii clamped so that neighbouring corners never overlap.
std::array<float, 4> fit_radii(const Rectangle& r, const Radius& radius) {
  float limit = std::max(std::min(r.width, r.height) / 2, 0.0f);
  std::array<float, 4> out;
  for (int i = 0; i < 4; ++i) out[i] = std::isfinite(radius.corners[i]) ? std::clamp(radius.corners[i], 0.0f, limit) : 0;
  return out;
}

void rounded_rect(cairo_t* cr, const Rectangle& r, const std::array<float, 4>& rad) {
  constexpr double PI = 3.14159265358979323846;
  if (rad[0] <= 0 && rad[1] <= 0 && rad[2] <= 0 && rad[3] <= 0) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    return;
  }
  double x = r.x, y = r.y, w = r.width, h = r.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - rad[1], y + rad[1], rad[1], -PI / 2, 0);
  cairo_arc(cr, x + w - rad[2], y + h - rad[2], rad[2], 0, PI / 2);
  cairo_arc(cr, x + rad[3], y + h - rad[3], rad[3], PI / 2, PI);
  cairo_arc(cr, x + rad[0], y + rad[0], rad[0], PI, 1.5 * PI);
  cairo_close_path(cr);
}

void add_stops(cairo_pattern_t* p, const Stops& stops) {
  for (const ColorStop& s : stops)
    if (std::isfinite(s.offset))
      cairo_pattern_add_color_stop_rgba(p, std::clamp(s.offset, 0.0f, 1.0f), channel(s.color.r), channel(s.color.g),
                                        channel(s.color.b), channel(s.color.a));
}

// The gradient line of an angle over a rectangle: through the centre, in the
// angle's direction (0 pointing up, turning clockwise), just long enough that
// its ends touch the rectangle's outline.
cairo_pattern_t* quad_gradient(const Rectangle& r, const Gradient& g) {
  float a = (std::isfinite(g.angle) ? g.angle : 3.14159265f) - 3.14159265f / 2;
  float dx = std::cos(a), dy = std::sin(a);
  float half = std::max(std::fabs(dx * r.width / 2), std::fabs(dy * r.height / 2));
  Point c = r.center();
  cairo_pattern_t* p = cairo_pattern_create_linear(c.x - dx * half, c.y - dy * half, c.x + dx * half, c.y + dy * half);
  add_stops(p, g.stops);
  return p;
}

void set_style(cairo_t* cr, const geometry::Style& style) {
  if (auto* c = std::get_if<Color>(&style)) {
    set_color(cr, *c);
    return;
  }
  const auto& g = std::get<geometry::LinearGradient>(style);
  cairo_pattern_t* p = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
  add_stops(p, g.stops);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void build_path(cairo_t* cr, const geometry::Path& path) {
  using K = geometry::PathOp::Kind;
  cairo_new_path(cr);
  for (const auto& op : path.ops()) {
    switch (op.kind) {
      case K::Move: cairo_move_to(cr, op.a, op.b); break;
      case K::Line:
      case K::Graph: cairo_line_to(cr, op.a, op.b); break;
      case K::Arc: cairo_arc(cr, op.a, op.b, std::max(op.c, 0.0f), op.d, op.e); break;
      case K::Circle:
        cairo_new_sub_path(cr);
        cairo_arc(cr, op.a, op.b, std::max(op.c, 0.0f), 0, 2 * 3.14159265358979323846);
        cairo_close_path(cr);
        break;
      case K::Rect: cairo_rectangle(cr, op.a, op.b, op.c, op.d); break;
      case K::Close: cairo_close_path(cr); break;
    }
  }
}

bool finite(float v) { return std::isfinite(v); }
bool finite(const Rectangle& r) { return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height); }

// A path with a coordinate that is not finite would put the cairo context
// into an error state that silently ends all drawing for the frame.
bool finite(const geometry::Path& p) {
  for (const auto& op : p.ops())
    if (!finite(op.a) || !finite(op.b) || !finite(op.c) || !finite(op.d) || !finite(op.e)) return false;
  return true;
}

float smoothstep(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Signed distance from p to a rounded box centred at the origin with half
// extents (hx, hy), using the radius of the quadrant p lies in.
float rounded_box_distance(float px, float py, float hx, float hy, const int radii[4]) {
  float r = px < 0 ? (py < 0 ? radii[0] : radii[3]) : (py < 0 ? radii[1] : radii[2]);
  float qx = std::fabs(px) - hx + r, qy = std::fabs(py) - hy + r;
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Fills the target (within its clip) with a colour, whatever was there.
void paint_over_everything(cairo_t* cr, const Color& c) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  set_color(cr, c);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// Appends the bytes of a value to a cache key.
template <class T>
void key_add(std::string& k, const T& v) {
  k.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// Eighths of a device pixel: the resolution of positions and sizes in sprite keys.
int eighths(double v) { return int(std::lround(v * 8)); }
// A colour as the 8-bit channels it is keyed and drawn with.
std::array<uint8_t, 4> bytes_of(const Color& c) {
  return {uint8_t(std::lround(channel(c.r) * 255)), uint8_t(std::lround(channel(c.g) * 255)),
          uint8_t(std::lround(channel(c.b) * 255)), uint8_t(std::lround(channel(c.a) * 255))};
}
Color from_bytes(const std::array<uint8_t, 4>& b) { return Color{b[0] / 255.0f, b[1] / 255.0f, b[2] / 255.0f, b[3] / 255.0f}; }
// Keys and draws a colour at 8 bits a channel.
Color key_color(std::string& k, const Color& c) {
  auto b = bytes_of(c);
  key_add(k, b);
  return from_bytes(b);
}

void key_style(std::string& k, const geometry::Style& s) {
  key_add(k, uint8_t(s.index()));
  if (auto* c = std::get_if<Color>(&s)) {
    key_add(k, *c);
    return;
  }
  const auto& g = std::get<geometry::LinearGradient>(s);
  key_add(k, g.start);
  key_add(k, g.end);
  key_add(k, g.stops.count);
  for (const ColorStop& st : g.stops) {
    key_add(k, st.offset);
    key_add(k, st.color);
  }
}

// Everything of a geometry that its pixels depend on, byte for byte.
void key_geometry(std::string& k, const geometry::GeometryData& d) {
  for (const auto& prim : d.primitives) {
    key_add(k, uint32_t(prim.path.ops().size()));
    for (const auto& op : prim.path.ops()) {
      key_add(k, uint8_t(op.kind));
      key_add(k, op.a), key_add(k, op.b), key_add(k, op.c), key_add(k, op.d), key_add(k, op.e);
    }
    key_add(k, uint8_t(prim.paint.index()));
    if (auto* st = std::get_if<geometry::Stroke>(&prim.paint)) {
      key_style(k, st->style);
      key_add(k, st->width);
      key_add(k, uint8_t(st->cap)), key_add(k, uint8_t(st->join));
      key_add(k, st->dash.count), key_add(k, st->dash.offset);
      for (int i = 0; i < st->dash.count; ++i) key_add(k, st->dash.segments[size_t(i)]);
    } else {
      const auto& f = std::get<geometry::Fill>(prim.paint);
      key_style(k, f.style);
      key_add(k, uint8_t(f.rule));
    }
  }
}

}  // namespace

std::optional<CairoBackend::Placement> CairoBackend::placement(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || !(m.xx > 0) || !std::isfinite(m.xx)) return std::nullopt;
  // Far off the surface, positions would not fit the keys; such drawings are drawn directly.
  if (!(std::fabs(m.x0) < 1e7 && std::fabs(m.y0) < 1e7)) return std::nullopt;
  return Placement{m.xx, m.x0, m.y0};
}

namespace {

// Where a glyph's pen goes: across to the nearest quarter of a device pixel
// (as the GPU back end's glyph atlas places them), down to a whole one.
cairo_glyph_t pen_glyph(cairo_t* cr, uint32_t id, double x, double y) {
  cairo_user_to_device(cr, &x, &y);
  x = std::floor(x * 4 + 0.5) / 4;
  y = std::floor(y + 0.5);
  cairo_device_to_user(cr, &x, &y);
  return {id, x, y};
}

// A device coordinate split into whole pixels and eighths (0..7).
struct Snapped {
  double whole;
  int eighth;
};
Snapped snap(double v) {
  double whole = std::floor(v);
  int e = eighths(v - whole);
  if (e == 8) whole += 1, e = 0;
  return {whole, e};
}

// The part of the device box l, t, r, b within `box`.
std::array<double, 4> within(const DeviceArea& box, double l, double t, double r, double b) {
  return {std::max(l, double(box.x)), std::max(t, double(box.y)), std::min(r, double(box.x + box.width)),
          std::min(b, double(box.y + box.height))};
}

}  // namespace

struct CairoBackend::Glyphs {
  std::vector<cairo_glyph_t> list;
};

CairoBackend::CairoBackend(text::FontSystem& fonts)
    : glyphs_(std::make_unique<Glyphs>()),
      fonts_(fonts),
      font_options_(cairo_font_options_create()),
      glyph_masks_(font_options_) {
  cairo_font_options_set_antialias(font_options_, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(font_options_, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(font_options_, CAIRO_HINT_METRICS_OFF);
  retired_.reserve(RETIRED_SPRITES);  // a sprite retired in a frame never grows the list
}

CairoBackend::~CairoBackend() {
  if (context_) cairo_destroy(context_);
  cairo_font_options_destroy(font_options_);
  for (Scratch* sc : {&scratch_argb_, &scratch_a8_}) {
    if (sc->cr) cairo_destroy(sc->cr);
    if (sc->surface) cairo_surface_destroy(sc->surface);
  }
  for (auto& [k, sp] : sprites_) cairo_surface_destroy(sp.surface);
  for (auto& node : retired_) cairo_surface_destroy(node.mapped().surface);
  for (auto& [k, m] : shadows_) cairo_surface_destroy(m.surface);
}

cairo_t* CairoBackend::context(cairo_surface_t* target) {
  if (context_ && cairo_get_target(context_) == target && cairo_status(context_) == CAIRO_STATUS_SUCCESS) {
    cairo_reset_clip(context_);
    cairo_identity_matrix(context_);
    cairo_new_path(context_);
    return context_;
  }
  if (context_) cairo_destroy(context_);
  context_ = cairo_create(target);
  return context_;
}

void CairoBackend::render(const DisplayList& list, cairo_t* cr, float scale, std::optional<Color> clear) {
  begin_render(cr);
  cairo_save(cr);
  if (clear) clear_target(cr, *clear);
  cairo_scale(cr, scale, scale);
  draw_list(list, cr);
  cairo_restore(cr);
  end_frame();
}

void CairoBackend::render(const DisplayList& list, cairo_t* cr, float scale, std::optional<Color> clear,
                          const std::vector<PixelRect>& region) {
  if (!region.empty()) {
    begin_render(cr);
    find_covers(list, cr, scale, region);
    // The rectangles one opaque quad covers are drawn from that quad on;
    // the others are cleared and drawn from the start.
    for (std::size_t i = 0; i < region.size(); ++i) {
      const Command* cover = covers_[i];
      if (std::find(covers_.begin(), covers_.begin() + std::ptrdiff_t(i), cover) != covers_.begin() + std::ptrdiff_t(i))
        continue;  // drawn with an earlier rectangle
      covered_.clear();
      for (std::size_t k = i; k < region.size(); ++k)
        if (covers_[k] == cover) covered_.push_back(region[k]);
      cairo_save(cr);
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      cairo_identity_matrix(cr);
      for (const PixelRect& r : covered_)
        if (!r.empty()) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      cairo_clip(cr);
      cairo_set_matrix(cr, &m);
      region_ = &covered_;
      if (clear && !cover) clear_target(cr, *clear);
      cairo_scale(cr, scale, scale);
      skip_to_ = cover;
      translations_.clear();
      draw_list(list, cr);
      skip_to_ = nullptr;
      region_ = nullptr;
      cairo_restore(cr);
    }
  }
  end_frame();
}

namespace {

// The device pixels an opaque quad drawn at `scale` from `origin` paints the
// same whatever lies beneath: its snapped box less its corners (and a pixel
// more for the eighths its sprite is placed to); none for a quad that lets
// anything through.
PixelRect opaque_pixels(const cmd::Quad& c, double scale, Vector origin) {
  const Quad& q = c.quad;
  const Color* colour = std::get_if<Color>(&c.background);
  if (!colour || !(colour->a >= 1) || !std::isfinite(q.border.width)) return {};
  if (q.border.width > 0 && !(q.border.color.a >= 1)) return {};
  float radius = 0;
  for (float r : q.border.radius.corners) {
    if (!std::isfinite(r)) return {};
    radius = std::max(radius, r);
  }
  DeviceBox d;
  if (!snap_bounds(q.bounds, scale, origin, d)) return {};
  const double inset = radius > 0 ? std::ceil(radius * scale) + 1 : 0;
  const double x0 = d.x0 + inset, y0 = d.y0 + inset, x1 = d.x1 - inset, y1 = d.y1 - inset;
  if (!(x1 > x0 && y1 > y0) || !(std::fabs(x0) < 1e6 && std::fabs(y0) < 1e6 && std::fabs(x1) < 1e6 && std::fabs(y1) < 1e6))
    return {};
  return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return !inner.empty() && inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

// Walks the list as draw_list would, with the translations and clips it
// meets, and keeps for each rectangle the last quad whose opaque pixels hold
// all of it: nothing drawn before that quad shows there.
void CairoBackend::find_covers(const DisplayList& list, cairo_t* cr, float scale, const std::vector<PixelRect>& region) {
  covers_.assign(region.size(), nullptr);
  const auto at = placement(cr);
  if (!at) return;
  cover_states_.clear();
  cover_states_.push_back({at->tx, at->ty, clips_.back().inner});
  region_ = &region;
  walk_covers(list, scale * at->scale);
  region_ = nullptr;
}

void CairoBackend::walk_covers(const DisplayList& list, double scale) {
  for (const Command& c : list.commands) {
    CoverState& now = cover_states_.back();
    if (const auto* q = std::get_if<cmd::Quad>(&c)) {
      const PixelRect opaque = intersect(opaque_pixels(*q, scale, {float(now.tx), float(now.ty)}), now.clip);
      if (opaque.empty()) continue;
      for (std::size_t i = 0; i < region_->size(); ++i)
        if (contains(opaque, (*region_)[i])) covers_[i] = &c;
    } else if (const auto* clip = std::get_if<cmd::PushClip>(&c)) {
      CoverState next = now;
      const Rectangle& b = clip->bounds;
      const double x0 = b.x * scale + now.tx, y0 = b.y * scale + now.ty;
      const double x1 = (b.x + b.width) * scale + now.tx, y1 = (b.y + b.height) * scale + now.ty;
      // The pixels wholly inside it.
      if (finite(b) && b.width >= 0 && b.height >= 0 && std::fabs(x0) < 1e6 && std::fabs(y0) < 1e6 &&
          std::fabs(x1) < 1e6 && std::fabs(y1) < 1e6) {
        const int l = int(std::ceil(x0 - 1e-3)), t = int(std::ceil(y0 - 1e-3));
        const int r = int(std::floor(x1 + 1e-3)), bt = int(std::floor(y1 + 1e-3));
        next.clip = intersect(now.clip, {l, t, std::max(r - l, 0), std::max(bt - t, 0)});
      } else {
        next.clip = {};
      }
      cover_states_.push_back(next);
    } else if (const auto* move = std::get_if<cmd::PushTranslation>(&c)) {
      CoverState next = now;
      if (finite(move->offset.x) && finite(move->offset.y))
        next.tx += move->offset.x * scale, next.ty += move->offset.y * scale;
      cover_states_.push_back(next);
    } else if (std::holds_alternative<cmd::PopClip>(c) || std::holds_alternative<cmd::PopTranslation>(c)) {
      if (cover_states_.size() > 1) cover_states_.pop_back();
    } else if (const auto* g = std::get_if<cmd::Group>(&c)) {
      if (g->fragment && reaches_covers(*g->fragment, scale)) walk_covers(g->fragment->list, scale);
    }
  }
}

// Whether a fragment drawn where the walk stands reaches a rectangle of the region.
bool CairoBackend::reaches_covers(const Fragment& f, double scale) {
  const Rectangle reach = drawn_items(f, fonts_).reach;
  if (!(reach.width > 0 && reach.height > 0)) return false;
  const CoverState& now = cover_states_.back();
  return visible(reach.x * scale + now.tx, reach.y * scale + now.ty, reach.right() * scale + now.tx,
                 reach.bottom() * scale + now.ty);
}

// The target's pixels are written directly only when nothing stands between
// user space and them: an image surface of 32-bit pixels, no transform, no
// device offset or scale, and no clip of the caller's.
void CairoBackend::begin_render(cairo_t* cr) {
  pixels_ = {};
  clips_.clear();
  translations_.clear();
  cairo_surface_t* t = cairo_get_target(cr);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(t, &ox, &oy);
  cairo_surface_get_device_scale(t, &sx, &sy);
  const bool plain = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0 && ox == 0 &&
                     oy == 0 && sx == 1 && sy == 1;
  if (plain && cairo_surface_get_type(t) == CAIRO_SURFACE_TYPE_IMAGE &&
      (cairo_image_surface_get_format(t) == CAIRO_FORMAT_ARGB32 ||
       cairo_image_surface_get_format(t) == CAIRO_FORMAT_RGB24)) {
    const int w = cairo_image_surface_get_width(t), h = cairo_image_surface_get_height(t);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    if (x0 <= 0 && y0 <= 0 && x1 >= w && y1 >= h) {
      cairo_surface_flush(t);
      pixels_ = {cairo_image_surface_get_data(t), t, cairo_image_surface_get_stride(t), w, h};
    }
  }
  const std::array<double, 4> surface{0, 0, double(pixels_.width), double(pixels_.height)};
  clips_.push_back({{0, 0, pixels_.width, pixels_.height}, true, surface});
}

// The target (within the region) filled with the clear colour.
void CairoBackend::clear_target(cairo_t* cr, const Color& c) {
  if (!pixels_.data || !(channel(c.a) >= 1)) return paint_over_everything(cr, c);
  batch_rects_.clear();
  batch_rects_.push_back({{}, {0, 0, pixels_.width, pixels_.height}});
  write_batch(opaque_pixel(c));
  batch_rects_.clear();
}

void CairoBackend::push_clip(cairo_t* cr, const Rectangle& bounds) {
  DeviceClip c = clips_.back();
  if (const auto at = placement(cr)) {
    const double x0 = bounds.x * at->scale + at->tx, y0 = bounds.y * at->scale + at->ty;
    const double x1 = (bounds.x + bounds.width) * at->scale + at->tx, y1 = (bounds.y + bounds.height) * at->scale + at->ty;
    c.whole = c.whole && whole_pixel(x0) && whole_pixel(y0) && whole_pixel(x1) && whole_pixel(y1);
    // Inwards to whole pixels: an edge within a pixel leaves that pixel partly clipped.
    const auto from = [](double v) { return whole_pixel(v) ? std::round(v) : std::ceil(v); };
    const auto to = [](double v) { return whole_pixel(v) ? std::round(v) : std::floor(v); };
    const double l = std::clamp(from(x0), -1e6, 1e6), t = std::clamp(from(y0), -1e6, 1e6);
    const double r = std::clamp(to(x1), l, 1e6), b = std::clamp(to(y1), t, 1e6);
    c.inner = intersect(c.inner, {int(l), int(t), int(r - l), int(b - t)});
    if (c.box) {
      // Cairo puts the far edges at the near ones plus the size, each in fixed point.
      const auto fixed = [](double v) { return std::nearbyint(std::clamp(v, -1e6, 1e6) * 256) / 256; };
      auto& [bl, bt, br, bb] = *c.box;
      const double l0 = fixed(x0), t0 = fixed(y0);
      bl = std::max(bl, l0), bt = std::max(bt, t0);
      br = std::min(br, l0 + fixed(x1 - x0)), bb = std::min(bb, t0 + fixed(y1 - y0));
    }
  } else {
    c.whole = false;
    c.inner = {};
    c.box.reset();
  }
  clips_.push_back(c);
}

void CairoBackend::draw_list(const DisplayList& list, cairo_t* cr) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  at_ = placement(cr);
  for (const Command& c : list.commands) {
    if (skip_to_) {  // hidden under a quad further on: only where things are drawn is followed
      if (&c == skip_to_) skip_to_ = nullptr;
      else if (std::holds_alternative<cmd::Quad>(c) || std::holds_alternative<cmd::Text>(c) ||
               std::holds_alternative<cmd::Geometry>(c))
        continue;
    }
    if (!std::holds_alternative<cmd::Quad>(c)) fill_batch(cr);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, cmd::Quad>) {
            quad(cr, v);
          } else if constexpr (std::is_same_v<T, cmd::Text>) {
            text(cr, v);
          } else if constexpr (std::is_same_v<T, cmd::Geometry>) {
            geometry(cr, v);
          } else if constexpr (std::is_same_v<T, cmd::PushClip>) {
            cairo_save(cr);
            Rectangle b = finite(v.bounds) ? v.bounds : Rectangle{};
            b.width = std::max(b.width, 0.0f), b.height = std::max(b.height, 0.0f);
            cairo_rectangle(cr, b.x, b.y, b.width, b.height);
            cairo_clip(cr);
            push_clip(cr, b);
          } else if constexpr (std::is_same_v<T, cmd::PopClip>) {
            if (clips_.size() > 1) clips_.pop_back();
            cairo_restore(cr);
            at_ = placement(cr);
          } else if constexpr (std::is_same_v<T, cmd::PushTranslation>) {
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            translations_.push_back(std::bit_cast<std::array<double, 6>>(m));
            if (finite(v.offset.x) && finite(v.offset.y)) cairo_translate(cr, v.offset.x, v.offset.y);
            at_ = placement(cr);
          } else if constexpr (std::is_same_v<T, cmd::Group>) {
            if (v.fragment && reaches_region(cr, *v.fragment)) draw_list(v.fragment->list, cr);
          } else {  // PopTranslation
            if (!translations_.empty()) {
              const auto m = std::bit_cast<cairo_matrix_t>(translations_.back());
              cairo_set_matrix(cr, &m);
              translations_.pop_back();
            }
            at_ = placement(cr);
          }
        },
        c);
  }
  fill_batch(cr);
}

// A fragment none of whose commands reaches the region is skipped whole.
bool CairoBackend::reaches_region(cairo_t* cr, const Fragment& f) {
  if (!region_) return true;
  const Rectangle reach = drawn_items(f, fonts_).reach;
  if (!(reach.width > 0 && reach.height > 0)) return false;
  double x0 = reach.x, y0 = reach.y, x1 = reach.right(), y1 = reach.bottom();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  return visible(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

bool CairoBackend::visible(double x0, double y0, double x1, double y1) const {
  if (!region_) return true;
  // One pixel more all round for antialiasing.
  x0 -= 1, y0 -= 1, x1 += 1, y1 += 1;
  for (const PixelRect& r : *region_)
    if (x0 < r.x + r.width && r.x < x1 && y0 < r.y + r.height && r.y < y1) return true;
  return false;
}

// ---- sprites ------------------------------------------------------------------

// Sprites and the scratch image are both composited as the w × h rectangle
// at (x, y), so a drawing shows the same pixels from either.
void CairoBackend::composite(cairo_t* cr, cairo_surface_t* s, int x, int y, int w, int h, Blend blend,
                             const Spans* spans) {
  // Straight into the pixels when the clip leaves every pixel of the sprite
  // as it is drawn (none lies partly outside).
  const DeviceClip& clip = clips_.back();
  const PixelRect box{x, y, w, h};
  if (pixels_.data && (clip.whole || intersect(box, clip.inner) == box || clear_outside(s, box, clip.inner, blend)))
    return write_sprite(s, x, y, w, h, blend, spans);
  // Cairo paints a fill that covers the whole target, which clips it otherwise.
  const bool covers_target = x <= 0 && y <= 0 && x + w >= pixels_.width && y + h >= pixels_.height;
  if (pixels_.data && blend == Blend::Over && !clipped_text_ && clip.box && !covers_target) {
    write_sprite(s, x, y, w, h, blend, spans);
    return write_sprite_edges(s, box, *clip.box);
  }
  cairo_save(cr);
  if (clipped_text_) clip_to_text(cr, *clipped_text_);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, x, y, w, h);
  if (blend == Blend::Over) {
    cairo_set_source_surface(cr, s, x, y);
    cairo_fill(cr);
  } else {
    cairo_clip(cr);
    cairo_mask_surface(cr, s, x, y);
  }
  cairo_restore(cr);
}

// Whether every pixel of a sprite at `box` outside `inner` is clear (the
// padding around a label a tight clip cuts through): those leave the target
// as it is, however the clip covers them.
bool CairoBackend::clear_outside(cairo_surface_t* s, const PixelRect& box, const PixelRect& inner, Blend blend) {
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const PixelRect in = intersect(box, inner);
  for (int row = 0; row < box.height; ++row) {
    const unsigned char* line = data + ptrdiff_t(row) * stride;
    const int y = box.y + row;
    const bool inside_rows = !in.empty() && y >= in.y && y < in.y + in.height;
    for (int col = 0; col < box.width; ++col) {
      const int x = box.x + col;
      if (inside_rows && x >= in.x && x < in.x + in.width) {
        col = in.x + in.width - box.x - 1;  // past the inside
        continue;
      }
      const bool clear = blend == Blend::Over ? reinterpret_cast<const uint32_t*>(line)[col] == 0 : line[col] == 0;
      if (!clear) return false;
    }
  }
  return true;
}

// The image of a sprite put over the target's pixels as Cairo (pixman) puts
// it: premultiplied colours, OVER, each product rounded as pixman rounds it;
// a coverage mask takes the text's colour through it first.
void CairoBackend::write_sprite(cairo_surface_t* s, int x, int y, int w, int h, Blend blend, const Spans* spans) {
  const PixelRect box = intersect({x, y, w, h}, clips_.back().inner);
  if (box.empty()) return;
  const unsigned char* from = cairo_image_surface_get_data(s);
  const int from_stride = cairo_image_surface_get_stride(s);
  const uint32_t colour = mask_colour_;
  int l = pixels_.width, t = pixels_.height, r = 0, b = 0;
  // Sprite columns [a, e) of a row into the target row `to` (the target's
  // pixel of sprite column `first`).
  const auto blend_run = [&](uint32_t* to, const unsigned char* line, int first, int a, int e) {
    if (blend == Blend::MaskWithSource) mask_row(to + (a - first), line + a, colour, e - a);
    else over_row(to + (a - first), reinterpret_cast<const uint32_t*>(line) + a, e - a);
  };
  const auto put = [&](const PixelRect& p) {
    if (p.empty()) return;
    const int first = p.x - x, last = first + p.width;  // the sprite columns put
    for (int row = p.y; row < p.y + p.height; ++row) {
      uint32_t* to = reinterpret_cast<uint32_t*>(pixels_.data + ptrdiff_t(row) * pixels_.stride) + p.x;
      const unsigned char* line = from + ptrdiff_t(row - y) * from_stride;
      if (!spans) {
        blend_run(to, line, first, first, last);
        continue;
      }
      const size_t sr = size_t(row - y);
      for (uint32_t k = spans->rows[sr]; k < spans->rows[sr + 1]; ++k) {
        const Span& span = spans->spans[k];
        const int a = std::max(span.begin, first), e = std::min(span.end, last);
        if (a >= e) continue;
        if (span.fill) fill_row(to + (a - first), span.pixel, e - a);
        else if (span.copy) std::memcpy(to + (a - first), line + size_t(a) * 4, size_t(e - a) * 4);
        else blend_run(to, line, first, a, e);
      }
    }
    l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x + p.width), b = std::max(b, p.y + p.height);
  };
  cairo_surface_flush(pixels_.surface);
  if (!region_) put(box);
  else
    for (const PixelRect& g : *region_) put(intersect(box, g));
  if (r > l && b > t) cairo_surface_mark_dirty_rectangle(pixels_.surface, l, t, r - l, b - t);
}

// Cairo rasterises a clip box's edges on a grid of 256 columns by 15 rows a
// pixel: a pixel that an edge crosses takes the share of its cells inside the
// box, rounded to 255ths, and the sprite's pixel goes over the target through
// that coverage.
void CairoBackend::write_sprite_edges(cairo_surface_t* s, const PixelRect& sprite, const std::array<double, 4>& clip) {
  const auto fixed = [](double v) { return int64_t(std::llround(v * 256)); };  // 256ths of a pixel
  const int64_t left = fixed(clip[0]), top = fixed(clip[1]), right = fixed(clip[2]), bottom = fixed(clip[3]);
  if (right <= left || bottom <= top) return;
  const auto grid_row = [](int64_t v) { return (v * 15 + 128) >> 8; };
  const int64_t top_row = grid_row(top), bottom_row = grid_row(bottom);
  const int l = int(left >> 8), t = int(top >> 8), r = int((right + 255) >> 8), b = int((bottom + 255) >> 8);
  const PixelRect edges = intersect(intersect(sprite, {l, t, r - l, b - t}), {0, 0, pixels_.width, pixels_.height});
  if (edges.empty()) return;
  const PixelRect& inner = clips_.back().inner;
  const unsigned char* from = cairo_image_surface_get_data(s);
  const int from_stride = cairo_image_surface_get_stride(s);
  PixelRect written{};
  const auto put = [&](const PixelRect& p) {
    if (p.empty()) return;
    for (int row = p.y; row < p.y + p.height; ++row) {
      const int64_t rows = std::min(bottom_row, int64_t(row + 1) * 15) - std::max(top_row, int64_t(row) * 15);
      if (rows <= 0) continue;
      uint32_t* to = reinterpret_cast<uint32_t*>(pixels_.data + ptrdiff_t(row) * pixels_.stride);
      const uint32_t* line = reinterpret_cast<const uint32_t*>(from + ptrdiff_t(row - sprite.y) * from_stride) - sprite.x;
      const auto run = [&](int a, int e) {
        for (int col = a; col < e; ++col) {
          const int64_t columns = std::min(right, int64_t(col + 1) * 256) - std::max(left, int64_t(col) * 256);
          if (columns <= 0 || line[col] == 0) continue;
          const auto m = uint32_t((rows * columns * 255 + 1920) / 3840);
          if (m != 0) to[col] = over(premultiplied_in(line[col], m), to[col]);
        }
      };
      const int end = p.x + p.width;
      if (!inner.empty() && row >= inner.y && row < inner.y + inner.height) {
        run(p.x, std::min(end, inner.x));
        run(std::max(p.x, inner.x + inner.width), end);
      } else {
        run(p.x, end);
      }
    }
    written = cover(written, p);
  };
  cairo_surface_flush(pixels_.surface);
  if (!region_) put(edges);
  else
    for (const PixelRect& g : *region_) put(intersect(edges, g));
  if (!written.empty()) cairo_surface_mark_dirty_rectangle(pixels_.surface, written.x, written.y, written.width, written.height);
}

CairoBackend::Scratch& CairoBackend::scratch(Blend blend, int w, int h) {
  Scratch& sc = blend == Blend::Over ? scratch_argb_ : scratch_a8_;
  if (!sc.surface || w > sc.width || h > sc.height) {
    if (sc.cr) cairo_destroy(sc.cr);
    if (sc.surface) cairo_surface_destroy(sc.surface);
    sc.width = std::max(w, sc.width);
    sc.height = std::max(h, sc.height);
    sc.surface = cairo_image_surface_create(blend == Blend::Over ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_A8, sc.width,
                                            sc.height);
    sc.cr = cairo_create(sc.surface);
  }
  return sc;
}

template <class Paint>
void CairoBackend::draw_sprite(cairo_t* cr, std::string& key, int x, int y, int w, int h, Blend blend, Paint&& paint) {
  if (auto it = sprites_.find(key); it != sprites_.end()) {
    sprite_ages_.splice(sprite_ages_.begin(), sprite_ages_, it->second.age);
    it->second.last_used = frame_;
    composite(cr, it->second.surface, x, y, w, h, blend, &it->second.spans);
    return;
  }
  // Every drawing is painted in the scratch image's corner, cleared first;
  // one seen before is then copied into a sprite of its own and kept.
  Scratch& sc = scratch(blend, w, h);
  cairo_surface_flush(sc.surface);
  unsigned char* data = cairo_image_surface_get_data(sc.surface);
  const int stride = cairo_image_surface_get_stride(sc.surface);
  const size_t row = size_t(cairo_format_stride_for_width(cairo_image_surface_get_format(sc.surface), w));
  for (int r = 0; r < h; ++r) std::memset(data + size_t(r) * size_t(stride), 0, row);
  cairo_surface_mark_dirty_rectangle(sc.surface, 0, 0, w, h);
  cairo_save(sc.cr);
  cairo_new_path(sc.cr);
  cairo_set_antialias(sc.cr, CAIRO_ANTIALIAS_GOOD);
  paint(sc.cr);
  cairo_restore(sc.cr);
  cairo_surface_flush(sc.surface);

  // A hash is enough to tell a second sighting: the pixels are the same either way.
  if (seen_once_.first_sighting(std::hash<std::string>{}(key))) {
    composite(cr, sc.surface, x, y, w, h, blend);
    return;
  }
  // Kept in the memory of a retired sprite of the same size where there is one.
  Sprite* sprite = nullptr;
  if (SpriteNode node = reuse_retired(sc.surface, w, h); !node.empty()) {
    node.key() = key;
    sprite_ages_.splice(sprite_ages_.begin(), retired_ages_, retired_ages_.begin());
    sprite_ages_.front() = key;
    sprite = &sprites_.insert(std::move(node)).position->second;
  } else {
    sprite_ages_.push_front(key);
    sprite = &sprites_.emplace(key, Sprite{cairo_image_surface_create(cairo_image_surface_get_format(sc.surface), w, h), 0, 0, {}, {}}).first->second;
  }
  cairo_surface_t* s = sprite->surface;
  cairo_surface_flush(s);
  unsigned char* to = cairo_image_surface_get_data(s);
  const int to_stride = cairo_image_surface_get_stride(s);
  for (int r = 0; r < h; ++r) std::memcpy(to + size_t(r) * size_t(to_stride), data + size_t(r) * size_t(stride), row);
  cairo_surface_mark_dirty(s);
  find_spans(sprite->spans, s, w, h, blend == Blend::Over);
  sprite->bytes = size_t(to_stride) * size_t(h) + sprite->spans.bytes();
  sprite->last_used = frame_;
  sprite->age = sprite_ages_.begin();
  // The new sprite stands first in the ages, out of reach of the drops that make room for it.
  while (sprite_ages_.size() > 1 &&
         (sprites_.size() > SPRITE_CACHE_LIMIT || sprite_bytes_ + sprite->bytes > SPRITE_CACHE_BYTES))
    drop_least_recent_sprite();
  sprite_bytes_ += sprite->bytes;
  composite(cr, s, x, y, w, h, blend, &sprite->spans);
}

bool CairoBackend::SeenOnce::first_sighting(uint64_t hash) {
  hash = std::max(hash, GONE + 1);
  const size_t mask = slots_.size() - 1;
  std::optional<size_t> gone;  // the first slot on the way whose hash was forgotten
  size_t i = size_t(hash) & mask;
  for (; slots_[i] != EMPTY; i = (i + 1) & mask) {
    if (slots_[i] == hash) {
      slots_[i] = GONE;
      return false;
    }
    if (slots_[i] == GONE && !gone) gone = i;
  }
  if (gone) {
    slots_[*gone] = hash;
    return true;
  }
  if (taken_ >= slots_.size() / 2) {
    std::fill(slots_.begin(), slots_.end(), EMPTY);
    taken_ = 0;
    i = size_t(hash) & mask;
  }
  slots_[i] = hash;
  ++taken_;
  return true;
}

// The opaque pixels [begin, end) of a row: its stretches of one pixel
// SPAN_COPY long or longer filled, the rest copied.
void CairoBackend::add_opaque_spans(Spans& out, const uint32_t* pixels, int begin, int end) {
  int copy_from = begin;
  for (int k = begin; k < end;) {
    int stop = k + 1;
    while (stop < end && pixels[stop] == pixels[k]) ++stop;
    if (stop - k >= SPAN_COPY) {
      if (k > copy_from) out.spans.push_back({copy_from, k, true});
      out.spans.push_back({k, stop, true, true, pixels[k]});
      copy_from = stop;
    }
    k = stop;
  }
  if (end > copy_from) out.spans.push_back({copy_from, end, true});
}

void CairoBackend::find_spans(Spans& out, cairo_surface_t* s, int w, int h, bool colour) {
  out.spans.clear();
  out.rows.clear();
  out.rows.reserve(size_t(h) + 1);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int r = 0; r < h; ++r) {
    out.rows.push_back(uint32_t(out.spans.size()));
    const unsigned char* line = data + ptrdiff_t(r) * stride;
    const auto* pixels = reinterpret_cast<const uint32_t*>(line);
    const auto clear = [&](int c) { return colour ? pixels[c] == 0 : line[c] == 0; };
    const auto opaque = [&](int c) { return colour && (pixels[c] >> 24) == 0xFF; };
    int c = 0;
    while (c < w) {
      while (c < w && clear(c)) ++c;
      if (c == w) break;
      // A run: on while the clear gaps are short.
      int e = c;
      for (int gap = 0; e < w && gap < SPAN_GAP; ++e) gap = clear(e) ? gap + 1 : 0;
      while (e > c && clear(e - 1)) --e;
      // Its long opaque stretches copied, the rest between them blended.
      int from = c;
      for (int k = c; k < e;) {
        if (!opaque(k)) {
          ++k;
          continue;
        }
        int stop = k;
        while (stop < e && opaque(stop)) ++stop;
        if (stop - k >= SPAN_COPY) {
          if (k > from) out.spans.push_back({from, k, false});
          add_opaque_spans(out, pixels, k, stop);
          from = stop;
        }
        k = stop;
      }
      if (e > from) out.spans.push_back({from, e, false});
      c = e;
    }
  }
  out.rows.push_back(uint32_t(out.spans.size()));
}

void CairoBackend::end_frame() {
  ++frame_;
  // The least recently used sprites are at the back: drop those idle too long.
  while (!sprite_ages_.empty() && sprites_.find(sprite_ages_.back())->second.last_used + MAX_IDLE_FRAMES < frame_)
    drop_least_recent_sprite();
}

void CairoBackend::drop_least_recent_sprite() {
  auto last = sprites_.find(sprite_ages_.back());
  sprite_bytes_ -= last->second.bytes;
  if (last->second.bytes > RETIRED_SPRITE_BYTES) {
    cairo_surface_destroy(last->second.surface);
    sprites_.erase(last);
    sprite_ages_.pop_back();
    return;
  }
  if (retired_.size() == RETIRED_SPRITES) {  // the oldest retired one goes for good
    cairo_surface_destroy(retired_.front().mapped().surface);
    retired_.erase(retired_.begin());
    retired_ages_.pop_back();
  }
  retired_.push_back(sprites_.extract(last));
  retired_ages_.splice(retired_ages_.begin(), sprite_ages_, std::prev(sprite_ages_.end()));
}

// A retired sprite's node with an image of that format and size, most
// recently retired first; an empty node where none has one.
CairoBackend::SpriteNode CairoBackend::reuse_retired(cairo_surface_t* like, int w, int h) {
  const cairo_format_t format = cairo_image_surface_get_format(like);
  for (auto it = retired_.rbegin(); it != retired_.rend(); ++it) {
    cairo_surface_t* s = it->mapped().surface;
    if (cairo_image_surface_get_format(s) != format || cairo_image_surface_get_width(s) != w ||
        cairo_image_surface_get_height(s) != h)
      continue;
    SpriteNode node = std::move(*it);
    retired_.erase(std::next(it).base());
    return node;
  }
  return {};
}

// ---- quads --------------------------------------------------------------------

void CairoBackend::quad(cairo_t* cr, const cmd::Quad& given) {
  if (plain_rectangle(cr, given)) return;
  cmd::Quad q = given;
  const auto at = placement(cr);
  if (at) q.quad = snap_to_pixels(given.quad, at->scale, {float(at->tx), float(at->ty)});
  const Rectangle& b = q.quad.bounds;
  if (!(b.width > 0 && b.height > 0) || !finite(b)) return;
  // Where a user-space point lands on the device.
  const auto device = [&](double& x, double& y) {
    if (at) x = x * at->scale + at->tx, y = y * at->scale + at->ty;
    else cairo_user_to_device(cr, &x, &y);
  };
  if (region_) {
    const Rectangle e = quad_extents(q);
    double x0 = e.x, y0 = e.y, x1 = e.right(), y1 = e.bottom();
    device(x0, y0);
    device(x1, y1);
    if (!visible(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) return;
  }
  if (!finite(q.quad.shadow.offset.x) || !finite(q.quad.shadow.offset.y) || !finite(q.quad.shadow.blur_radius) ||
      !finite(q.quad.border.width))
    return paint_quad(cr, q);
  const bool plain = q.quad.border.radius.is_zero() && !(q.quad.border.width > 0) && q.quad.shadow.color.a <= 0 &&
                     std::holds_alternative<Color>(q.background);
  const Color* colour = plain ? &std::get<Color>(q.background) : nullptr;
  const bool translucent = colour && channel(colour->a) > 0 && channel(colour->a) < 1;
  if (colour && (colour->a >= 1 || (translucent && pixels_.data && clips_.back().whole))) {
    // Rectangles on whole device pixels (a quad moved there): opaque ones
    // batched, translucent ones blended into the target's pixels at once.
    double x0 = b.x, y0 = b.y, x1 = b.right(), y1 = b.bottom();
    device(x0, y0);
    device(x1, y1);
    const auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-3; };
    if (whole(x0) && whole(y0) && whole(x1) && whole(y1)) {
      const int l = int(std::lround(std::min(x0, x1))), t = int(std::lround(std::min(y0, y1)));
      const int r = int(std::lround(std::max(x0, x1))), bt = int(std::lround(std::max(y0, y1)));
      if (colour->a >= 1) return batch_rectangle(cr, b, {l, t, r - l, bt - t}, *colour);
      fill_batch(cr);
      return write_pixels({l, t, r - l, bt - t}, premultiplied_pixel(*colour), over_solid_row);
    }
  }
  fill_batch(cr);
  if (!plain && quad_from_sprite(cr, q)) return;
  paint_quad(cr, q);
}

// An opaque rectangle without border, radii or shadow (an oscilloscope's
// column, a rule, a fill) goes straight to the batch, on the pixels
// snap_to_pixels gives it, without a copy of the quad.
bool CairoBackend::plain_rectangle(cairo_t* cr, const cmd::Quad& given) {
  const Quad& q = given.quad;
  const Color* colour = std::get_if<Color>(&given.background);
  if (!at_ || !colour || !(colour->a >= 1) || !q.border.radius.is_zero() || !(q.border.width <= 0) ||
      !(q.shadow.color.a <= 0) || !finite(q.shadow.offset.x) || !finite(q.shadow.offset.y) ||
      !finite(q.shadow.blur_radius))
    return false;
  const Vector origin{float(at_->tx), float(at_->ty)};
  DeviceBox d;
  if (!snap_bounds(q.bounds, at_->scale, origin, d)) return false;
  if (!(d.x1 > d.x0 && d.y1 > d.y0)) return true;  // draws nothing
  if (region_ && !visible(d.x0, d.y0, d.x1, d.y1)) return true;
  const double s = at_->scale;
  const Rectangle user{float((d.x0 - origin.x) / s), float((d.y0 - origin.y) / s), float((d.x1 - d.x0) / s),
                       float((d.y1 - d.y0) / s)};
  const int l = int(d.x0), t = int(d.y0);
  batch_rectangle(cr, user, {l, t, int(d.x1) - l, int(d.y1) - t}, *colour);
  return true;
}

void CairoBackend::batch_rectangle(cairo_t* cr, const Rectangle& r, const PixelRect& device, const Color& c) {
  if (batch_ && !(*batch_ == c)) fill_batch(cr);
  batch_rects_.push_back({r, device});
  batch_ = c;
}

// The batch is filled in the clip of the commands around it: no clip layer
// opens or closes within one, since only quads keep it going. In an image
// target, the pixels wholly inside the clip are written; Cairo fills the
// rest of each rectangle (none where the clip is on whole pixels).
void CairoBackend::fill_batch(cairo_t* cr) {
  if (!batch_) return;
  if (pixels_.data) {
    write_batch(opaque_pixel(*batch_));
    if (!clips_.back().whole) fill_around_inner(cr);
  } else {
    cairo_new_path(cr);
    for (const Batched& b : batch_rects_) cairo_rectangle(cr, b.user.x, b.user.y, b.user.width, b.user.height);
    set_color(cr, *batch_);
    cairo_fill(cr);
  }
  batch_rects_.clear();
  batch_.reset();
}

// The parts of the batched rectangles outside the pixels wholly inside the
// clip, filled by Cairo through it: the bands above, below, left and right.
void CairoBackend::fill_around_inner(cairo_t* cr) {
  const PixelRect& inner = clips_.back().inner;
  bool any = false;
  const auto band = [&](int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (!any) {
      cairo_new_path(cr);
      any = true;
    }
    cairo_rectangle(cr, x, y, w, h);
  };
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  for (const Batched& b : batch_rects_) {
    const PixelRect& d = b.device;
    const PixelRect in = intersect(d, inner);
    if (in.empty()) {
      band(d.x, d.y, d.width, d.height);
      continue;
    }
    band(d.x, d.y, d.width, in.y - d.y);
    band(d.x, in.y + in.height, d.width, d.y + d.height - in.y - in.height);
    band(d.x, in.y, in.x - d.x, in.height);
    band(in.x + in.width, in.y, d.x + d.width - in.x - in.width, in.height);
  }
  if (any) {
    set_color(cr, *batch_);
    cairo_fill(cr);
  }
  cairo_set_matrix(cr, &m);
}

void CairoBackend::write_batch(uint32_t pixel) {
  cairo_surface_flush(pixels_.surface);
  PixelRect written{};
  for (const Batched& rect : batch_rects_) written = cover(written, put_pixels(rect.device, pixel, fill_row));
  if (!written.empty()) cairo_surface_mark_dirty_rectangle(pixels_.surface, written.x, written.y, written.width, written.height);
}

void CairoBackend::write_pixels(const PixelRect& device, uint32_t pixel, void (*row)(uint32_t*, uint32_t, int)) {
  cairo_surface_flush(pixels_.surface);
  const PixelRect written = put_pixels(device, pixel, row);
  if (!written.empty()) cairo_surface_mark_dirty_rectangle(pixels_.surface, written.x, written.y, written.width, written.height);
}

// `row(to, pixel, n)` over the device rectangle's pixels inside the clip and
// the region being painted; the box of the pixels it reached.
PixelRect CairoBackend::put_pixels(const PixelRect& device, uint32_t pixel, void (*row)(uint32_t*, uint32_t, int)) {
  const PixelRect& clip = clips_.back().inner;
  PixelRect written{};
  const auto put = [&](const PixelRect& given) {
    const PixelRect p = intersect(given, clip);
    if (p.empty()) return;
    for (int y = p.y; y < p.y + p.height; ++y)
      row(reinterpret_cast<uint32_t*>(pixels_.data + ptrdiff_t(y) * pixels_.stride) + p.x, pixel, p.width);
    written = cover(written, p);
  };
  if (!region_) put(device);
  else
    for (const PixelRect& g : *region_) put(intersect(device, g));
  return written;
}

// The quad is redrawn from its key in device pixels: position to an eighth
// of a pixel, sizes, radii, border and shadow in eighths, colours in 8 bits.
bool CairoBackend::quad_from_sprite(cairo_t* cr, const cmd::Quad& q) {
  const Quad& qd = q.quad;
  auto at = placement(cr);
  if (!at) return false;
  const double s = at->scale;
  const double w = qd.bounds.width * s, h = qd.bounds.height * s;
  if (!(w * h <= QUAD_SPRITE_MAX_AREA)) return false;
  for (float r : qd.border.radius.corners)
    if (!finite(r)) return false;
  const auto* gradient = std::get_if<Gradient>(&q.background);
  if (gradient)
    for (const ColorStop& st : gradient->stops)
      if (!finite(st.offset)) return false;
  const Shadow& sh = qd.shadow;
  const bool shadowed = sh.color.a > 0;
  if (shadowed && !(std::fabs(sh.offset.x * s) < 256 && std::fabs(sh.offset.y * s) < 256 && sh.blur_radius * s < 256))
    return false;

  const Snapped x = snap(qd.bounds.x * s + at->tx), y = snap(qd.bounds.y * s + at->ty);
  const int qw = eighths(w), qh = eighths(h);
  auto radii = fit_radii(qd.bounds, qd.border.radius);
  const float half = std::min(qd.bounds.width, qd.bounds.height) / 2;
  const int border = eighths(std::clamp(qd.border.width, 0.0f, half) * s);
  const int ox = shadowed ? eighths(sh.offset.x * s) : 0, oy = shadowed ? eighths(sh.offset.y * s) : 0;
  const int blur = shadowed ? eighths(std::max(sh.blur_radius, 0.0f) * s) : 0;
  int pad = 2;
  if (shadowed) pad += int(std::ceil((std::max(std::abs(ox), std::abs(oy)) + blur) / 8.0)) + 1;
  const int sw = int(std::ceil((x.eighth + qw) / 8.0)) + 2 * pad, shh = int(std::ceil((y.eighth + qh) / 8.0)) + 2 * pad;
  if (sw * shh > QUAD_SPRITE_MAX_AREA || sw > QUAD_SPRITE_MAX_SIDE || shh > QUAD_SPRITE_MAX_SIDE) return false;

  std::string& key = key_;
  key.assign(1, 'Q');
  const int ints[] = {x.eighth, y.eighth, qw, qh, border, ox, oy, blur,
                      eighths(radii[0] * s), eighths(radii[1] * s), eighths(radii[2] * s), eighths(radii[3] * s)};
  key_add(key, ints);
  cmd::Quad canon;
  canon.quad.bounds = {pad + x.eighth / 8.0f, pad + y.eighth / 8.0f, qw / 8.0f, qh / 8.0f};
  canon.quad.border.radius = Radius(ints[8] / 8.0f, ints[9] / 8.0f, ints[10] / 8.0f, ints[11] / 8.0f);
  canon.quad.border.width = border / 8.0f;
  canon.quad.border.color = key_color(key, qd.border.color);
  if (shadowed) canon.quad.shadow = {key_color(key, sh.color), {ox / 8.0f, oy / 8.0f}, blur / 8.0f};
  key_add(key, uint8_t(q.background.index()));
  if (auto* c = std::get_if<Color>(&q.background)) canon.background = key_color(key, *c);
  if (gradient) {
    Gradient g;
    const int angle = int(std::lround((finite(gradient->angle) ? gradient->angle : 3.14159265f) * 1000));
    key_add(key, angle);
    g.angle = angle / 1000.0f;
    for (const ColorStop& st : gradient->stops) {
      const int offset = int(std::lround(std::clamp(st.offset, -1.0f, 2.0f) * 1000));
      key_add(key, offset);
      g.add_stop(offset / 1000.0f, key_color(key, st.color));
    }
    canon.background = g;
  }
  draw_sprite(cr, key, int(x.whole) - pad, int(y.whole) - pad, sw, shh, Blend::Over,
              [&](cairo_t* sc) { paint_quad(sc, canon); });
  return true;
}

void CairoBackend::paint_quad(cairo_t* cr, const cmd::Quad& q) {
  const Rectangle& b = q.quad.bounds;
  if (q.quad.shadow.color.a > 0) shadow(cr, q.quad);
  auto radii = fit_radii(b, q.quad.border.radius);

  const Border& br = q.quad.border;
  const bool has_border = br.width > 0 && br.color.a > 0;
  const float w = has_border ? std::min(br.width, std::min(b.width, b.height) / 2) : 0;
  Rectangle inner{b.x + w, b.y + w, b.width - 2 * w, b.height - 2 * w};
  std::array<float, 4> inner_radii;
  for (int i = 0; i < 4; ++i) inner_radii[i] = std::max(radii[i] - w, 0.0f);

  auto* solid = std::get_if<Color>(&q.background);
  auto* gradient = std::get_if<Gradient>(&q.background);
  bool opaque = false;
  if (solid) opaque = solid->a >= 1;
  if (gradient && gradient->stops.count > 0) {
    opaque = true;
    for (const ColorStop& st : gradient->stops) opaque &= st.color.a >= 1;
  }
  auto fill_background = [&](const Rectangle& area, const std::array<float, 4>& r) {
    if (solid && solid->a > 0) {
      rounded_rect(cr, area, r);
      set_color(cr, *solid);
      cairo_fill(cr);
    } else if (gradient && gradient->stops.count > 0) {
      rounded_rect(cr, area, r);
      cairo_pattern_t* p = quad_gradient(b, *gradient);  // the gradient always spans the whole quad
      cairo_set_source(cr, p);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    }
  };

  if (has_border && opaque && br.color.a >= 1) {
    // Nothing shows through: the border colour over the whole shape, then the
    // background over the inside, which saves rasterising a ring.
    rounded_rect(cr, b, radii);
    set_color(cr, br.color);
    cairo_fill(cr);
    if (inner.width > 0 && inner.height > 0) fill_background(inner, inner_radii);
    return;
  }

  fill_background(b, radii);
  if (has_border) {
    cairo_new_path(cr);
    rounded_rect(cr, b, radii);
    if (inner.width > 0 && inner.height > 0) rounded_rect(cr, inner, inner_radii);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    set_color(cr, br.color);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
}

cairo_surface_t* CairoBackend::shadow_mask(const ShadowKey& key, int& pad) {
  if (auto it = shadows_.find(key); it != shadows_.end()) {
    shadow_ages_.splice(shadow_ages_.begin(), shadow_ages_, it->second.age);
    pad = it->second.pad;
    return it->second.surface;
  }
  const float blur = key.blur / 4.0f;
  pad = int(std::ceil(blur)) + 1;
  int w = key.w + 2 * pad, h = key.h + 2 * pad;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  float hx = key.w / 2.0f, hy = key.h / 2.0f;
  for (int y = 0; y < h; ++y) {
    float py = y + 0.5f - pad - hy;
    for (int x = 0; x < w; ++x) {
      float px = x + 0.5f - pad - hx;
      float d = rounded_box_distance(px, py, hx, hy, key.radii);
      // The shadow fades across [-blur, +blur] around the shape's edge.
      float a = 1 - smoothstep(-blur, blur, d);
      data[y * stride + x] = static_cast<unsigned char>(std::lround(a * 255));
    }
  }
  cairo_surface_mark_dirty(s);
  const size_t bytes = size_t(stride) * size_t(h);
  while (!shadow_ages_.empty() &&
         (shadows_.size() >= SHADOW_CACHE_LIMIT || shadow_bytes_ + bytes > SHADOW_CACHE_BYTES)) {
    ShadowKey oldest = shadow_ages_.back();
    shadow_ages_.pop_back();
    cairo_surface_t* old = shadows_[oldest].surface;
    shadow_bytes_ -= size_t(cairo_image_surface_get_stride(old)) * size_t(cairo_image_surface_get_height(old));
    cairo_surface_destroy(old);
    shadows_.erase(oldest);
  }
  shadow_bytes_ += bytes;
  shadow_ages_.push_front(key);
  shadows_[key] = {s, pad, shadow_ages_.begin()};
  return s;
}

void CairoBackend::shadow(cairo_t* cr, const Quad& q) {
  const Shadow& sh = q.shadow;
  if (!finite(sh.offset.x) || !finite(sh.offset.y) || !finite(sh.blur_radius)) return;
  Rectangle r = q.bounds.translated(sh.offset);
  auto radii = fit_radii(r, q.border.radius);
  if (sh.blur_radius <= 0) {
    rounded_rect(cr, r, radii);
    set_color(cr, sh.color);
    cairo_fill(cr);
    return;
  }
  // The mask is made in device pixels, so find the device-space rectangle.
  double x0 = r.x, y0 = r.y, x1 = r.right(), y1 = r.bottom();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  double sx = 1, sy = 0;
  cairo_user_to_device_distance(cr, &sx, &sy);
  double scale = std::hypot(sx, sy);
  ShadowKey key{int(std::lround(x1 - x0)), int(std::lround(y1 - y0)), int(std::lround(sh.blur_radius * scale * 4)),
                {}};
  if (key.w <= 0 || key.h <= 0) return;
  for (int i = 0; i < 4; ++i) key.radii[i] = int(std::lround(radii[i] * scale));
  int pad = 0;
  cairo_surface_t* mask = shadow_mask(key, pad);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  set_color(cr, sh.color);
  cairo_mask_surface(cr, mask, std::round(x0) - pad, std::round(y0) - pad);
  cairo_restore(cr);
}

// ---- text ---------------------------------------------------------------------

void CairoBackend::text(cairo_t* cr, const cmd::Text& t) {
  const Text& tx = t.text;
  if (tx.content.empty() || !(t.color.a > 0) || !(tx.size > 0) || !finite(tx.size) || !finite(t.position.x) ||
      !finite(t.position.y) || !finite(tx.line_height.pixels(tx.size)) || !finite(t.clip))
    return;
  const text::Shaped& s = fonts_.shape(tx.content, tx.font, tx.size);
  const float lh = tx.line_height.pixels(tx.size);
  const Rectangle reach = text_box(t, {s.width, lh * float(s.lines.size())}).expanded(tx.size);
  if (!reach.intersects(t.clip)) return;
  const Rectangle shown = reach.intersection(t.clip);
  double x0 = shown.x, y0 = shown.y, x1 = shown.right(), y1 = shown.bottom();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  if (!visible(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) return;

  const Rectangle clip{t.clip.x, t.clip.y, std::max(t.clip.width, 0.0f), std::max(t.clip.height, 0.0f)};
  push_clip(cr, clip);
  struct ClipScope {
    std::vector<DeviceClip>& clips;
    const cmd::Text*& text;
    ~ClipScope() {
      clips.pop_back();
      text = nullptr;
    }
  } text_clip{clips_, clipped_text_};
  mask_colour_ = premultiplied_pixel(t.color);
  // The glyphs Cairo paints itself go through the text's clip in Cairo's own terms.
  const auto paint_in_clip = [&] {
    cairo_save(cr);
    clip_to_text(cr, t);
    paint_glyphs(cr, t, s, t.position);
    cairo_restore(cr);
  };
  auto at = placement(cr);
  const double sc = at ? at->scale : 1;
  if (!at || !(reach.width * sc * reach.height * sc <= SPRITE_MAX_AREA)) return paint_in_clip();
  // A coverage mask drawn around the anchor, so the same label at another
  // place or in another colour shares it. Cairo puts each glyph on a whole
  // pixel, so the anchor keeps its exact fraction: rounded to less, a glyph
  // could land one pixel off.
  const double ax = t.position.x * sc + at->tx, ay = t.position.y * sc + at->ty;
  const double wx = std::floor(ax), wy = std::floor(ay), fx = ax - wx, fy = ay - wy;
  const Rectangle rel = reach.translated({-t.position.x, -t.position.y});
  const int ox = int(std::floor(rel.x * sc + fx)) - 1, oy = int(std::floor(rel.y * sc + fy)) - 1;
  const int w = int(std::ceil(rel.right() * sc + fx)) - ox + 1, h = int(std::ceil(rel.bottom() * sc + fy)) - oy + 1;
  if (w > SPRITE_MAX_SIDE || h > SPRITE_MAX_SIDE) return paint_in_clip();

  std::string& key = key_;
  key.assign(1, 'T');
  key_add(key, sc);
  key_add(key, fx);
  key_add(key, fy);
  key_add(key, tx.size);
  key_add(key, tx.line_height.pixels(tx.size));
  key_add(key, uint8_t(tx.align_x)), key_add(key, uint8_t(tx.align_y)), key_add(key, uint16_t(tx.font.weight));
  key.append(tx.font.family ? tx.font.family : "");
  key.push_back('\0');
  key.append(tx.content);
  clipped_text_ = &t;  // a mask that cannot go straight into the pixels goes through Cairo's clip
  draw_sprite(cr, key, int(wx) + ox, int(wy) + oy, w, h, Blend::MaskWithSource, [&](cairo_t* mask) {
    if (compose_glyphs(cairo_get_target(mask), w, h, t, s, sc, fx - ox, fy - oy)) return;
    cairo_matrix_t m;
    cairo_matrix_init(&m, sc, 0, 0, sc, fx - ox, fy - oy);
    cairo_set_matrix(mask, &m);
    cairo_set_source_rgba(mask, 0, 0, 0, 1);
    paint_glyphs(mask, t, s, {0, 0});
  });
}

// The text's clip and colour on `cr`, inside a save the caller restores.
void CairoBackend::clip_to_text(cairo_t* cr, const cmd::Text& t) {
  cairo_rectangle(cr, t.clip.x, t.clip.y, std::max(t.clip.width, 0.0f), std::max(t.clip.height, 0.0f));
  cairo_clip(cr);
  set_color(cr, t.color);
}

namespace {

// Each shaped run of a text with its line's pen start and baseline, the
// text's anchor at `at`.
template <class F>
void for_each_run(const cmd::Text& t, const text::Shaped& s, Point at, F&& f) {
  const Text& tx = t.text;
  const float lh = tx.line_height.pixels(tx.size);
  const float total = lh * float(s.lines.size());
  const float top = tx.align_y == VAlign::Top ? at.y : tx.align_y == VAlign::Center ? at.y - total / 2 : at.y - total;
  for (size_t li = 0; li < s.lines.size(); ++li) {
    const text::Line& line = s.lines[li];
    const float x =
        tx.align_x == HAlign::Left ? at.x : tx.align_x == HAlign::Center ? at.x - line.width / 2 : at.x - line.width;
    const float baseline = text::FontSystem::baseline(s, lh, top, li);
    for (const text::Run& run : line.runs) f(run, x, baseline);
  }
}

// A glyph's coverage added into an A8 image's top-left w × h pixels,
// saturated, its top-left pixel at (x, y).
void add_coverage(unsigned char* data, int stride, int w, int h, int x, int y, const text::GlyphMask& m) {
  const int c0 = std::max(x, 0), c1 = std::min(x + m.width, w), r0 = std::max(y, 0), r1 = std::min(y + m.height, h);
  for (int r = r0; r < r1; ++r) {
    unsigned char* to = data + ptrdiff_t(r) * stride;
    const uint8_t* from = m.coverage + ptrdiff_t(r - y) * m.width - x;
    int c = c0;
#if defined(__SSE2__)
    for (; c + 16 <= c1; c += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + c));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + c));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + c), _mm_adds_epu8(a, b));
    }
#endif
    for (; c < c1; ++c) to[c] = uint8_t(std::min(int(to[c]) + int(from[c]), 255));
  }
}

}  // namespace

// The shaped lines with the text's anchor at `at`. Cairo's image back end
// puts each glyph image on a whole pixel, which spreads the gaps between
// letters by up to a pixel; outline glyphs are therefore filled as paths, on
// quarter pixels across and whole pixels down (the vertical hinting stays
// crisp).
void CairoBackend::paint_glyphs(cairo_t* cr, const cmd::Text& t, const text::Shaped& s, Point at) {
  cairo_set_font_options(cr, font_options_);
  auto& reg = text::FontRegistry::instance();
  std::vector<cairo_glyph_t>& glyphs = glyphs_->list;
  for_each_run(t, s, at, [&](const text::Run& run, float x, float baseline) {
    const text::Face& face = reg.face(run.face);
    if (!face.cairo_face) return;
    glyphs.clear();
    for (const text::Glyph& g : run.glyphs) {
      glyphs.push_back(face.outlines ? pen_glyph(cr, g.id, double(x + g.x), double(baseline + g.y))
                                     : cairo_glyph_t{g.id, double(x + g.x), double(baseline + g.y)});
    }
    cairo_set_font_face(cr, face.cairo_face);
    cairo_set_font_size(cr, t.text.size);
    if (face.outlines) {
      cairo_new_path(cr);
      cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
      cairo_fill(cr);
    } else {
      cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    }
  });
}

// Each glyph's pen goes where paint_glyphs puts it, a quarter of a pixel
// across and a whole one down: at (x, y) on the device, Cairo fills the
// glyph's kept mask moved by whole pixels. Glyphs that touch share pixels
// whose coverages add, as the areas they cover do.
bool CairoBackend::compose_glyphs(cairo_surface_t* into, int w, int h, const cmd::Text& t, const text::Shaped& s,
                                  double scale, double dx, double dy) {
  cairo_surface_flush(into);
  unsigned char* data = cairo_image_surface_get_data(into);
  const int stride = cairo_image_surface_get_stride(into);
  bool whole = true;
  for_each_run(t, s, {0, 0}, [&](const text::Run& run, float x, float baseline) {
    for (const text::Glyph& g : run.glyphs) {
      if (!whole) return;
      const double px = std::floor((scale * double(x + g.x) + dx) * 4 + 0.5) / 4;
      const double py = std::floor(scale * double(baseline + g.y) + dy + 0.5);
      const double left = std::floor(px);
      const text::GlyphMask* m =
          std::fabs(px) < 1e6 && std::fabs(py) < 1e6
              ? glyph_masks_.find(run.face, t.text.size, scale, g.id, int((px - left) * 4))
              : nullptr;
      if (!m) {
        whole = false;
        return;
      }
      if (m->width > 0) add_coverage(data, stride, w, h, int(left) + m->left, int(py) + m->top, *m);
    }
  });
  if (!whole)
    for (int r = 0; r < h; ++r) std::memset(data + ptrdiff_t(r) * stride, 0, size_t(w));
  cairo_surface_mark_dirty_rectangle(into, 0, 0, w, h);
  return whole;
}

// ---- geometry -----------------------------------------------------------------

void CairoBackend::geometry(cairo_t* cr, const cmd::Geometry& g) {
  const geometry::GeometryData* d = g.geometry.data();
  if (!d) return;
  const Rectangle e = geometry_extents(*d);
  if (!(e.width > 0 && e.height > 0)) return;  // nothing that shows
  double x0 = e.x, y0 = e.y, x1 = e.right(), y1 = e.bottom();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  if (!visible(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) return;

  size_t ops = 0;
  for (const auto& prim : d->primitives) ops += prim.path.ops().size();
  auto at = placement(cr);
  if (!at || ops > SPRITE_MAX_PATH_OPS || !((x1 - x0) * (y1 - y0) <= SPRITE_MAX_AREA)) return paint_geometry(cr, *d);

  // Drawn in the sprite at the translation's eighth of a pixel.
  const double s = at->scale;
  const Snapped tx = snap(at->tx), ty = snap(at->ty);
  const double fx = tx.eighth / 8.0, fy = ty.eighth / 8.0;
  const int ox = int(std::floor(e.x * s + fx)) - 2, oy = int(std::floor(e.y * s + fy)) - 2;
  const int w = int(std::ceil(e.right() * s + fx)) - ox + 2, h = int(std::ceil(e.bottom() * s + fy)) - oy + 2;
  if (w * h > SPRITE_MAX_AREA || w > SPRITE_MAX_SIDE || h > SPRITE_MAX_SIDE) return paint_geometry(cr, *d);

  std::string& key = key_;
  key.assign(1, 'G');
  key_add(key, s);
  key_add(key, tx.eighth);
  key_add(key, ty.eighth);
  key_geometry(key, *d);
  draw_sprite(cr, key, int(tx.whole) + ox, int(ty.whole) + oy, w, h, Blend::Over, [&](cairo_t* sc) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, s, 0, 0, s, fx - ox, fy - oy);
    cairo_set_matrix(sc, &m);
    paint_geometry(sc, *d);
  });
}

// The graphs go straight into the target's pixels where it is an image
// surface and the clip is whole pixels there; else into a picture of the
// part that can show, which goes over the target as Cairo clips it. Their
// device box takes a pixel more all round for their edges.
void CairoBackend::paint_graphs(cairo_t* cr, const geometry::GeometryData& d) {
  const auto at = placement(cr);
  if (!at) return paint_paths(cr, d);
  const Rectangle e = geometry_extents(d);
  double x0 = e.x, y0 = e.y, x1 = e.right(), y1 = e.bottom();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  const Vector offset{float(at->tx / at->scale), float(at->ty / at->scale)};
  const float scale = float(at->scale);
  const int box_x = int(std::floor(x0 - 1)), box_y = int(std::floor(y0 - 1));
  const DeviceArea box{box_x, box_y, int(std::ceil(x1 + 1)) - box_x, int(std::ceil(y1 + 1)) - box_y};
  if (paint_graphs_into_target(cr, d, offset, scale, box)) return;

  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_user_to_device(cr, &cx0, &cy0);
  cairo_user_to_device(cr, &cx1, &cy1);
  const auto [l, t, r, b] = within(box, cx0, cy0, cx1, cy1);
  const int left = int(std::floor(l)), top = int(std::floor(t)), right = int(std::ceil(r)), bottom = int(std::ceil(b));
  if (right <= left || bottom <= top) return;
  graphs_.begin({left, top, right - left, bottom - top});
  for (const auto& prim : d.primitives) graphs_.paint(prim, offset, scale);
  if (!graphs_.painted()) return;
  const int width = right - left;
  if (cr == scratch_argb_.cr) {
    // Nothing clips a sprite's drawing: the picture goes over its pixels as Cairo would put it.
    cairo_surface_flush(scratch_argb_.surface);
    unsigned char* to = cairo_image_surface_get_data(scratch_argb_.surface);
    const int stride = cairo_image_surface_get_stride(scratch_argb_.surface);
    for (int y = top; y < bottom; ++y)
      over_row(reinterpret_cast<uint32_t*>(to + ptrdiff_t(y) * stride) + left,
               graphs_.picture().data() + size_t(y - top) * size_t(width), width);
    cairo_surface_mark_dirty_rectangle(scratch_argb_.surface, left, top, width, bottom - top);
    return;
  }
  // Cairo only reads the picture: it is the source.
  auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(graphs_.picture().data()));
  cairo_surface_t* s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, right - left, bottom - top,
                                                           (right - left) * 4);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, s, left, top);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

bool CairoBackend::paint_graphs_into_target(cairo_t* cr, const geometry::GeometryData& d, Vector offset, float scale,
                                            const DeviceArea& box) {
  cairo_surface_t* target = cairo_get_group_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  double dx, dy;  // a surface pixel is the device pixel plus these
  cairo_surface_get_device_offset(target, &dx, &dy);
  if (dx != std::floor(dx) || dy != std::floor(dy)) return false;
  const int surface_width = cairo_image_surface_get_width(target), surface_height = cairo_image_surface_get_height(target);

  graph_areas_.clear();
  // Where the graphs show of a clip rectangle, on the surface; false where that is not on whole pixels.
  const auto add_area = [&](double x0, double y0, double x1, double y1) {
    const auto [l0, t0, r0, b0] = within(box, x0, y0, x1, y1);
    const double l = std::max(l0, -dx), t = std::max(t0, -dy);
    const double r = std::min(r0, surface_width - dx), b = std::min(b0, surface_height - dy);
    if (r <= l || b <= t) return true;
    graph_areas_.push_back({int(l), int(t), int(r - l), int(b - t)});
    return l == std::floor(l) && t == std::floor(t) && r == std::floor(r) && b == std::floor(b);
  };
  const DeviceClip& clip = clips_.back();
  if (target == pixels_.surface && clip.whole) {
    // The clip is the layers' on whole pixels and the region's rectangles, as this back end keeps them.
    const auto add = [&](const PixelRect& p) {
      const PixelRect a = intersect(p, clip.inner);
      if (!a.empty()) add_area(a.x, a.y, a.x + a.width, a.y + a.height);
    };
    if (!region_) add(clip.inner);
    else
      for (const PixelRect& g : *region_) add(g);
  } else if (cr == scratch_argb_.cr || cr == scratch_a8_.cr) {
    return false;  // Cairo gives a sprite's unclipped drawing no clip rectangles
  } else if (target == pixels_.surface && clip.box) {
    // Cairo's clip is the layers' box met with each of the region's
    // rectangles, and has no rectangle list where one of those lies off
    // whole pixels.
    const std::array<double, 4>& layers = *clip.box;
    const auto add = [&](double l, double t, double r, double b) {
      l = std::max(l, layers[0]), t = std::max(t, layers[1]), r = std::min(r, layers[2]), b = std::min(b, layers[3]);
      if (r <= l || b <= t) return true;
      if (l != std::floor(l) || t != std::floor(t) || r != std::floor(r) || b != std::floor(b)) return false;
      return add_area(l, t, r, b);
    };
    if (!region_) {
      if (!add(0, 0, pixels_.width, pixels_.height)) return false;
    } else {
      for (const PixelRect& g : *region_)
        if (!add(g.x, g.y, g.x + g.width, g.y + g.height)) return false;
    }
  } else {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    bool whole = clip->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; whole && i < clip->num_rectangles; ++i) {
      const cairo_rectangle_t& c = clip->rectangles[i];
      whole = add_area(c.x, c.y, c.x + c.width, c.y + c.height);
    }
    cairo_rectangle_list_destroy(clip);
    if (!whole) return false;
  }

  cairo_surface_flush(target);
  uint32_t* const pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target));
  const std::size_t stride = std::size_t(cairo_image_surface_get_stride(target)) / 4;
  for (const DeviceArea& a : graph_areas_) {
    uint32_t* const corner = pixels + std::size_t(a.y + int(dy)) * stride + std::size_t(a.x + int(dx));
    graphs_.begin(corner, stride, a);
    for (const auto& prim : d.primitives) graphs_.paint(prim, offset, scale);
    if (graphs_.painted()) cairo_surface_mark_dirty_rectangle(target, a.x, a.y, a.width, a.height);
  }
  return true;
}

void CairoBackend::paint_geometry(cairo_t* cr, const geometry::GeometryData& d) {
  if (is_graph(d)) return paint_graphs(cr, d);
  paint_paths(cr, d);
}

void CairoBackend::paint_paths(cairo_t* cr, const geometry::GeometryData& g) {
  const geometry::GeometryData* d = &g;
  for (const auto& prim : d->primitives) {
    if (!finite(prim.path)) continue;
    build_path(cr, prim.path);
    if (auto* st = std::get_if<geometry::Stroke>(&prim.paint)) {
      if (!(st->width > 0) || !finite(st->width)) continue;
      set_style(cr, st->style);
      cairo_set_line_width(cr, st->width);
      cairo_set_line_cap(cr, st->cap == geometry::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                             : st->cap == geometry::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                    : CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr, st->join == geometry::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                              : st->join == geometry::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                      : CAIRO_LINE_JOIN_MITER);
      if (st->dash.count > 0) {
        double segs[4];
        bool any = false;
        for (int i = 0; i < st->dash.count; ++i) {
          segs[i] = std::max(st->dash.segments[i], 0.0f);
          any |= segs[i] > 0;
        }
        if (any) cairo_set_dash(cr, segs, st->dash.count, st->dash.offset);
        else cairo_set_dash(cr, nullptr, 0, 0);
      } else {
        cairo_set_dash(cr, nullptr, 0, 0);
      }
      cairo_stroke(cr);
    } else {
      const auto& f = std::get<geometry::Fill>(prim.paint);
      set_style(cr, f.style);
      cairo_set_fill_rule(cr, f.rule == geometry::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
  }
  cairo_set_dash(cr, nullptr, 0, 0);
}


}  // namespace toolkit::render
