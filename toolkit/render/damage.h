#pragma once
// Repainting only what changed. Each frame's display list is compared with the
// last frame's: the drawing commands of both, each with the translation and
// clip it is drawn under, are matched in painter's order (a diff of the two
// sequences). A pixel can change only where a command that was removed, added
// or changed reaches, so the extents of those commands are the damage; where
// no such command reaches, the same commands cover the pixel in the same
// order. Clearing the damaged device rectangles and drawing the frame again
// clipped to them gives exactly the pixels of painting the whole frame.
//
// The tracker owns the two frames' lists. A back end may use the rectangles
// (the Cairo back end paints and presents only them) or repaint everything.
#include <cstdint>
#include <vector>

#include "toolkit/render/display_list.h"

namespace toolkit {
class TextMeasure;
}

namespace toolkit::render {

// A rectangle of device pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class FrameDamage {
 public:
  // The list to record the next frame into, cleared.
  DisplayList& begin_frame();
  // Compares the frame just recorded with the last one, for a surface of
  // `width` × `height` device pixels at `scale` device pixels per logical
  // pixel. Afterwards `whole()` says whether everything must be painted (the
  // first frame, a new size or scale, an invalidation, or so much changed that
  // rectangles would not pay); otherwise `rects()` holds the rectangles to
  // repaint, none when nothing changed.
  void finish_frame(TextMeasure& text, float scale, int width, int height);
  // The next frame is painted whole (the window was exposed, say).
  void invalidate() { invalidated_ = true; }

  const DisplayList& frame() const { return lists_[current_]; }
  bool whole() const { return whole_; }
  const std::vector<PixelRect>& rects() const { return rects_; }

  // More changes than this between two frames paint the whole frame.
  static constexpr int MAX_CHANGES = 256;
  // The damage is merged into at most this many rectangles.
  static constexpr size_t MAX_RECTS = 8;

  // One drawing command as it lands on the surface.
  struct Item {
    const Command* command = nullptr;
    Vector translation;
    Rectangle clip;       // in window coordinates; the whole plane when unclipped
    Rectangle extents;    // window coordinates, within the clip
    uint64_t hash = 0;
  };

 private:
  void flatten(const DisplayList& list, TextMeasure& text, std::vector<Item>& out);
  bool diff(const std::vector<Item>& before, const std::vector<Item>& after);
  void add_damage(const Rectangle& r);
  void merge(int width, int height);

  DisplayList lists_[2];
  std::vector<Item> items_[2];
  int current_ = 0;
  bool has_previous_ = false;
  bool invalidated_ = false;
  float scale_ = 0;
  int width_ = 0, height_ = 0;

  bool whole_ = true;
  std::vector<PixelRect> rects_;
  std::vector<int> trace_;  // the diff's furthest points, round by round
};

}  // namespace toolkit::render
