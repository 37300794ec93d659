#include "toolkit/render/cairo_backend.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/text/font_registry.h"
#include "toolkit/text/font_system.h"

namespace toolkit::render {
namespace {

float channel(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void set_color(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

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
      case K::Line: cairo_line_to(cr, op.a, op.b); break;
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

}  // namespace

CairoBackend::CairoBackend(text::FontSystem& fonts) : fonts_(fonts), font_options_(cairo_font_options_create()) {
  cairo_font_options_set_antialias(font_options_, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(font_options_, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(font_options_, CAIRO_HINT_METRICS_OFF);
}

CairoBackend::~CairoBackend() {
  cairo_font_options_destroy(font_options_);
  for (auto& [k, sp] : sprites_) cairo_surface_destroy(sp.surface);
  for (auto& [k, m] : shadows_) cairo_surface_destroy(m.surface);
}

void CairoBackend::render(const DisplayList& list, cairo_t* cr, float scale, std::optional<Color> clear) {
  cairo_save(cr);
  if (clear) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    set_color(cr, *clear);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  cairo_scale(cr, scale, scale);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
  for (const Command& c : list.commands) {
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
            cairo_rectangle(cr, b.x, b.y, std::max(b.width, 0.0f), std::max(b.height, 0.0f));
            cairo_clip(cr);
          } else if constexpr (std::is_same_v<T, cmd::PushTranslation>) {
            cairo_save(cr);
            if (finite(v.offset.x) && finite(v.offset.y)) cairo_translate(cr, v.offset.x, v.offset.y);
          } else {
            cairo_restore(cr);  // PopClip and PopTranslation
          }
        },
        c);
  }
  cairo_restore(cr);
}

namespace {

// Appends the bytes of a value to a cache key.
template <class T>
void key_add(std::string& k, const T& v) {
  k.append(reinterpret_cast<const char*>(&v), sizeof v);
}
int quantize(float v) { return int(std::lround(v * 8)); }
void key_color(std::string& k, const Color& c) {
  uint8_t b[4] = {uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255)), uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255)),
                  uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255)), uint8_t(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255))};
  key_add(k, b);
}

}  // namespace

void CairoBackend::quad(cairo_t* cr, const cmd::Quad& q) {
  const Rectangle& b = q.quad.bounds;
  if (!(b.width > 0 && b.height > 0) || !finite(b)) return;
  if (!finite(q.quad.shadow.offset.x) || !finite(q.quad.shadow.offset.y) || !finite(q.quad.shadow.blur_radius) ||
      !finite(q.quad.border.width))
    return paint_quad(cr, q);
  const bool plain = q.quad.border.radius.is_zero() && !(q.quad.border.width > 0) && q.quad.shadow.color.a <= 0 &&
                     std::holds_alternative<Color>(q.background);
  if (!plain && quad_from_sprite(cr, q)) return;
  paint_quad(cr, q);
}

