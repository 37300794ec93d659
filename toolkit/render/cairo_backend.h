#pragma once
// Draws a display list with Cairo into an image surface (the CPU path).
//
// Rounded, bordered, shadowed or gradient quads, geometry and text are
// rasterised once into small images (sprites) and blitted afterwards: looks,
// knob faces and labels repeat within a view and from frame to frame, and a
// blit costs far less than the path rasteriser. A sprite's key holds every
// thing its pixels depend on (the content, the scale, the position's fraction
// of a device pixel: to an eighth for quads and geometry, exact for text,
// whose glyphs Cairo puts on whole pixels), and it is drawn from its key alone,
// so a drawing looks the same whether its sprite was cached, evicted or new.
// Geometry made of graphs alone is drawn column by column, straight into an
// image target's pixels where the clip allows.
// Sprites unused for MAX_IDLE_FRAMES frames go, and the cache keeps within
// SPRITE_CACHE_BYTES. A label's coverage is put together from its glyphs'
// kept masks (text::GlyphMasks), so a text that changes costs a copy per
// glyph rather than a fill of its outlines.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/core/color.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/display_list.h"
#include "toolkit/render/graph_raster.h"
#include "toolkit/text/glyph_masks.h"


namespace toolkit::text {
class FontSystem;
struct Shaped;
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
  // The same within `region` only (device pixels of the target): those
  // rectangles are cleared and drawn, clipped to them, and commands that reach
  // none of them are skipped. A rectangle that an opaque quad covers whole is
  // drawn from that quad on, neither cleared nor drawn beneath it. The pixels
  // inside are those of a whole render.
  void render(const DisplayList& list, cairo_t* cr, float scale, std::optional<Color> clear,
              const std::vector<PixelRect>& region);

  // A context on `target` for render, kept from one frame to the next with
  // its clip, transformation and path reset, so that a frame makes no new
  // one and Cairo reuses the memory of its saved states. It holds a
  // reference to the last target given until a call with another.
  cairo_t* context(cairo_surface_t* target);

  size_t shadow_cache_size() const { return shadows_.size(); }
  size_t glyph_cache_size() const { return glyph_masks_.size(); }
  size_t sprite_cache_size() const { return sprites_.size(); }
  size_t sprite_cache_bytes() const { return sprite_bytes_; }

  static constexpr int MAX_IDLE_FRAMES = 300;  // five seconds at 60 frames a second
  static constexpr size_t SPRITE_CACHE_BYTES = 48u << 20;
  static constexpr size_t SPRITE_CACHE_LIMIT = 4096;
  static constexpr int SPRITE_MAX_AREA = 256 * 256;  // device pixels; larger drawings are drawn directly
  static constexpr int SPRITE_MAX_SIDE = 1024;
  static constexpr int QUAD_SPRITE_MAX_AREA = 2048 * 2048;
  static constexpr int QUAD_SPRITE_MAX_SIDE = 4096;
  static constexpr size_t SPRITE_MAX_PATH_OPS = 512;  // long polylines (live displays) are drawn directly

