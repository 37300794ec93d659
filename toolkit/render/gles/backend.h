#pragma once
// Draws a display list with OpenGL ES 3 (the GPU path). It reads the same
// commands as the Cairo back end and aims at the same pixels: a quad is one
// rounded box evaluated per pixel (four radii, border, gradient, and the
// Cairo back end's blurred shadow profile beneath it), text comes from a
// glyph atlas at quarter-pixel offsets, paths are tessellated on the CPU with
// an anti-aliased fringe, clip layers set the scissor (and fade the pixels
// they cover in part), and translation and zoom are applied on the CPU.
//
// A software rasteriser (Mesa's llvmpipe) pays for every triangle in
// proportion to the values its shader takes, and runs every line of a shader
// for every pixel. So each kind of primitive has shader variants that take
// and compute only what it needs, and the shapes widgets draw most (filled
// and stroked circles and rectangles, arcs, dashed or not) are drawn as one
// quad whose shader computes the shape, not as tessellated triangles. Long
// graphs (toolkit/render/graph_raster.h), a moving response curve, are
// painted on the CPU into a picture of the part that shows, drawn as one quad.
// Painter's order holds where primitives overlap; a primitive that overlaps
// nothing drawn since the last batch of its kind joins that batch, so a frame
// takes a handful of draw calls.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/core/color.h"
#include "toolkit/render/display_list.h"
#include "toolkit/render/gles/api.h"
#include "toolkit/render/gles/glyph_atlas.h"
#include "toolkit/render/graph_raster.h"
#include "toolkit/render/tessellator.h"

namespace toolkit::text {
class FontSystem;
}

namespace toolkit::render::gles {

// A rectangle in device pixels by its edges.
struct DeviceRect {
  float x0, y0, x1, y1;
  bool empty() const { return !(x1 > x0 && y1 > y0); }
};

class Backend {
 public:
  struct Options {
    // Glyphs at quarter-pixel offsets; off, every glyph starts on a whole
    // pixel as the Cairo back end's do.
    bool subpixel_glyphs = true;
    // The glyph atlas's first size; it grows to four times the height before
    // it starts again.
    int atlas_width = 1024, atlas_height = 1024;
  };

  // Needs the context current; check ok() afterwards.
  Backend(const Gl& gl, text::FontSystem& fonts, Options options);
  Backend(const Gl& gl, text::FontSystem& fonts) : Backend(gl, fonts, Options{}) {}
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  bool ok() const { return error_.empty(); }
  // Why the back end cannot draw (a shader that did not compile, say).
  const std::string& error() const { return error_; }

  // Where row 0 of the target lies: a framebuffer object read back as an
  // image has it at the top, a window's own framebuffer at the bottom.
  enum class Origin : uint8_t { Top, Bottom };

  // Draws `list` (logical pixels) at `scale` device pixels per logical pixel
  // into the framebuffer bound now, `width` × `height` device pixels, which
  // must have a stencil buffer. False when drawing failed (a shader that did
  // not compile, a GL error); error() says why.
  bool render(const DisplayList& list, int width, int height, float scale, std::optional<Color> clear = std::nullopt,
              Origin origin = Origin::Top);
  // The same, repainting only `areas` (device pixels, y down) of a target
  // that still holds the last frame: they are cleared and drawn again, and
  // nothing outside them is touched.
  bool render(const DisplayList& list, int width, int height, float scale, Color clear, Origin origin,
              const std::vector<DeviceRect>& areas);

  struct Stats {
    size_t draw_calls = 0, primitives = 0, triangles = 0, stencilled_paths = 0;
  };
  const Stats& last_frame() const { return stats_; }

  enum class Pass : uint8_t;
  struct BoxInstance;
  struct GlyphInstance;
  struct ArcInstance;
  struct PathVertex;
  struct PaintBlock;
  struct Batch;

 private:
  struct Scissor {
    int x, y, w, h;
    friend bool operator==(const Scissor&, const Scissor&) = default;
  };
  struct Paint;
  struct GlProgram {
    GLuint id = 0;
    GLint viewport = -1, flip = -1;
  };

