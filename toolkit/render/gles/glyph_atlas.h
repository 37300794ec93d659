#pragma once
// Glyph images for the GPU back end: rasterised by FreeType as the Cairo back
// end's glyphs are (light hinting, grey anti-aliasing), at a quarter of a
// pixel of horizontal offset each, and packed in rows into one 8-bit image
// that the back end uploads as a texture. The atlas has FreeType faces of its
// own, made from the registry's font data, so it never shares a face with
// the Cairo back end on another thread.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_blob_t;

namespace toolkit::render::gles {

class GlyphAtlas {
 public:
  static constexpr int SUBPIXEL_STEPS = 4;

  struct Glyph {
    int x = 0, y = 0, width = 0, height = 0;  // place in the atlas; width 0: nothing to draw
    int left = 0, top = 0;                    // image corner relative to the pen, in device pixels (top upward)
  };

  explicit GlyphAtlas(int width = 1024, int height = 1024, int max_height = 4096);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // The glyph of registry face `face` at `pixel_size` device pixels, moved
  // right by `subpixel` / SUBPIXEL_STEPS of a pixel; null when the atlas has
  // no room left (draw what uses it, clear it and ask again).
  const Glyph* find(int face, uint32_t glyph, float pixel_size, int subpixel);
  void clear();

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* pixels() const { return pixels_.data(); }

  // Rows changed since the last call (first row, end row), and whether the
  // image grew (then the whole texture is made anew).
  struct Dirty {
    int begin = 0, end = 0;
    bool resized = false;
  };
  Dirty take_dirty();

 private:
  struct Key {
    int face;
    uint32_t glyph;
    int size;  // 26.6 fixed point
    int subpixel;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return (size_t(k.face) * 0x9E3779B1u) ^ (size_t(k.glyph) * 0x85EBCA77u) ^ (size_t(k.size) * 0xC2B2AE3Du) ^
             size_t(k.subpixel);
    }
  };
  struct Shelf {
    int y, height, x;
  };

  FT_FaceRec_* ft_face(int face);
  bool rasterise(const Key& key, Glyph& out);
  bool place(int w, int h, int& x, int& y);

  FT_LibraryRec_* library_ = nullptr;
  std::vector<FT_FaceRec_*> faces_;
  std::vector<hb_blob_t*> blobs_;
  std::unordered_map<Key, Glyph, KeyHash> glyphs_;
  std::vector<Shelf> shelves_;
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> scratch_;
  int width_, height_, max_height_;
  int dirty_begin_ = 0, dirty_end_ = 0;
  bool resized_ = true;
};

}  // namespace toolkit::render::gles