 private:
  // The target's transformation as a scale and a translation, when it is one
  // (the display list only scales and translates).
  struct Placement {
    double scale, tx, ty;
  };
  static std::optional<Placement> placement(cairo_t* cr);
  void begin_render(cairo_t* cr);
  void clear_target(cairo_t* cr, const Color& c);
  void draw_list(const DisplayList& list, cairo_t* cr);
  void quad(cairo_t* cr, const cmd::Quad& q);
  void paint_quad(cairo_t* cr, const cmd::Quad& q);
  // Opaque rectangles of one colour on whole device pixels, one after the
  // other (an oscilloscope's columns, a grid), are filled together: written
  // straight into the target's pixels where it is an image and the clip is
  // on whole pixels, else as one path. Either way they cover the pixels
  // Cairo would give them filled one by one. `device` is the rectangle on
  // the device, on whole pixels.
  bool plain_rectangle(cairo_t* cr, const cmd::Quad& q);
  void batch_rectangle(cairo_t* cr, const Rectangle& r, const PixelRect& device, const Color& c);
  void fill_batch(cairo_t* cr);
  void fill_around_inner(cairo_t* cr);
  void write_batch(uint32_t pixel);
  // Pixel rectangles straight into an image target: `row` fills or blends
  // each row's pixels with `pixel`.
  void write_pixels(const PixelRect& device, uint32_t pixel, void (*row)(uint32_t*, uint32_t, int));
  PixelRect put_pixels(const PixelRect& device, uint32_t pixel, void (*row)(uint32_t*, uint32_t, int));
  void push_clip(cairo_t* cr, const Rectangle& bounds);
  bool quad_from_sprite(cairo_t* cr, const cmd::Quad& q);
  void shadow(cairo_t* cr, const Quad& q);
  void text(cairo_t* cr, const cmd::Text& t);
  void paint_glyphs(cairo_t* cr, const cmd::Text& t, const text::Shaped& s, Point at);
  // The text's coverage put together from the glyph cache into the top-left
  // w × h pixels of an A8 image, drawn at `scale` with the anchor at (dx, dy)
  // there; false, with the pixels left clear, where a glyph has no kept mask.
  bool compose_glyphs(cairo_surface_t* into, int w, int h, const cmd::Text& t, const text::Shaped& s, double scale,
                      double dx, double dy);
  static void clip_to_text(cairo_t* cr, const cmd::Text& t);
  void geometry(cairo_t* cr, const cmd::Geometry& g);
  // Graphs with the graph rasteriser, other paths with Cairo's.
  void paint_geometry(cairo_t* cr, const geometry::GeometryData& d);
  void paint_paths(cairo_t* cr, const geometry::GeometryData& d);
  void paint_graphs(cairo_t* cr, const geometry::GeometryData& d);
  // Paints the graphs into the target's pixels where they show, and says so;
  // false where they cannot go there. `box` is their device box.
  bool paint_graphs_into_target(cairo_t* cr, const geometry::GeometryData& d, Vector offset, float scale,
                                const DeviceArea& box);
  // For each rectangle of `region`, the last opaque quad of `list` that
  // covers it whole, into covers_ (none: nothing does).
  void find_covers(const DisplayList& list, cairo_t* cr, float scale, const std::vector<PixelRect>& region);
  void walk_covers(const DisplayList& list, double scale);
  bool reaches_covers(const Fragment& f, double scale);
  // Whether a device-space box meets the region being painted.
  bool visible(double x0, double y0, double x1, double y1) const;
  bool reaches_region(cairo_t* cr, const Fragment& f);

  // A w × h image whose pixel (0, 0) lands on device pixel (x, y) of the
  // target, named by `key`; `paint` draws it into an empty image. Colour
  // images go over the target; coverage masks (text) paint the target's
  // source through them. A key seen for the first time is drawn and
  // composited from scratch memory; the second time its pixels are kept.
  // Where a kept sprite's pixels are, row by row: its runs of pixels that
  // are not clear [begin, end) (a gap of fewer than SPAN_GAP clear pixels
  // stays in its run), those of a colour sprite that are opaque for
  // SPAN_COPY pixels or more on their own, to be copied as they are (or
  // filled with their one pixel where they are all the same, as a plain
  // screen's inside is); the rest is blended, and the clear pixels between
  // the runs are left alone.
  struct Span {
    int begin = 0, end = 0;
    bool copy = false;
    bool fill = false;   // a copy whose pixels are all `pixel`
    uint32_t pixel = 0;
  };
  struct Spans {
    std::vector<Span> spans;
    std::vector<uint32_t> rows;  // row r's spans are spans[rows[r]] up to spans[rows[r + 1]]
    size_t bytes() const { return spans.capacity() * sizeof(Span) + rows.capacity() * sizeof(uint32_t); }
  };
  static constexpr int SPAN_GAP = 8, SPAN_COPY = 16;
  static Spans find_spans(cairo_surface_t* s, int w, int h, bool colour);
  static void add_opaque_spans(Spans& out, const uint32_t* pixels, int begin, int end);
  enum class Blend : uint8_t { Over, MaskWithSource };
  template <class Paint>
  void draw_sprite(cairo_t* cr, std::string& key, int x, int y, int w, int h, Blend blend, Paint&& paint);
  void composite(cairo_t* cr, cairo_surface_t* s, int x, int y, int w, int h, Blend blend,
                 const Spans* spans = nullptr);
  static bool clear_outside(cairo_surface_t* s, const PixelRect& box, const PixelRect& inner, Blend blend);
  void write_sprite(cairo_surface_t* s, int x, int y, int w, int h, Blend blend, const Spans* spans);
  void end_frame();
  void drop_least_recent_sprite();

