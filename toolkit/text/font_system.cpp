/*
 * Shapes UTF-8 text into lines of glyph runs and answers measuring and caret queries from the
 * result. shape() first looks in the per-instance cache with a key made of views, and only on a
 * miss copies the strings into an owning key and calls build(). build() matches the primary face,
 * splits each newline-separated line into runs whose characters share one face (the primary or a
 * fallback), shapes each run with the one reused HarfBuzz buffer, and scales font units by size /
 * upem. measure() and caret_stops() both go through shape(), so measuring and then placing carets
 * in the same text shapes it once.
 */
#include "toolkit/text/font_system.h"

#include <hb.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "toolkit/text/font_registry.h"

namespace toolkit::text {
namespace {

// Decodes one UTF-8 character at s[i]; malformed bytes read as U+FFFD, one byte each.
char32_t decode(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four; a continuation byte or 0xF8 and above gives 0. For example 0xE2 >> 4 is 14, so three
  // bytes.
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the text also reads as U+FFFD and moves one byte, so callers
  // that loop on decode always advance.
  if (n == 0 || i + n > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    // On a byte that does not continue the sequence, only the lead byte is consumed, so the next
    // call starts at that byte.
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += n;
  return cp;
}

}  // namespace

// Each FontSystem has its own HarfBuzz buffer, reused by every build on this instance.
FontSystem::FontSystem() : buffer_(hb_buffer_create()) { FontRegistry::instance().register_embedded(); }

FontSystem::~FontSystem() { hb_buffer_destroy(buffer_); }

size_t FontSystem::KeyHash::operator()(const KeyView& k) const {
  size_t h = std::hash<std::string_view>{}(k.content);
  h ^= std::hash<std::string_view>{}(k.family) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  // Weight fills the upper 32 bits and the size's bit pattern the lower, so 12.0f and 12.5f hash
  // apart; hashing bits matches KeyEqual, which also compares bits.
  h ^= (size_t(k.weight) << 32 | std::bit_cast<uint32_t>(k.size)) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

const Shaped& FontSystem::shape(std::string_view content, const Font& font, float size) {
  // A null family becomes an empty view, so the key never holds a null pointer.
  const std::string_view family = font.family ? font.family : "";
  // The transparent hash and equality let a KeyView find an owning Key, so a hit copies no string.
  if (auto it = cache_.find(KeyView{content, family, font.weight, size}); it != cache_.end()) return it->second;
  // Clearing destroys every Shaped this instance has returned, so a reference from shape() lasts
  // only until a later call misses on a full cache.
  if (cache_.size() >= CACHE_LIMIT) cache_.clear();  // a view's texts are few; start over rather than track age
  return cache_.emplace(Key{std::string(content), std::string(family), font.weight, size}, build(content, font, size)).first->second;
}

Shaped FontSystem::build(std::string_view content, const Font& font, float size) {
  auto& reg = FontRegistry::instance();
  Shaped out;
  out.size = size;
  int primary = reg.match(font);
  // With no face at all the result is one empty line with metrics of 0.8 and 0.2 of the size: size
  // 10 gives ascent 8, descent 2.
  if (primary < 0) {
    out.lines.push_back({});
    out.ascent = size * 0.8f;
    out.descent = size * 0.2f;
    return out;
  }
  const Face& pf = reg.face(primary);
  // Font units to pixels: upem 1000 at size 16 gives 0.016, so an ascender of 800 is 12.8.
  const float pk = size / pf.upem;
  out.ascent = pf.ascender * pk;
  out.descent = -pf.descender * pk;

  hb_buffer_t* buf = buffer_;
  size_t line_start = 0;
  while (true) {
    size_t line_end = content.find('\n', line_start);
    // The last line has no newline of its own; empty content yields one empty line spanning [0,
    // 0).
    if (line_end == std::string_view::npos) line_end = content.size();
    Line line;
    line.begin = line_start;
    line.end = line_end;
    float pen = 0;

    // Split the line into runs of one face each.
    size_t i = line_start;
    while (i < line_end) {
      size_t run_start = i;
      int run_face = -1;
      while (i < line_end) {
        size_t before = i;
        char32_t cp = decode(content, i);
        int f = primary;
        // Characters below U+0020 stay with the primary face; a character the primary lacks takes
        // the fallback, or stays with the primary when none has it.
        if (cp >= 0x20 && !reg.face(primary).has_glyph(cp)) {
          int fb = reg.fallback_for(cp, primary);
          if (fb >= 0) f = fb;
        }
        if (run_face < 0) {
          run_face = f;
        } else if (f != run_face) {
          // The character whose face differs is read again as the start of the next run.
          i = before;
          break;
        }
      }
      const Face& face = reg.face(run_face);
      const float k = size / face.upem;
      hb_buffer_clear_contents(buf);
      // The whole line goes in as context with only the run as the item, so shaping sees the
      // neighbouring text; clusters come back as offsets from line_start.
      hb_buffer_add_utf8(buf, content.data() + line_start, int(line_end - line_start), unsigned(run_start - line_start),
                         int(i - run_start));
      // Direction, script and language are guessed from the run's own characters.
      hb_buffer_guess_segment_properties(buf);
      hb_shape(face.hb_font, buf, nullptr, 0);
      unsigned count = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
      Run run{run_face, {}};
      run.glyphs.reserve(count);
      for (unsigned g = 0; g < count; ++g) {
        // HarfBuzz offsets point up and layout y points down, hence the negation; the pen carries
        // over from run to run, so runs follow each other on the line.
        run.glyphs.push_back({info[g].codepoint, pen + float(pos[g].x_offset) * k, -float(pos[g].y_offset) * k,
                              uint32_t(line_start + info[g].cluster)});
        pen += float(pos[g].x_advance) * k;
      }
      line.runs.push_back(std::move(run));
    }
    line.width = pen;
    out.width = std::max(out.width, pen);
    out.lines.push_back(std::move(line));
    // A text ending in a newline gets a final empty line: its start becomes content.size() and its
    // range is empty.
    if (line_end >= content.size()) break;
    line_start = line_end + 1;
  }
  return out;
}

Size FontSystem::measure(const TextRequest& request) {
  const Shaped& s = shape(request.content, request.font, request.size);
  // The height is the line count times the line height, never less than one line: 3 lines at 20
  // pixels give 60.
  return {s.width, request.line_height.pixels(request.size) * float(std::max<size_t>(s.lines.size(), 1))};
}

std::vector<std::pair<size_t, float>> FontSystem::caret_stops(const TextRequest& request) {
  const Shaped& s = shape(request.content, request.font, request.size);
  std::vector<std::pair<size_t, float>> stops;
  if (s.lines.empty()) return {{0, 0}};
  // Only the first line's characters get stops.
  const Line& line = s.lines.front();
  // Each character boundary takes the pen position of the first glyph of its
  // cluster; characters inside a ligature share the ligature's start.
  std::vector<std::pair<uint32_t, float>> clusters;
  for (auto& r : line.runs)
    for (auto& g : r.glyphs) clusters.push_back({g.cluster, g.x});
  // The stable sort keeps glyphs of one cluster in their shaped order, so the first glyph's x
  // stands for the cluster.
  std::stable_sort(clusters.begin(), clusters.end(), [](auto& a, auto& b) { return a.first < b.first; });
  size_t ci = 0;
  float last_x = 0;
  std::string_view text = request.content;
  for (size_t i = line.begin; i < line.end;) {
    while (ci < clusters.size() && clusters[ci].first < i) ++ci;
    // A character that starts no cluster, such as one inside a ligature, keeps the previous
    // character's x.
    if (ci < clusters.size() && clusters[ci].first == i) last_x = clusters[ci].second;
    stops.push_back({i, last_x});
    decode(text, i);
  }
  // The closing stop sits at the line's full width.
  stops.push_back({line.end, line.width});
  return stops;
}

}  // namespace toolkit::text
