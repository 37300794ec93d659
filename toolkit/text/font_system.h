#pragma once
// Shaping and measurement for one thread (one window). Text is split into
// runs by the face that has each character, shaped with HarfBuzz at the
// font's own units and scaled linearly, so layout and drawing agree at every
// zoom. Shaped lines are cached by content, font and size; a look-up builds
// no key and asks the heap for nothing.
#include <bit>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/core/text_measure.h"

struct hb_buffer_t;

namespace toolkit::text {

struct Glyph {
  uint32_t id;
  float x, y;        // pen position relative to the line's origin on the baseline
  uint32_t cluster;  // byte offset in the line's text
};

struct Run {
  int face;
  std::vector<Glyph> glyphs;
};

struct Line {
  std::vector<Run> runs;
  float width = 0;
  size_t begin = 0, end = 0;  // byte range in the whole content
};

struct Shaped {
  std::vector<Line> lines;
  float width = 0;     // widest line
  float ascent = 0;    // of the primary face at this size
  float descent = 0;   // positive
  float size = 0;
};

class FontSystem : public TextMeasure {
 public:
  // Registers the embedded fonts with the process-wide registry (once).
  FontSystem();
  ~FontSystem() override;
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  const Shaped& shape(std::string_view content, const Font& font, float size);

  Size measure(const TextRequest& request) override;
  std::vector<std::pair<size_t, float>> caret_stops(const TextRequest& request) override;

  // The baseline of line `i` of a text whose lines start at `top`.
  static float baseline(const Shaped& s, float line_height, float top, size_t i) {
    float glyph_box = s.ascent + s.descent;
    return top + line_height * float(i) + (line_height - glyph_box) / 2 + s.ascent;
  }

  size_t cache_size() const { return cache_.size(); }

  static constexpr size_t CACHE_LIMIT = 2048;

 private:
  Shaped build(std::string_view content, const Font& font, float size);

  // What a shaping depends on. A key in the cache owns its texts; a key
  // looked up is made of views into the caller's.
  template <class Content>
  struct BasicKey {
    Content content;
    Content family;
    Weight weight;
    float size;
  };
  using Key = BasicKey<std::string>;
  using KeyView = BasicKey<std::string_view>;
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyView& k) const;
    size_t operator()(const Key& k) const { return (*this)(KeyView{k.content, k.family, k.weight, k.size}); }
  };
  struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return std::bit_cast<uint32_t>(a.size) == std::bit_cast<uint32_t>(b.size) && a.weight == b.weight &&
             std::string_view(a.family) == std::string_view(b.family) &&
             std::string_view(a.content) == std::string_view(b.content);
    }
  };
  std::unordered_map<Key, Shaped, KeyHash, KeyEqual> cache_;
  hb_buffer_t* buffer_;  // HarfBuzz's, its memory kept for every shaping
};

}  // namespace toolkit::text