  const GlProgram* program(uint32_t key);
  void draw_commands(const DisplayList& list);
  bool reaches_areas(const Fragment& f);
  void quad(const cmd::Quad& q);
  void text(const cmd::Text& t);
  void geometry(const cmd::Geometry& g);
  void graphs(const geometry::GeometryData& d);
  // Where a picture of w × h goes in the frame's pictures; flushes what is
  // drawn so far where they are full. Nothing where it can never fit.
  std::optional<std::pair<int, int>> picture_place(int w, int h);
  bool analytic(const geometry::Primitive& prim, const Paint& paint, bool opaque);
  void emit_box(BoxInstance& bi, uint32_t flags, DeviceRect extent, DeviceRect inside);
  void emit_arc(ArcInstance& ai, uint32_t flags, DeviceRect extent);
  Batch& place(uint32_t program, Pass pass, DeviceRect area);
  void emit_mesh(const tess::Mesh& m, Vector offset, DeviceRect bounds, const Paint& paint, Pass pass);
  void stencil_clear(DeviceRect area);
  float ramp_row(const Stops& stops);
  bool needs_clip(const DeviceRect& extent) const;
  // What flush() has set in GL so far: the program in use, the stencil test.
  struct DrawState {
    uint32_t program = ~0u;
    bool stencil = false;
  };
  void flush();
  void upload_textures();
  void stage_batches();
  void upload_staged();
  void begin_drawing();
  bool draw_batch(const Batch& b, DrawState& state);
  void clear_stencil_now(const DeviceRect& area);
  bool batch_scissors(const Batch& b);
  bool use_program(uint32_t key, DrawState& state);
  void set_pass(Pass pass, DrawState& state);
  template <class T>
  void draw_quads(const Batch& b, GLuint vao, size_t count, int attrs);
  void draw_paths(const Batch& b);
  void end_drawing();
  void reset_batches();
  void clear_areas(GLbitfield bits);
  DeviceRect to_device(const Rectangle& r) const;
  Scissor scissor_of(const DeviceRect& clip) const;

  const Gl& gl_;
  text::FontSystem& fonts_;
  Options options_;
  std::string error_;
  std::map<uint32_t, GlProgram> programs_;
  GLuint box_vao_ = 0, glyph_vao_ = 0, arc_vao_ = 0, path_vao_ = 0;
  GLuint vbo_ = 0, ibo_ = 0, ubo_ = 0, quad_ibo_ = 0, atlas_tex_ = 0, ramp_tex_ = 0, pictures_tex_ = 0;
  size_t vbo_bytes_ = 0, ibo_bytes_ = 0, ubo_bytes_ = 0;
  GLint ubo_alignment_ = 256;

  GlyphAtlas atlas_;
  int atlas_tex_height_ = 0;

  static constexpr int RAMP_WIDTH = 256, RAMP_ROWS = 256;
  std::vector<uint8_t> ramp_pixels_;
  std::unordered_map<std::string, int> ramps_;
  std::string ramp_key_;  // reused for every look-up
  int ramp_dirty_begin_ = 0, ramp_dirty_end_ = 0;

  // One frame's batches, kept from frame to frame so that their vectors keep
  // their storage.
  std::vector<std::unique_ptr<Batch>> batches_;
  size_t used_ = 0;
  // What each batch drew where, bucketed by cells of a grid, so that a new
  // primitive finds the batches it overlaps without looking at them all.
  struct Drawn {
    DeviceRect area;
    int batch;
  };
  static constexpr int CELL = 64;  // device pixels per side of a cell
  int cols_ = 0, rows_ = 0;
  std::vector<std::vector<Drawn>> cells_;
  std::vector<uint8_t> staging_;
  std::vector<uint32_t> index_staging_;
  std::vector<uint8_t> paint_staging_;
  std::vector<Scissor> scissors_;

  // Graphs of more path operations than this go as pictures; shorter ones
  // are tessellated, and kept so while they stay.
  static constexpr size_t GRAPH_PICTURE_OPS = 128;
  // The graphs' pictures of the batches not yet drawn (premultiplied
  // 0xAARRGGBB words), on shelves across a texture as wide as the target,
  // and the raster that paints them.
  static constexpr int PICTURE_ROWS = 4096;  // the pictures' height at most
  std::vector<uint32_t> pictures_;
  int pictures_width_ = 0, pictures_rows_ = 0, pictures_tex_width_ = 0, pictures_tex_rows_ = 0;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
  GraphRaster graph_raster_;

  int width_ = 0, height_ = 0;
  float scale_ = 1;
  Origin origin_ = Origin::Top;
  Vector translation_;
  std::vector<Vector> translations_;
  double dtranslation_x_ = 0, dtranslation_y_ = 0;  // the same, summed as Cairo sums it
  std::vector<std::pair<double, double>> dtranslations_;
  DeviceRect clip_{};
  bool clip_exact_ = true;  // the clip lies on whole pixels, so the scissor alone does it
  std::vector<DeviceRect> clips_;
  bool drawn_ = false;  // batches of this frame already went to GL
  std::vector<DeviceRect> areas_;  // where this frame paints; empty: everywhere
  bool paints(const DeviceRect& r) const;
  Stats stats_;

  // Tessellated geometry, kept while the same geometry is drawn at the same
  // scale (a widget's cache hands the same one to every frame). Meshes are in
  // device pixels with the translation left out.
  struct Tessellated {
    geometry::Geometry keep;  // holds the data alive, so its address stays unique
    float scale = 0;
    uint64_t frame = 0;
    struct Primitive {
      bool done = false;
      tess::Mesh stroke;
      tess::FillMesh fill;
      DeviceRect bounds{};
    };
    std::vector<Primitive> primitives;
  };
  std::unordered_map<const geometry::GeometryData*, Tessellated> tessellated_;
  uint64_t frame_ = 0;
  std::vector<tess::Polyline> polylines_;
  tess::Mesh cover_;
};

}  // namespace toolkit::render::gles
