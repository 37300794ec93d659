/*
 * Caches glyph images in one 8-bit image, keyed by face, glyph, 26.6 size and subpixel step. On a
 * miss, find calls rasterise, which loads a FreeType face for the registry index through ft_face
 * and renders the outline into scratch_. Then place reserves a spot on a shelf, and the bitmap is
 * copied into pixels_. Copied rows widen the dirty row range, growth sets resized_, and take_dirty
 * hands both out and resets them. clear drops glyphs and shelves but keeps the pixels, the height
 * and the faces.
 */
#include "toolkit/render/gles/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/text/font_registry.h"

namespace toolkit::render::gles {

GlyphAtlas::GlyphAtlas(int width, int height, int max_height)
    : pixels_(size_t(width) * size_t(height), 0), width_(width), height_(height), max_height_(max_height) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

GlyphAtlas::~GlyphAtlas() {
  for (FT_Face f : faces_)
    if (f) FT_Done_Face(f);
  for (hb_blob_t* b : blobs_)
    if (b) hb_blob_destroy(b);
  if (library_) FT_Done_FreeType(library_);
}

// Each registry index gets one face, made on first use and kept. The blob is held beside it
// because FT_New_Memory_Face reads the font bytes in place for the life of the face.
FT_Face GlyphAtlas::ft_face(int face) {
  if (face < 0 || !library_) return nullptr;
  if (size_t(face) >= faces_.size()) {
    faces_.resize(size_t(face) + 1, nullptr);
    blobs_.resize(size_t(face) + 1, nullptr);
  }
  if (faces_[size_t(face)]) return faces_[size_t(face)];
  const text::Face& f = text::FontRegistry::instance().face(face);
  if (!f.hb_face) return nullptr;
  hb_blob_t* blob = hb_face_reference_blob(f.hb_face);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  FT_Face ft = nullptr;
  if (!data || FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(data), FT_Long(length),
                                  FT_Long(hb_face_get_index(f.hb_face)), &ft) != 0) {
    // The reference is released and the slot stays null, so a later call tries again.
    hb_blob_destroy(blob);
    return nullptr;
  }
  faces_[size_t(face)] = ft;
  blobs_[size_t(face)] = blob;
  return ft;
}

bool GlyphAtlas::place(int w, int h, int& x, int& y) {
  // Shelves of heights rounded up to 4 pixels, filled left to right.
  const int sh = (h + 3) & ~3;
  // A shelf is reused only by glyphs of exactly its rounded height, e.g. heights 9 to 12 share a
  // 12-row shelf. Each glyph leaves one blank column to its right.
  for (Shelf& s : shelves_) {
    if (s.height == sh && s.x + w <= width_) {
      x = s.x;
      y = s.y;
      s.x += w + 1;
      return true;
    }
  }
  const int top = shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height + 1;
  // Too wide for any shelf: refused before the image is grown for nothing.
  if (w > width_) return false;
  // The height doubles until the new shelf fits, e.g. top 1020 with a 12-row shelf grows 1024 to
  // 2048. Rows already filled keep their place because the width never changes.
  if (top + sh > height_) {
    int grown = height_;
    while (top + sh > grown) grown *= 2;
    if (grown > max_height_) return false;
    height_ = grown;
    pixels_.resize(size_t(width_) * size_t(height_), 0);
    resized_ = true;
  }
  shelves_.push_back({top, sh, w + 1});
  x = 0;
  y = top;
  return true;
}

// Returns true with an empty glyph whenever FreeType cannot draw it, so find caches it and never
// retries. Returns false only when place finds no room.
bool GlyphAtlas::rasterise(const Key& key, Glyph& out) {
  out = {};
  FT_Face face = ft_face(key.face);
  if (!face) return true;  // nothing to draw, but not for want of room
  if (FT_Set_Char_Size(face, 0, key.size, 0, 0) != 0) return true;
  if (FT_Load_Glyph(face, key.glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return true;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
  FT_Outline* outline = &slot->outline;
  // The shift is in 26.6 units: step 2 of 4 moves 2 * 64 / 4 = 32, half a pixel.
  FT_Outline_Translate(outline, key.subpixel * 64 / SUBPIXEL_STEPS, 0);
  FT_BBox box;
  FT_Outline_Get_CBox(outline, &box);
  // Widens the box outward to whole pixels, e.g. xMin -10 becomes -64 and xMax 70 becomes 128.
  box.xMin &= ~63;
  box.yMin &= ~63;
  box.xMax = (box.xMax + 63) & ~63;
  box.yMax = (box.yMax + 63) & ~63;
  const int w = int((box.xMax - box.xMin) >> 6), h = int((box.yMax - box.yMin) >> 6);
  if (w <= 0 || h <= 0) return true;
  if (w > 1024 || h > 1024) return true;  // far larger than any text on screen
  scratch_.assign(size_t(w) * size_t(h), 0);
  FT_Bitmap bitmap{};
  bitmap.rows = unsigned(h);
  bitmap.width = unsigned(w);
  bitmap.pitch = w;
  bitmap.buffer = scratch_.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  // Moves the box's lower-left corner to the bitmap origin, so the outline lands inside the w × h
  // buffer.
  FT_Outline_Translate(outline, -box.xMin, -box.yMin);
  if (FT_Outline_Get_Bitmap(library_, outline, &bitmap) != 0) return true;
  int x = 0, y = 0;
  if (!place(w, h, x, y)) return false;
  for (int row = 0; row < h; ++row)
    std::memcpy(&pixels_[size_t(y + row) * size_t(width_) + size_t(x)], &scratch_[size_t(row) * size_t(w)], size_t(w));
  // An empty range (begin == end) starts anew at this glyph instead of reaching back to row 0.
  dirty_begin_ = dirty_begin_ == dirty_end_ ? y : std::min(dirty_begin_, y);
  dirty_end_ = std::max(dirty_end_, y + h);
  // top is yMax because FreeType's y grows upward, as the Glyph field expects.
  out = {x, y, w, h, int(box.xMin >> 6), int(box.yMax >> 6)};
  return true;
}

const GlyphAtlas::Glyph* GlyphAtlas::find(int face, uint32_t glyph, float pixel_size, int subpixel) {
  // Sizes in 26.6 fixed point, rounded as cairo rounds them.
  const Key key{face, glyph, int(double(pixel_size) * 64.0 + 0.5), std::clamp(subpixel, 0, SUBPIXEL_STEPS - 1)};
  // Empty glyphs are found here too, so they are not rasterised again.
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  Glyph g;
  // Nothing is cached on a full atlas, so the same key is rasterised afresh after clear.
  if (!rasterise(key, g)) return nullptr;
  return &glyphs_.emplace(key, g).first->second;
}

// Old pixels stay until new glyphs overwrite their rectangles, and the height never shrinks.
void GlyphAtlas::clear() {
  glyphs_.clear();
  shelves_.clear();
  dirty_begin_ = dirty_end_ = 0;
}

// resized_ starts true, so the first call reports the whole image for upload.
GlyphAtlas::Dirty GlyphAtlas::take_dirty() {
  Dirty d{dirty_begin_, dirty_end_, resized_};
  dirty_begin_ = dirty_end_ = 0;
  resized_ = false;
  return d;
}

}  // namespace toolkit::render::gles
