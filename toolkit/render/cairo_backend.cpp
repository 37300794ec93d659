#include "toolkit/render/cairo_backend.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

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

// The target's transformation as a scale and a translation, when it is one
// (the display list only scales and translates).
struct Placement {
  double scale, tx, ty;
};
std::optional<Placement> placement(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || !(m.xx > 0) || !std::isfinite(m.xx)) return std::nullopt;
  // Far off the surface, positions would not fit the keys; such drawings are drawn directly.
  if (!(std::fabs(m.x0) < 1e7 && std::fabs(m.y0) < 1e7)) return std::nullopt;
  return Placement{m.xx, m.x0, m.y0};
}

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

CairoBackend::CairoBackend(text::FontSystem& fonts) : fonts_(fonts), font_options_(cairo_font_options_create()) {
  cairo_font_options_set_antialias(font_options_, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(font_options_, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(font_options_, CAIRO_HINT_METRICS_OFF);
}

CairoBackend::~CairoBackend() {
  cairo_font_options_destroy(font_options_);
  for (Scratch* sc : {&scratch_argb_, &scratch_a8_}) {
    if (sc->cr) cairo_destroy(sc->cr);
    if (sc->surface) cairo_surface_destroy(sc->surface);
  }
  for (auto& [k, sp] : sprites_) cairo_surface_destroy(sp.surface);
  for (auto& [k, m] : shadows_) cairo_surface_destroy(m.surface);
}

void CairoBackend::render(const DisplayList& list, cairo_t* cr, float scale, std::optional<Color> clear) {
  cairo_save(cr);
  if (clear) paint_over_everything(cr, *clear);
  cairo_scale(cr, scale, scale);
  draw_list(list, cr);
  cairo_restore(cr);
  end_frame();
}

void CairoBackend::render(const DisplayList& list, cairo_t* cr, float scale, std::optional<Color> clear,
                          const std::vector<PixelRect>& region) {
  if (!region.empty()) {
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    for (const PixelRect& r : region)
      if (!r.empty()) cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_clip(cr);
    cairo_set_matrix(cr, &m);
    if (clear) paint_over_everything(cr, *clear);
    cairo_scale(cr, scale, scale);
    region_ = &region;
    draw_list(list, cr);
    region_ = nullptr;
    cairo_restore(cr);
  }
  end_frame();
}

void CairoBackend::draw_list(const DisplayList& list, cairo_t* cr) {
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
void CairoBackend::composite(cairo_t* cr, cairo_surface_t* s, int x, int y, int w, int h, Blend blend) {
  cairo_save(cr);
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
    composite(cr, it->second.surface, x, y, w, h, blend);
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
  const uint64_t seen = std::hash<std::string>{}(key);
  if (seen_once_.insert(seen).second) {
    if (seen_once_.size() > 4 * SPRITE_CACHE_LIMIT) seen_once_.clear();
    composite(cr, sc.surface, x, y, w, h, blend);
    return;
  }
  seen_once_.erase(seen);
  cairo_surface_t* s = cairo_image_surface_create(cairo_image_surface_get_format(sc.surface), w, h);
  cairo_surface_flush(s);
  unsigned char* to = cairo_image_surface_get_data(s);
  const int to_stride = cairo_image_surface_get_stride(s);
  for (int r = 0; r < h; ++r) std::memcpy(to + size_t(r) * size_t(to_stride), data + size_t(r) * size_t(stride), row);
  cairo_surface_mark_dirty(s);
  const size_t bytes = size_t(to_stride) * size_t(h);
  while (!sprite_ages_.empty() &&
         (sprites_.size() >= SPRITE_CACHE_LIMIT || sprite_bytes_ + bytes > SPRITE_CACHE_BYTES))
    drop_least_recent_sprite();
  sprite_bytes_ += bytes;
  sprite_ages_.push_front(key);
  auto it = sprites_.emplace(key, Sprite{s, bytes, frame_, sprite_ages_.begin()}).first;
  composite(cr, it->second.surface, x, y, w, h, blend);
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
  cairo_surface_destroy(last->second.surface);
  sprites_.erase(last);
  sprite_ages_.pop_back();
}

// ---- quads --------------------------------------------------------------------

void CairoBackend::quad(cairo_t* cr, const cmd::Quad& given) {
  cmd::Quad q = given;
  if (const auto at = placement(cr)) q.quad = snap_to_pixels(given.quad, at->scale, {float(at->tx), float(at->ty)});
  const Rectangle& b = q.quad.bounds;
  if (!(b.width > 0 && b.height > 0) || !finite(b)) return;
  if (region_) {
    const Rectangle e = quad_extents(q);
    double x0 = e.x, y0 = e.y, x1 = e.right(), y1 = e.bottom();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    if (!visible(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) return;
  }
  if (!finite(q.quad.shadow.offset.x) || !finite(q.quad.shadow.offset.y) || !finite(q.quad.shadow.blur_radius) ||
      !finite(q.quad.border.width))
    return paint_quad(cr, q);
  const bool plain = q.quad.border.radius.is_zero() && !(q.quad.border.width > 0) && q.quad.shadow.color.a <= 0 &&
                     std::holds_alternative<Color>(q.background);
  if (!plain && quad_from_sprite(cr, q)) return;
  paint_quad(cr, q);
}

// The quad is redrawn from its key in device pixels: position to an eighth
// of a pixel, sizes, radii, border and shadow in eighths, colours in 8 bits.
bool CairoBackend::quad_from_sprite(cairo_t* cr, const cmd::Quad& q) {
  const Quad& qd = q.quad;
  auto at = placement(cr);
  if (!at) return false;
  const double s = at->scale;
  const double w = qd.bounds.width * s, h = qd.bounds.height * s;
  if (!(w * h <= SPRITE_MAX_AREA)) return false;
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
  if (sw * shh > SPRITE_MAX_AREA || sw > SPRITE_MAX_SIDE || shh > SPRITE_MAX_SIDE) return false;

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

  cairo_save(cr);
  cairo_rectangle(cr, t.clip.x, t.clip.y, std::max(t.clip.width, 0.0f), std::max(t.clip.height, 0.0f));
  cairo_clip(cr);
  set_color(cr, t.color);
  auto at = placement(cr);
  const double sc = at ? at->scale : 1;
  if (!at || !(reach.width * sc * reach.height * sc <= SPRITE_MAX_AREA)) {
    paint_glyphs(cr, t, s, t.position);
    cairo_restore(cr);
    return;
  }
  // A coverage mask drawn around the anchor, so the same label at another
  // place or in another colour shares it. Cairo puts each glyph on a whole
  // pixel, so the anchor keeps its exact fraction: rounded to less, a glyph
  // could land one pixel off.
  const double ax = t.position.x * sc + at->tx, ay = t.position.y * sc + at->ty;
  const double wx = std::floor(ax), wy = std::floor(ay), fx = ax - wx, fy = ay - wy;
  const Rectangle rel = reach.translated({-t.position.x, -t.position.y});
  const int ox = int(std::floor(rel.x * sc + fx)) - 1, oy = int(std::floor(rel.y * sc + fy)) - 1;
  const int w = int(std::ceil(rel.right() * sc + fx)) - ox + 1, h = int(std::ceil(rel.bottom() * sc + fy)) - oy + 1;
  if (w > SPRITE_MAX_SIDE || h > SPRITE_MAX_SIDE) {
    paint_glyphs(cr, t, s, t.position);
    cairo_restore(cr);
    return;
  }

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
  draw_sprite(cr, key, int(wx) + ox, int(wy) + oy, w, h, Blend::MaskWithSource, [&](cairo_t* mask) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, sc, 0, 0, sc, fx - ox, fy - oy);
    cairo_set_matrix(mask, &m);
    cairo_set_source_rgba(mask, 0, 0, 0, 1);
    paint_glyphs(mask, t, s, {0, 0});
  });
  cairo_restore(cr);
}

// The shaped lines with the text's anchor at `at`. Cairo's image back end
// puts each glyph image on a whole pixel, which spreads the gaps between
// letters by up to a pixel; outline glyphs are therefore filled as paths, on
// quarter pixels across and whole pixels down (the vertical hinting stays
// crisp).
void CairoBackend::paint_glyphs(cairo_t* cr, const cmd::Text& t, const text::Shaped& s, Point at) {
  const Text& tx = t.text;
  const float lh = tx.line_height.pixels(tx.size);
  const float total = lh * float(s.lines.size());
  const float top = tx.align_y == VAlign::Top ? at.y : tx.align_y == VAlign::Center ? at.y - total / 2 : at.y - total;
  cairo_set_font_options(cr, font_options_);
  auto& reg = text::FontRegistry::instance();
  std::vector<cairo_glyph_t> glyphs;
  for (size_t li = 0; li < s.lines.size(); ++li) {
    const text::Line& line = s.lines[li];
    float x = tx.align_x == HAlign::Left ? at.x : tx.align_x == HAlign::Center ? at.x - line.width / 2 : at.x - line.width;
    float baseline = text::FontSystem::baseline(s, lh, top, li);
    for (const text::Run& run : line.runs) {
      const text::Face& face = reg.face(run.face);
      if (!face.cairo_face) continue;
      glyphs.clear();
      for (const text::Glyph& g : run.glyphs) {
        glyphs.push_back(face.outlines ? pen_glyph(cr, g.id, double(x + g.x), double(baseline + g.y))
                                       : cairo_glyph_t{g.id, double(x + g.x), double(baseline + g.y)});
      }
      cairo_set_font_face(cr, face.cairo_face);
      cairo_set_font_size(cr, tx.size);
      if (face.outlines) {
        cairo_new_path(cr);
        cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
        cairo_fill(cr);
      } else {
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
      }
    }
  }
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

  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  bool whole = clip->status == CAIRO_STATUS_SUCCESS;
  graph_areas_.clear();
  for (int i = 0; whole && i < clip->num_rectangles; ++i) {
    const cairo_rectangle_t& c = clip->rectangles[i];
    auto [l, t, r, b] = within(box, c.x, c.y, c.x + c.width, c.y + c.height);
    l = std::max(l, -dx), t = std::max(t, -dy), r = std::min(r, surface_width - dx), b = std::min(b, surface_height - dy);
    if (r <= l || b <= t) continue;
    whole = l == std::floor(l) && t == std::floor(t) && r == std::floor(r) && b == std::floor(b);
    graph_areas_.push_back({int(l), int(t), int(r - l), int(b - t)});
  }
  cairo_rectangle_list_destroy(clip);
  if (!whole) return false;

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
