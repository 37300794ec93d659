#pragma once
// Coverage masks of single glyphs, each rasterised once by Cairo and kept, so
// a text whose content changes from frame to frame is put together from
// copies of its glyphs' pixels instead of having its outlines filled again.
// A mask is kept for a face, a size, a scale, a glyph and the pen's quarter
// of a device pixel across (pens stand on whole pixels down). Cairo's
// rasteriser gives the same coverage for a path moved by whole pixels, so a
// mask copied to its pen's whole pixel holds the pixels a fill there would
// give. The least recently used masks go once the cache holds more than
// BYTES of them or LIMIT masks.
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace toolkit::text {

// A glyph's coverage: `width` × `height` bytes, rows one after the other,
// whose top-left pixel lies `left`, `top` device pixels from the pixel its
// pen stands on.
struct GlyphMask {
  int left = 0, top = 0, width = 0, height = 0;
  const uint8_t* coverage = nullptr;
};

class GlyphMasks {
 public:
  // Glyphs are filled with `options` (which the caller keeps alive).
  explicit GlyphMasks(const cairo_font_options_t* options);
  ~GlyphMasks();
  GlyphMasks(const GlyphMasks&) = delete;
  GlyphMasks& operator=(const GlyphMasks&) = delete;

  // The mask of glyph `id` of the registry's face `face` at `size` user
  // units drawn at `scale` device pixels a unit, its pen `quarter` (0..3)
  // quarters of a pixel right of a whole one; null for a face without
  // outlines or a glyph too large to keep.
  const GlyphMask* find(int face, float size, double scale, uint32_t id, int quarter);

  size_t size() const { return masks_.size(); }
  size_t bytes() const { return bytes_; }

  static constexpr size_t BYTES = 2u << 20;
  static constexpr size_t LIMIT = 8192;
  static constexpr int MAX_EM = 128;  // device pixels; larger glyphs are not kept

 private:
  struct Key {
    int face;
    float size;
    double scale;
    uint32_t id;
    int quarter;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    GlyphMask mask;
    std::vector<uint8_t> pixels;
    std::list<Key>::iterator age;
  };
  static size_t cost(const Entry& e);
  bool rasterise(const Key& key, Entry& into);
  void drop_least_recent();

  const cairo_font_options_t* options_;
  cairo_surface_t* scratch_ = nullptr;  // A8, square, grown as sizes need
  cairo_t* cr_ = nullptr;
  int side_ = 0;
  std::unordered_map<Key, Entry, KeyHash> masks_;
  std::list<Key> ages_;  // most recently used first
  size_t bytes_ = 0;
};

}  // namespace toolkit::text
