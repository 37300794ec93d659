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
// A group counts as one command, equal to another that draws the same
// fragment in the same place: a frame built mostly from the fragments of the
// last one is compared in a few steps, whatever the fragments hold. Where an
// owner's fragment was replaced by a new one, the two are compared command by
// command in turn, so a knob that moved in a recorded panel damages the knob
// and not the panel; two fragments that differ in more than half their
// commands (an oscilloscope, whose every column moves) are damaged as
// a whole, without matching them further.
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

// The fragment's items and reach, made on first use.
const Fragment::Drawn& drawn_items(const Fragment& f, TextMeasure& text);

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

  // More changes than this between two frames paint the whole frame; between
  // two fragments of one owner, more than this or than half their
  // items (but 16 always) damage the whole of both.
  static constexpr int MAX_CHANGES = 256;
  // The damage is merged into at most this many rectangles.
  static constexpr size_t MAX_RECTS = 8;

  using Item = DrawnItem;

 private:
  // Two lists to compare, drawn under `translation` and within `clip`
  // (window coordinates), and how many changes make them damaged whole.
  struct Pair {
    const std::vector<Item>* before;
    const std::vector<Item>* after;
    Vector translation;
    Rectangle clip;
    int limit;
    Rectangle before_reach, after_reach;  // where the two lists draw, in their coordinates
  };
  bool diff(const Pair& p);
  static bool mostly_changed(const Pair& p);
  void changed(const Item& item, const Pair& p, std::vector<const Item*>& groups);
  void match_groups(const Pair& p);
  void add_damage(const Rectangle& r, const Pair& p);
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
  // Scratch kept from frame to frame.
  std::vector<int> trace_;  // the diff's furthest points, round by round
  std::vector<int> furthest_;
  std::vector<Pair> pending_;                     // pairs of fragments still to compare
  std::vector<const Item*> removed_, added_;      // groups of the pair being compared
};

}  // namespace toolkit::render
