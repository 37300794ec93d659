#pragma once
// Draws a display list with Cairo into an image surface (the CPU path).
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "toolkit/core/color.h"
#include "toolkit/render/display_list.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace toolkit::text {
class FontSystem;
}

namespace toolkit::render {

class CairoBackend {
 public:
  explicit CairoBackend(text::FontSystem& fonts);
  ~CairoBackend();
  CairoBackend(const CairoBackend&) = delete;
  CairoBackend& operator=(const CairoBackend&) = delete;

  // Draws `list` (logical pixels) at `scale` device pixels per logical pixel,
  // first filling the target with `clear` when given.
  void render(const DisplayList& list, cairo_t* cr, float scale, std::optional<Color> clear = std::nullopt);

  size_t shadow_cache_size() const { return shadows_.size(); }
  size_t sprite_cache_size() const { return sprites_.size(); }

 private:
  void quad(cairo_t* cr, const cmd::Quad& q);
  void paint_quad(cairo_t* cr, const cmd::Quad& q);
  bool quad_from_sprite(cairo_t* cr, const cmd::Quad& q);
  void shadow(cairo_t* cr, const Quad& q);
  void text(cairo_t* cr, const cmd::Text& t);
  void geometry(cairo_t* cr, const cmd::Geometry& g);

  struct ShadowKey {
    int w, h, blur;
    int radii[4];
    friend bool operator==(const ShadowKey&, const ShadowKey&) = default;
  };
  struct ShadowKeyHash {
    size_t operator()(const ShadowKey& k) const {
      size_t h = size_t(k.w) * 73856093u ^ size_t(k.h) * 19349663u ^ size_t(k.blur) * 83492791u;
      for (int r : k.radii) h = h * 31 + size_t(r);
      return h;
    }
  };
  struct ShadowMask {
    cairo_surface_t* surface;
    int pad;  // device pixels between the mask's edge and the shape
    std::list<ShadowKey>::iterator age;
  };
  cairo_surface_t* shadow_mask(const ShadowKey& key, int& pad);

  // Rounded, bordered, shadowed or gradient quads are rasterised once into a
  // small image and blitted afterwards: looks repeat a lot within a view and
  // from frame to frame, and a blit costs far less than the path rasteriser.
  struct Sprite {
    cairo_surface_t* surface;
    int dx, dy;  // sprite origin relative to the quad's device position, rounded down
    std::list<std::string>::iterator age;
  };
  std::unordered_map<std::string, Sprite> sprites_;
  std::list<std::string> sprite_ages_;
  size_t sprite_bytes_ = 0;
  static constexpr size_t SPRITE_CACHE_BYTES = 32u << 20;
  // Keys drawn once without a sprite: a look becomes a sprite the second time
  // it is drawn, so one-off looks cost no more than drawing them directly.
  std::unordered_map<std::string, bool> seen_once_;
  static constexpr size_t SPRITE_CACHE_LIMIT = 1024;
  static constexpr int SPRITE_MAX_AREA = 256 * 256;

  text::FontSystem& fonts_;
  cairo_font_options_t* font_options_;
  std::unordered_map<ShadowKey, ShadowMask, ShadowKeyHash> shadows_;
  std::list<ShadowKey> shadow_ages_;  // most recent first
  size_t shadow_bytes_ = 0;
  static constexpr size_t SHADOW_CACHE_LIMIT = 512;
  static constexpr size_t SHADOW_CACHE_BYTES = 16u << 20;
};

}  // namespace toolkit::render
