/*
 * Caches rasterised glyph coverage by face, size, scale, glyph and pen quarter, dropping the least
 * recently used masks when the count or byte cost is over its limit. On a hit find() moves the key
 * to the front of ages_; on a miss it rasterises into a new Entry, evicts from the back of ages_
 * until both limits allow the new cost, and inserts. rasterise() fills one glyph into a single A8
 * scratch surface that only grows, then copies out the box of inked pixels. Each entry's list
 * iterator lets a hit or an eviction reach its age node without searching.
 */
#include "toolkit/text/glyph_masks.h"

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "toolkit/text/font_registry.h"

namespace toolkit::text {

size_t GlyphMasks::KeyHash::operator()(const Key& k) const {
  size_t h = size_t(k.id) * 0x9E3779B97F4A7C15ull;
  // The quarter (0..3) takes bits 32 and 33 and the face the bits from 34 up, above the size's bit
  // pattern.
  h ^= (size_t(unsigned(k.face)) << 34 | size_t(unsigned(k.quarter)) << 32 | std::bit_cast<uint32_t>(k.size)) +
       0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= std::hash<double>{}(k.scale) + (h << 6) + (h >> 2);
  return h;
}

// A mask's pixels and what keeping it takes besides: its entry, its key in
// the age list and the nodes around them.
size_t GlyphMasks::cost(const Entry& e) { return e.pixels.capacity() + sizeof(Entry) + 2 * sizeof(Key) + 64; }

// Only the pointer is kept; the options are applied each time the drawing context is made.
GlyphMasks::GlyphMasks(const cairo_font_options_t* options) : options_(options) {}

GlyphMasks::~GlyphMasks() {
  if (cr_) cairo_destroy(cr_);
  if (scratch_) cairo_surface_destroy(scratch_);
}

const GlyphMask* GlyphMasks::find(int face, float size, double scale, uint32_t id, int quarter) {
  const Key key{face, size, scale, id, quarter};
  if (auto it = masks_.find(key); it != masks_.end()) {
    // splice moves the node without invalidating the iterators stored in entries.
    ages_.splice(ages_.begin(), ages_, it->second.age);
    return &it->second.mask;
  }
  Entry entry;
  // A rejected glyph is not cached, so every later find for it rasterises again.
  if (!rasterise(key, entry)) return nullptr;
  const size_t bytes = cost(entry);
  while (!ages_.empty() && (masks_.size() >= LIMIT || bytes_ + bytes > BYTES)) drop_least_recent();
  bytes_ += bytes;
  ages_.push_front(key);
  entry.age = ages_.begin();
  Entry& kept = masks_.emplace(key, std::move(entry)).first->second;
  // The pointer is taken from the pixels once they live in the map; for a blank glyph the mask
  // stays all zeros.
  kept.mask.coverage = kept.pixels.data();
  return &kept.mask;
}

// The glyph filled with its pen at (origin + quarter / 4, origin) of the
// scratch image, an em's room on every side, and its inked pixels kept.
bool GlyphMasks::rasterise(const Key& key, Entry& into) {
  const Face& face = FontRegistry::instance().face(key.face);
  const double em = double(key.size) * key.scale;
  // !(em > 0) also rejects NaN. em is the glyph's size in device pixels: size 12 at scale 2 gives
  // 24.
  if (!face.outlines || !face.cairo_face || !(em > 0) || em > MAX_EM) return false;
  // The pen stands at (room, room): em 24 gives room 50 and side 100, two ems of margin all round.
  const int room = int(std::ceil(em)) * 2 + 2, side = 2 * room;
  // The context is bound to its surface, so growing makes both anew and sets the antialias and
  // font options again.
  if (side > side_) {
    if (cr_) cairo_destroy(cr_);
    if (scratch_) cairo_surface_destroy(scratch_);
    side_ = side;
    scratch_ = cairo_image_surface_create(CAIRO_FORMAT_A8, side_, side_);
    cr_ = cairo_create(scratch_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
    cairo_set_font_options(cr_, options_);
  }
  cairo_surface_flush(scratch_);
  unsigned char* data = cairo_image_surface_get_data(scratch_);
  const int stride = cairo_image_surface_get_stride(scratch_);
  // Only the side × side corner used this time is cleared; pixels beyond it are never read.
  for (int r = 0; r < side; ++r) std::memset(data + ptrdiff_t(r) * stride, 0, size_t(side));
  cairo_surface_mark_dirty(scratch_);

  // The quarter moves the pen right by 0.25 pixel steps inside the scratch image.
  const double ox = room + key.quarter / 4.0, oy = room;
  cairo_matrix_t m;
  cairo_matrix_init(&m, key.scale, 0, 0, key.scale, ox, oy);
  cairo_set_matrix(cr_, &m);
  cairo_set_font_face(cr_, face.cairo_face);
  cairo_set_font_size(cr_, key.size);
  const cairo_glyph_t glyph{key.id, 0, 0};
  cairo_new_path(cr_);
  cairo_glyph_path(cr_, &glyph, 1);
  double x0, y0, x1, y1;
  cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  // Outlines must stay a pixel inside the image; equal corners, as from a path with no outline,
  // pass so that blank glyphs are kept.
  if (!(x0 >= 1 && y0 >= 1 && x1 <= side - 1 && y1 <= side - 1) && !(x0 == x1 && y0 == y1)) {
    cairo_new_path(cr_);
    return false;  // reaches beyond its room (a malformed glyph)
  }
  cairo_fill(cr_);
  cairo_surface_flush(scratch_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) return false;

  // The inked box, searched within the outline's pixels and one more round.
  const int c0 = std::max(int(std::floor(x0)) - 1, 0), c1 = std::min(int(std::ceil(x1)) + 1, side);
  const int r0 = std::max(int(std::floor(y0)) - 1, 0), r1 = std::min(int(std::ceil(y1)) + 1, side);
  // The box starts inverted so any inked pixel narrows it; right <= left afterwards means nothing
  // was inked.
  int left = c1, right = c0, top = r1, bottom = r0;
  for (int r = r0; r < r1; ++r) {
    const unsigned char* line = data + ptrdiff_t(r) * stride;
    for (int c = c0; c < c1; ++c) {
      if (line[c] == 0) continue;
      left = std::min(left, c), right = std::max(right, c + 1);
      top = std::min(top, r), bottom = std::max(bottom, r + 1);
    }
  }
  GlyphMask& mask = into.mask;
  // A blank glyph is still cached, with a zero-sized mask and no pixels.
  if (right <= left) return true;  // nothing inked (a space)
  // Offsets are taken from the pen's whole pixel (room, room), so the quarter shift stays inside
  // the copied pixels.
  mask = {left - room, top - room, right - left, bottom - top, nullptr};
  into.pixels.resize(size_t(mask.width) * size_t(mask.height));
  for (int r = 0; r < mask.height; ++r)
    std::memcpy(into.pixels.data() + size_t(r) * size_t(mask.width), data + ptrdiff_t(top + r) * stride + left,
                size_t(mask.width));
  return true;
}

void GlyphMasks::drop_least_recent() {
  // The back of ages_ is the least recently used key, and every key in ages_ has an entry.
  auto last = masks_.find(ages_.back());
  bytes_ -= cost(last->second);
  masks_.erase(last);
  ages_.pop_back();
}

}  // namespace toolkit::text