  struct Scratch {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0, height = 0;
  };
  Scratch& scratch(Blend blend, int w, int h);

  struct Sprite {
    cairo_surface_t* surface;
    size_t bytes;
    uint64_t last_used;
    std::list<std::string>::iterator age;
    Spans spans;
  };
  std::unordered_map<std::string, Sprite> sprites_;
  std::list<std::string> sprite_ages_;  // most recently used first
  size_t sprite_bytes_ = 0;
  // Hashes of keys drawn once without a kept sprite: a drawing is kept the
  // second time it is drawn, so one-off drawings cost no cache memory. A
  // fixed table (open addressing, emptied when half of it has been taken),
  // so a drawing that is new at every frame (a pointer that turns) asks the
  // heap for nothing.
  class SeenOnce {
   public:
    // True the first time `hash` comes, which it then remembers; false the
    // second, which forgets it.
    bool first_sighting(uint64_t hash);

   private:
    static constexpr uint64_t EMPTY = 0, GONE = 1;  // no hash stands for either
    std::vector<uint64_t> slots_ = std::vector<uint64_t>(8 * SPRITE_CACHE_LIMIT);  // a power of two
    size_t taken_ = 0;  // the slots no longer EMPTY
  };
  SeenOnce seen_once_;
  Scratch scratch_argb_, scratch_a8_;
  GraphRaster graphs_;
  std::vector<DeviceArea> graph_areas_;  // where the graphs go in the target
  std::string key_;  // reused for every lookup
  cairo_t* context_ = nullptr;  // the one context() gives
  // The transformations PushTranslation replaced, innermost last: undone
  // without a saved Cairo state, which would copy the clip.
  std::vector<std::array<double, 6>> translations_;  // cairo_matrix_t's six numbers
  struct Glyphs;                     // a run's glyphs as Cairo takes them,
  std::unique_ptr<Glyphs> glyphs_;  // their memory kept for every run
  uint64_t frame_ = 0;
  const std::vector<PixelRect>* region_ = nullptr;
  // Where a region is painted: the quad that covers each rectangle, the
  // rectangles painted together, and the walk's device translation and the
  // pixels wholly inside its clip as it goes.
  std::vector<const Command*> covers_;
  std::vector<PixelRect> covered_;
  struct CoverState {
    double tx, ty;
    PixelRect clip;
  };
  std::vector<CoverState> cover_states_;
  // While set, draw_list draws nothing before this command (the quad that
  // covers the rectangles being painted).
  const Command* skip_to_ = nullptr;
  std::optional<Color> batch_;  // the colour of the batched rectangles, while there are some
  struct Batched {
    Rectangle user;
    PixelRect device;
  };
  std::vector<Batched> batch_rects_;
  // The target's memory, while a render draws into an image surface of 32
  // bits a pixel from the identity transform: none otherwise.
  struct Pixels {
    unsigned char* data = nullptr;
    cairo_surface_t* surface = nullptr;
    int stride = 0, width = 0, height = 0;
  };
  Pixels pixels_;
  // Where user space lands on the device as the list being drawn stands:
  // none for a transform other than a scale and a translation.
  std::optional<Placement> at_;
  // The clip layers' intersection on the device: `inner` the pixels wholly
  // inside it, which it leaves as they are drawn, and `whole` when no pixel
  // lies partly inside (its edges are on whole pixels).
  struct DeviceClip {
    PixelRect inner;
    bool whole = true;
    // The layers' box itself, on the device as Cairo rounds it (to 1/256 of
    // a pixel), where it is known.
    std::optional<std::array<double, 4>> box;
  };
  std::vector<DeviceClip> clips_;
  uint32_t mask_colour_ = 0;  // the text's premultiplied colour, which its coverage masks paint
  // The text whose mask is being put, while one is: Cairo clips to it only
  // where the mask cannot go straight into the pixels.
  const cmd::Text* clipped_text_ = nullptr;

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

  text::FontSystem& fonts_;
  cairo_font_options_t* font_options_;
  text::GlyphMasks glyph_masks_;
  std::unordered_map<ShadowKey, ShadowMask, ShadowKeyHash> shadows_;
  std::list<ShadowKey> shadow_ages_;  // most recent first
  size_t shadow_bytes_ = 0;
  static constexpr size_t SHADOW_CACHE_LIMIT = 512;
  static constexpr size_t SHADOW_CACHE_BYTES = 16u << 20;
};

}  // namespace toolkit::render