bool CairoBackend::quad_from_sprite(cairo_t* cr, const cmd::Quad& q) {
  const Quad& qd = q.quad;
  double x0 = qd.bounds.x, y0 = qd.bounds.y, x1 = qd.bounds.right(), y1 = qd.bounds.bottom();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  double sx = 1, sy = 0;
  cairo_user_to_device_distance(cr, &sx, &sy);
  const double scale = std::hypot(sx, sy);
  int pad = 2;
  if (qd.shadow.color.a > 0)
    pad += int(std::ceil((std::max(std::fabs(qd.shadow.offset.x), std::fabs(qd.shadow.offset.y)) + qd.shadow.blur_radius) *
                         scale)) + 1;
  const double fx = std::floor(x0), fy = std::floor(y0);
  const int w = int(std::ceil(x1) - fx) + 2 * pad, h = int(std::ceil(y1) - fy) + 2 * pad;
  if (w <= 0 || h <= 0 || w * h > SPRITE_MAX_AREA) return false;

  std::string key;
  key.reserve(96);
  key_add(key, quantize(float(x0 - fx)));
  key_add(key, quantize(float(y0 - fy)));
  key_add(key, quantize(float(x1 - x0)));
  key_add(key, quantize(float(y1 - y0)));
  key_add(key, quantize(float(scale)));
  for (float r : qd.border.radius.corners) key_add(key, quantize(r));
  key_add(key, quantize(qd.border.width));
  key_color(key, qd.border.color);
  key_color(key, qd.shadow.color);
  key_add(key, quantize(qd.shadow.offset.x));
  key_add(key, quantize(qd.shadow.offset.y));
  key_add(key, quantize(qd.shadow.blur_radius));
  key_add(key, uint8_t(q.background.index()));
  if (auto* c = std::get_if<Color>(&q.background)) key_color(key, *c);
  if (auto* g = std::get_if<Gradient>(&q.background)) {
    key_add(key, int(std::lround(g->angle * 1000)));
    for (const ColorStop& st : g->stops) {
      key_add(key, int(std::lround(st.offset * 1000)));
      key_color(key, st.color);
    }
  }

  auto it = sprites_.find(key);
  if (it == sprites_.end()) {
    if (seen_once_.size() >= 4 * SPRITE_CACHE_LIMIT) seen_once_.clear();
    if (seen_once_.emplace(key, true).second) return false;  // first sighting: draw it directly
    seen_once_.erase(key);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* sc = cairo_create(s);
    // The same transformation as the target, moved so the sprite's corner is its origin.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    m.x0 -= fx - pad;
    m.y0 -= fy - pad;
    cairo_set_matrix(sc, &m);
    cairo_set_antialias(sc, CAIRO_ANTIALIAS_GOOD);
    paint_quad(sc, q);
    cairo_destroy(sc);
    const size_t bytes = size_t(w) * size_t(h) * 4;
    while (!sprite_ages_.empty() &&
           (sprites_.size() >= SPRITE_CACHE_LIMIT || sprite_bytes_ + bytes > SPRITE_CACHE_BYTES)) {
      auto last = sprites_.find(sprite_ages_.back());
      sprite_bytes_ -= size_t(cairo_image_surface_get_width(last->second.surface)) *
                       size_t(cairo_image_surface_get_height(last->second.surface)) * 4;
      cairo_surface_destroy(last->second.surface);
      sprites_.erase(last);
      sprite_ages_.pop_back();
    }
    sprite_bytes_ += bytes;
    sprite_ages_.push_front(key);
    it = sprites_.emplace(std::move(key), Sprite{s, -pad, -pad, sprite_ages_.begin()}).first;
  } else {
    sprite_ages_.splice(sprite_ages_.begin(), sprite_ages_, it->second.age);
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, it->second.surface, fx + it->second.dx, fy + it->second.dy);
  cairo_paint(cr);
  cairo_restore(cr);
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

void CairoBackend::text(cairo_t* cr, const cmd::Text& t) {
  const Text& tx = t.text;
  if (tx.content.empty() || !(t.color.a > 0) || !(tx.size > 0) || !finite(tx.size) || !finite(t.position.x) ||
      !finite(t.position.y) || !finite(tx.line_height.pixels(tx.size)))
    return;
  const text::Shaped& s = fonts_.shape(tx.content, tx.font, tx.size);
  const float lh = tx.line_height.pixels(tx.size);
  const float total = lh * float(s.lines.size());
  float top = tx.align_y == VAlign::Top ? t.position.y
              : tx.align_y == VAlign::Center ? t.position.y - total / 2
                                            : t.position.y - total;
  Rectangle box{tx.align_x == HAlign::Left ? t.position.x
                : tx.align_x == HAlign::Center ? t.position.x - s.width / 2
                                               : t.position.x - s.width,
                top, s.width, total};
  if (!box.expanded(tx.size).intersects(t.clip)) return;

  cairo_save(cr);
  cairo_rectangle(cr, t.clip.x, t.clip.y, std::max(t.clip.width, 0.0f), std::max(t.clip.height, 0.0f));
  cairo_clip(cr);
  set_color(cr, t.color);
  cairo_set_font_options(cr, font_options_);
  auto& reg = text::FontRegistry::instance();
  std::vector<cairo_glyph_t> glyphs;
  for (size_t li = 0; li < s.lines.size(); ++li) {
    const text::Line& line = s.lines[li];
    float x = tx.align_x == HAlign::Left ? t.position.x
              : tx.align_x == HAlign::Center ? t.position.x - line.width / 2
                                             : t.position.x - line.width;
    float baseline = text::FontSystem::baseline(s, lh, top, li);
    for (const text::Run& run : line.runs) {
      const text::Face& face = reg.face(run.face);
      if (!face.cairo_face) continue;
      glyphs.clear();
      for (const text::Glyph& g : run.glyphs) glyphs.push_back({g.id, double(x + g.x), double(baseline + g.y)});
      cairo_set_font_face(cr, face.cairo_face);
      cairo_set_font_size(cr, tx.size);
      cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    }
  }
  cairo_restore(cr);
}

void CairoBackend::geometry(cairo_t* cr, const cmd::Geometry& g) {
  const geometry::GeometryData* d = g.geometry.data();
  if (!d) return;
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
