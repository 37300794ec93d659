#include "toolkit/render/gles/backend.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "toolkit/render/damage.h"
#include "toolkit/render/extents.h"
#include "toolkit/render/gles/shaders.h"
#include "toolkit/render/pixel_snap.h"
#include "toolkit/text/font_registry.h"
#include "toolkit/text/font_system.h"

namespace toolkit::render::gles {

enum class Backend::Pass : uint8_t {
  Draw,           // plain blending
  StencilOnce,    // where the stencil is clear, then marked: a translucent stroke touches each pixel once
  FanNonZero,     // winding counts into the stencil's low bits, no colour
  FanEvenOdd,     // winding parity into the stencil's lowest bit, no colour
  Normalize,      // a pixel with a winding gets the inside bit, no colour
  FringeOutside,  // outside pixels, each once
  FringeInside,   // inside pixels, each once; clears them
  Cover,          // the inside pixels no fringe reached; clears them
  ClearStencil,   // zero the stencil over an area
};

// A rounded box `outer` with `radii` and the fill colour (or, in the gradient
// variants, ramp row params.z along `grad`). With a border of width params.x
// the mode params.y says how fill and border meet: 0, the fill over the box
// and the border over the ring inside its edge; 1 (an opaque look), the
// border over the box and the fill over the inside; 2, the fill over the ring
// alone (a stroked circle or rectangle). Beneath it, in the shadow variants,
// the shadow box (whole device pixels, blur params.w; no blur: an
// anti-aliased box).
struct Backend::BoxInstance {
  float extent[4];
  float outer[4];
  float radii[4];
  float fill[4];
  float border[4];
  float params[4];
  float clip[4];
  float grad[4];
  float shadow_rect[4];
  float shadow_radii[4];
  float shadow_color[4];
};

struct Backend::GlyphInstance {
  float extent[4];  // what is drawn: the image cut to the clip, whole device pixels
  float rect[4];    // the whole image
  float color[4];
  float atlas[4];   // x, y of the image in the atlas
  float clip[4];
};

// A stroked circular arc: centre, radius and half the line width in
// `circle`; the start angle, the sweep (clockwise, at most a turn), the cap
// (0 butt, 1 round, 2 square) and the gradient's ramp row in `angles`; in the
// dashed variant the on and off lengths, the dash offset and the period.
struct Backend::ArcInstance {
  float extent[4];
  float circle[4];
  float angles[4];
  float color[4];
  float dash[4];
  float grad[4];
  float clip[4];
};

struct Backend::PathVertex {
  float x, y, coverage;
  uint32_t paint;  // index into the batch's paints
};

// std140 layout of one entry of the paint block.
struct Backend::PaintBlock {
  float color[4];
  float grad[4];
  float clip[4];
  float ramp[4];
};

struct Backend::Paint {
  PaintBlock block{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {-1, 0, 0, 0}};  // ramp row -1: the solid colour
  bool gradient = false;
};

struct Backend::Batch {
  uint32_t program;
  Pass pass;
  Scissor scissor;
  bool mergeable;
  DeviceRect clear_area;
  std::vector<BoxInstance> boxes;
  std::vector<GlyphInstance> glyphs;
  std::vector<ArcInstance> arcs;
  std::vector<PathVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<PaintBlock> paints;
  size_t data_offset = 0, index_offset = 0, paint_offset = 0;
};

namespace {

constexpr float PI = 3.14159265358979323846f;
constexpr size_t MAX_PAINTS = 256;    // 16 KiB, the smallest uniform block GLES 3 guarantees
constexpr uint32_t MAX_QUADS = 8192;  // per draw call
constexpr uint32_t CORNERS[6] = {0, 1, 2, 2, 1, 3};

// Program keys: the family in the high bits, the variant's features below.
constexpr uint32_t NONE = 0, BOX = 1u << 8, GLYPH = 2u << 8, ARC = 3u << 8, PATH = 4u << 8, FLAT = 5u << 8,
                   PICTURE = 6u << 8, FAMILY = 0xF00u;
constexpr uint32_t F_GRADIENT = 1, F_SHADOW = 2, F_CLIP = 4, F_BORDER = 8, F_DASH = 16;

float channel(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
bool finite(float v) { return std::isfinite(v); }
bool finite(const Rectangle& r) { return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height); }

void set4(float* out, float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}
void set_rect(float* out, const DeviceRect& r) { set4(out, r.x0, r.y0, r.x1, r.y1); }
void set_color(float* out, const Color& c) { set4(out, channel(c.r), channel(c.g), channel(c.b), channel(c.a)); }

DeviceRect intersect(const DeviceRect& a, const DeviceRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
DeviceRect unite(const DeviceRect& a, const DeviceRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
DeviceRect outward(const DeviceRect& r) { return {std::floor(r.x0), std::floor(r.y0), std::ceil(r.x1), std::ceil(r.y1)}; }
DeviceRect grown(const DeviceRect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }
bool whole(float v) { return std::fabs(v - std::round(v)) < 1e-3f; }

std::array<float, 4> fit_radii(const Rectangle& r, const Radius& radius) {
  float limit = std::max(std::min(r.width, r.height) / 2, 0.0f);
  std::array<float, 4> out;
  for (int i = 0; i < 4; ++i) out[i] = std::isfinite(radius.corners[i]) ? std::clamp(radius.corners[i], 0.0f, limit) : 0;
  return out;
}

std::string joined(std::string_view head, std::string_view stage, std::string_view own) {
  std::string source(head);
  source += stage;
  source += own;
  return source;
}

GLuint compile(const Gl& gl, GLenum type, const std::string& source, std::string& error) {
  GLuint s = gl.CreateShader(type);
  const char* src = source.c_str();
  gl.ShaderSource(s, 1, &src, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    error = std::string("a shader did not compile: ") + log;
    gl.DeleteShader(s);
    return 0;
  }
  return s;
}

template <class T>
void attributes(const Gl& gl, size_t base, int count) {
  for (int i = 0; i < count; ++i)
    gl.VertexAttribPointer(GLuint(i), 4, GL_FLOAT, GL_FALSE, sizeof(T), reinterpret_cast<const void*>(base + size_t(i) * 16));
}

}  // namespace

Backend::Backend(const Gl& gl, text::FontSystem& fonts, Options options)
    : gl_(gl),
      fonts_(fonts),
      options_(options),
      atlas_(options.atlas_width, options.atlas_height, options.atlas_height * 4),
      ramp_pixels_(size_t(RAMP_WIDTH) * RAMP_ROWS * 4, 0) {
  // The common programs now, so that a shader the driver cannot compile
  // shows at once; the other variants when first used.
  for (uint32_t key : {BOX, BOX | F_BORDER, GLYPH, PATH, ARC})
    if (!program(key)) return;
  for (GLuint* vao : {&box_vao_, &glyph_vao_, &arc_vao_, &path_vao_}) gl_.GenVertexArrays(1, vao);
  for (GLuint* b : {&vbo_, &ibo_, &ubo_, &quad_ibo_}) gl_.GenBuffers(1, b);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Boxes, glyphs and arcs are drawn as four vertices each, all carrying the
  // primitive's data (the software rasteriser runs its vertex pipeline once
  // per instance, so instancing costs more than it saves), through one index
  // buffer of quads.
  std::vector<uint32_t> quads(size_t(MAX_QUADS) * 6);
  for (uint32_t i = 0; i < MAX_QUADS; ++i)
    for (uint32_t k = 0; k < 6; ++k) quads[i * 6 + k] = i * 4 + CORNERS[k];
  const std::pair<GLuint, int> quad_vaos[] = {{box_vao_, 11}, {glyph_vao_, 5}, {arc_vao_, 7}};
  for (auto [vao, count] : quad_vaos) {
    gl_.BindVertexArray(vao);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quad_ibo_);
    if (vao == box_vao_)
      gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(uint32_t)), quads.data(), GL_STATIC_DRAW);
    for (int i = 0; i < count; ++i) gl_.EnableVertexAttribArray(GLuint(i));
  }
  gl_.BindVertexArray(path_vao_);
  gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  for (GLuint i = 0; i < 3; ++i) gl_.EnableVertexAttribArray(i);
  gl_.BindVertexArray(0);
  gl_.GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &ubo_alignment_);
  ubo_alignment_ = std::max(ubo_alignment_, 16);

  gl_.GenTextures(1, &atlas_tex_);
  gl_.GenTextures(1, &ramp_tex_);
  gl_.GenTextures(1, &pictures_tex_);
  for (GLuint t : {atlas_tex_, pictures_tex_, ramp_tex_}) {
    gl_.BindTexture(GL_TEXTURE_2D, t);
    const GLint filter = t == ramp_tex_ ? GL_LINEAR : GL_NEAREST;
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, RAMP_WIDTH, RAMP_ROWS, 0, GL_RGBA, GL_UNSIGNED_BYTE, ramp_pixels_.data());
  if (GLenum e = gl_.GetError(); e != GL_NO_ERROR) error_ = "GL error " + std::to_string(e) + " while setting up";
}

Backend::~Backend() {
  for (auto& [key, p] : programs_)
    if (p.id) gl_.DeleteProgram(p.id);
  for (GLuint* vao : {&box_vao_, &glyph_vao_, &arc_vao_, &path_vao_})
    if (*vao) gl_.DeleteVertexArrays(1, vao);
  for (GLuint* b : {&vbo_, &ibo_, &ubo_, &quad_ibo_})
    if (*b) gl_.DeleteBuffers(1, b);
  if (atlas_tex_) gl_.DeleteTextures(1, &atlas_tex_);
  if (ramp_tex_) gl_.DeleteTextures(1, &ramp_tex_);
  if (pictures_tex_) gl_.DeleteTextures(1, &pictures_tex_);
}

const Backend::GlProgram* Backend::program(uint32_t key) {
  if (auto it = programs_.find(key); it != programs_.end()) return it->second.id ? &it->second : nullptr;
  GlProgram& out = programs_[key];
  if (!error_.empty()) return nullptr;
  [[maybe_unused]] DriverWork driver;
  shaders::Family family;
  switch (key & FAMILY) {
    case BOX: family = shaders::box(); break;
    case GLYPH:
    case PICTURE: family = shaders::glyph(); break;
    case ARC: family = shaders::arc(); break;
    case PATH: family = shaders::path(); break;
    case FLAT: family = shaders::flat(); break;
    default: return nullptr;
  }
  std::string head = "#version 300 es\n";
  if (key & F_GRADIENT) head += "#define GRADIENT\n";
  if (key & F_SHADOW) head += "#define SHADOW\n";
  if (key & F_CLIP) head += "#define CLIP\n";
  if (key & F_BORDER) head += "#define BORDER\n";
  if (key & F_DASH) head += "#define DASH\n";
  if ((key & FAMILY) == PICTURE) head += "#define PICTURE\n";
  head += shaders::common();
  GLuint vs = compile(gl_, GL_VERTEX_SHADER, joined(head, shaders::vertex_common(), family.vertex), error_);
  if (!vs) return nullptr;
  GLuint fs = compile(gl_, GL_FRAGMENT_SHADER, joined(head, shaders::fragment_common(), family.fragment), error_);
  if (!fs) {
    gl_.DeleteShader(vs);
    return nullptr;
  }
  GLuint p = gl_.CreateProgram();
  gl_.AttachShader(p, vs);
  gl_.AttachShader(p, fs);
  gl_.LinkProgram(p);
  gl_.DeleteShader(vs);
  gl_.DeleteShader(fs);
  GLint ok = 0;
  gl_.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl_.GetProgramInfoLog(p, sizeof log - 1, nullptr, log);
    error_ = std::string("the shaders did not link: ") + log;
    gl_.DeleteProgram(p);
    return nullptr;
  }
  gl_.UseProgram(p);
  if (GLint at = gl_.GetUniformLocation(p, "u_atlas"); at >= 0) gl_.Uniform1i(at, 0);
  if (GLint at = gl_.GetUniformLocation(p, "u_ramps"); at >= 0) gl_.Uniform1i(at, 1);
  if (GLint at = gl_.GetUniformLocation(p, "u_pictures"); at >= 0) gl_.Uniform1i(at, 2);
  if (GLuint block = gl_.GetUniformBlockIndex(p, "Paints"); block != GL_INVALID_INDEX) gl_.UniformBlockBinding(p, block, 0);
  out = {p, gl_.GetUniformLocation(p, "u_viewport"), gl_.GetUniformLocation(p, "u_flip")};
  return &out;
}

DeviceRect Backend::to_device(const Rectangle& r) const {
  return {(r.x + translation_.x) * scale_, (r.y + translation_.y) * scale_,
          (r.x + std::max(r.width, 0.0f) + translation_.x) * scale_,
          (r.y + std::max(r.height, 0.0f) + translation_.y) * scale_};
}

Backend::Scissor Backend::scissor_of(const DeviceRect& clip) const {
  // The scissor follows the clip layer, rounded outwards; the shaders fade
  // the pixels the clip covers only in part.
  if (clip.empty()) return {0, 0, 0, 0};
  const int x0 = std::max(0, int(std::floor(clip.x0))), y0 = std::max(0, int(std::floor(clip.y0)));
  const int x1 = std::min(width_, int(std::ceil(clip.x1))), y1 = std::min(height_, int(std::ceil(clip.y1)));
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {x0, origin_ == Origin::Top ? y0 : height_ - y1, x1 - x0, y1 - y0};
}

bool Backend::needs_clip(const DeviceRect& e) const {
  if (clip_exact_) return false;
  return e.x0 < clip_.x0 || e.y0 < clip_.y0 || e.x1 > clip_.x1 || e.y1 > clip_.y1;
}

void Backend::clear_areas(GLbitfield bits) {
  if (areas_.empty()) {
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.Clear(bits);
    return;
  }
  gl_.Enable(GL_SCISSOR_TEST);
  for (const DeviceRect& a : areas_) {
    const Scissor s = scissor_of(a);
    gl_.Scissor(s.x, s.y, s.w, s.h);
    gl_.Clear(bits);
  }
}

void Backend::reset_batches() {
  used_ = 0;
  for (auto& c : cells_) c.clear();
}

bool Backend::render(const DisplayList& list, int width, int height, float scale, Color clear, Origin origin,
                     const std::vector<DeviceRect>& areas) {
  areas_.clear();
  const DeviceRect all{0, 0, float(width), float(height)};
  for (const DeviceRect& a : areas)
    if (DeviceRect r = intersect(a, all); !r.empty()) areas_.push_back(r);
  if (areas_.empty()) return ok();  // nothing to paint
  const bool done = render(list, width, height, scale, clear, origin);
  areas_.clear();
  return done;
}

bool Backend::paints(const DeviceRect& r) const {
  if (areas_.empty()) return true;
  for (const DeviceRect& a : areas_)
    if (r.x0 < a.x1 && a.x0 < r.x1 && r.y0 < a.y1 && a.y0 < r.y1) return true;
  return false;
}

bool Backend::render(const DisplayList& list, int width, int height, float scale, std::optional<Color> clear,
                     Origin origin) {
  if (!ok() || width <= 0 || height <= 0) return false;
  ++frame_;
  stats_ = {};
  width_ = width;
  height_ = height;
  scale_ = scale > 0 && std::isfinite(scale) ? scale : 1;
  origin_ = origin;
  translation_ = {};
  dtranslation_x_ = dtranslation_y_ = 0;
  dtranslations_.clear();
  translations_.clear();
  clips_.clear();
  clip_ = {0, 0, float(width), float(height)};
  clip_exact_ = true;
  drawn_ = false;
  cols_ = (width + CELL - 1) / CELL;
  rows_ = (height + CELL - 1) / CELL;
  cells_.resize(size_t(cols_) * size_t(rows_));
  reset_batches();
  if (pictures_width_ < width) {
    pictures_width_ = width;
    pictures_.assign(size_t(pictures_width_) * size_t(pictures_rows_), 0);
  }

  gl_.Viewport(0, 0, width, height);
  gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.StencilMask(0xFF);
  gl_.ClearStencil(0);
  GLbitfield bits = GL_STENCIL_BUFFER_BIT;
  if (clear) {
    const float a = channel(clear->a);
    gl_.ClearColor(channel(clear->r) * a, channel(clear->g) * a, channel(clear->b) * a, a);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  clear_areas(bits);

  draw_commands(list);
  flush();

  // Geometry not drawn in this frame or the last one goes.
  for (auto it = tessellated_.begin(); it != tessellated_.end();)
    it = it->second.frame + 1 < frame_ ? tessellated_.erase(it) : std::next(it);

  if (GLenum e = gl_.GetError(); e != GL_NO_ERROR && error_.empty()) error_ = "GL error " + std::to_string(e);
  return ok();
}

// The commands of a list, or of a fragment drawn from it, into the batches.
void Backend::draw_commands(const DisplayList& list) {
  auto clip_changed = [&] {
    clip_exact_ = clip_.empty() || (whole(clip_.x0) && whole(clip_.y0) && whole(clip_.x1) && whole(clip_.y1));
  };
  for (const Command& c : list.commands) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, cmd::Quad>) {
            quad(v);
          } else if constexpr (std::is_same_v<T, cmd::Text>) {
            text(v);
          } else if constexpr (std::is_same_v<T, cmd::Geometry>) {
            geometry(v);
          } else if constexpr (std::is_same_v<T, cmd::PushClip>) {
            clips_.push_back(clip_);
            Rectangle b = finite(v.bounds) ? v.bounds : Rectangle{};
            clip_ = intersect(clip_, to_device(b));
            clip_changed();
          } else if constexpr (std::is_same_v<T, cmd::PopClip>) {
            if (!clips_.empty()) {
              clip_ = clips_.back();
              clips_.pop_back();
              clip_changed();
            }
          } else if constexpr (std::is_same_v<T, cmd::PushTranslation>) {
            translations_.push_back(translation_);
            dtranslations_.push_back({dtranslation_x_, dtranslation_y_});
            if (finite(v.offset.x) && finite(v.offset.y)) {
              translation_ = translation_ + v.offset;
              dtranslation_x_ += v.offset.x;
              dtranslation_y_ += v.offset.y;
            }
          } else if constexpr (std::is_same_v<T, cmd::Group>) {
            // A fragment drawn in place; one that reaches none of the areas
            // being painted is skipped whole.
            if (v.fragment && reaches_areas(*v.fragment)) draw_commands(v.fragment->list);
          } else {
            if (!translations_.empty()) {
              translation_ = translations_.back();
              translations_.pop_back();
              dtranslation_x_ = dtranslations_.back().first;
              dtranslation_y_ = dtranslations_.back().second;
              dtranslations_.pop_back();
            }
          }
        },
        c);
  }
}

bool Backend::reaches_areas(const Fragment& f) {
  if (areas_.empty()) return true;
  const Rectangle reach = drawn_items(f, fonts_).reach;
  if (!(reach.width > 0 && reach.height > 0)) return false;
  // One pixel more all round for antialiasing.
  DeviceRect d = to_device(reach);
  d = {d.x0 - 1, d.y0 - 1, d.x1 + 1, d.y1 + 1};
  return paints(d);
}

Backend::Batch& Backend::place(uint32_t program, Pass pass, DeviceRect area) {
  const Scissor scissor = scissor_of(clip_);
  const int cx0 = std::clamp(int(std::floor(area.x0)) / CELL, 0, cols_ - 1);
  const int cy0 = std::clamp(int(std::floor(area.y0)) / CELL, 0, rows_ - 1);
  const int cx1 = std::clamp(int(std::ceil(area.x1) - 1) / CELL, 0, cols_ - 1);
  const int cy1 = std::clamp(int(std::ceil(area.y1) - 1) / CELL, 0, rows_ - 1);
  int after = -1;  // the last batch that drew something this overlaps
  for (int y = cy0; y <= cy1; ++y)
    for (int x = cx0; x <= cx1; ++x)
      for (const Drawn& d : cells_[size_t(y * cols_ + x)])
        if (d.batch > after && d.area.x0 < area.x1 && area.x0 < d.area.x1 && d.area.y0 < area.y1 && area.y0 < d.area.y1)
          after = d.batch;

  const bool mergeable = pass == Pass::Draw;
  int chosen = -1;
  if (mergeable) {
    for (int i = int(used_) - 1; i >= std::max(after, 0) && i >= int(used_) - 64; --i) {
      const Batch& b = *batches_[size_t(i)];
      // One batch takes primitives of its kind whatever variant each
      // needs: the batch draws with the variant that does all they need.
      if (b.mergeable && (b.program & FAMILY) == (program & FAMILY) && b.scissor == scissor &&
          ((program & FAMILY) != PATH || b.paints.size() < MAX_PAINTS)) {
        chosen = i;
        batches_[size_t(i)]->program |= program;
        break;
      }
    }
  }
  if (chosen < 0) {
    if (used_ == batches_.size()) batches_.push_back(std::make_unique<Batch>());
    Batch& b = *batches_[used_];
    b.program = program;
    b.pass = pass;
    b.scissor = scissor;
    b.mergeable = mergeable;
    b.clear_area = area;
    b.boxes.clear();
    b.glyphs.clear();
    b.arcs.clear();
    b.vertices.clear();
    b.indices.clear();
    b.paints.clear();
    chosen = int(used_++);
  }
  for (int y = cy0; y <= cy1; ++y)
    for (int x = cx0; x <= cx1; ++x) cells_[size_t(y * cols_ + x)].push_back({area, chosen});
  return *batches_[size_t(chosen)];
}

float Backend::ramp_row(const Stops& stops) {
  struct S {
    float offset;
    Color c;
  };
  S sorted[Stops::MAX];
  int n = 0;
  for (const ColorStop& s : stops) {
    if (!std::isfinite(s.offset)) continue;
    S v{std::clamp(s.offset, 0.0f, 1.0f), {channel(s.color.r), channel(s.color.g), channel(s.color.b), channel(s.color.a)}};
    int i = n++;
    while (i > 0 && sorted[i - 1].offset > v.offset) {  // stable: equal offsets keep their order
      sorted[i] = sorted[i - 1];
      --i;
    }
    sorted[i] = v;
  }
  std::string& key = ramp_key_;
  key.assign(reinterpret_cast<const char*>(sorted), sizeof(S) * size_t(n));
  if (auto it = ramps_.find(key); it != ramps_.end()) return (float(it->second) + 0.5f) / RAMP_ROWS;
  if (int(ramps_.size()) >= RAMP_ROWS) {
    flush();
    ramps_.clear();
  }
  const int row = int(ramps_.size());
  ramps_.emplace(key, row);
  uint8_t* out = &ramp_pixels_[size_t(row) * RAMP_WIDTH * 4];
  for (int i = 0; i < RAMP_WIDTH; ++i) {
    // Colours mix unpremultiplied between stops and hold beyond the ends, as pixman's do.
    const float t = float(i) / float(RAMP_WIDTH - 1);
    Color c{0, 0, 0, 0};
    if (n == 1 || (n > 1 && t <= sorted[0].offset)) {
      c = sorted[0].c;
    } else if (n > 1 && t >= sorted[n - 1].offset) {
      c = sorted[n - 1].c;
    } else if (n > 1) {
      int k = 0;
      while (k + 2 < n && sorted[k + 1].offset <= t) ++k;
      const S &a = sorted[k], &b = sorted[k + 1];
      const float span = b.offset - a.offset;
      const float f = span > 0 ? (t - a.offset) / span : 1;
      c = {a.c.r + (b.c.r - a.c.r) * f, a.c.g + (b.c.g - a.c.g) * f, a.c.b + (b.c.b - a.c.b) * f,
           a.c.a + (b.c.a - a.c.a) * f};
    }
    out[i * 4 + 0] = uint8_t(std::lround(c.r * 255));
    out[i * 4 + 1] = uint8_t(std::lround(c.g * 255));
    out[i * 4 + 2] = uint8_t(std::lround(c.b * 255));
    out[i * 4 + 3] = uint8_t(std::lround(c.a * 255));
  }
  ramp_dirty_begin_ = ramp_dirty_begin_ == ramp_dirty_end_ ? row : std::min(ramp_dirty_begin_, row);
  ramp_dirty_end_ = std::max(ramp_dirty_end_, row + 1);
  return (float(row) + 0.5f) / RAMP_ROWS;
}

void Backend::emit_box(BoxInstance& bi, uint32_t flags, DeviceRect extent, DeviceRect inside) {
  if (needs_clip(extent)) flags |= F_CLIP;
  extent = intersect(outward(extent), clip_);
  if (extent.empty() || !paints(extent)) return;
  set_rect(bi.clip, clip_);
  // A large opaque box draws its inside with the plain fill and only the
  // band round it with the whole shape's shader: the pieces do not overlap,
  // and its edge, border and shadow lie in the band.
  inside = {std::ceil(inside.x0), std::ceil(inside.y0), std::floor(inside.x1), std::floor(inside.y1)};
  inside = intersect(inside, extent);
  const bool split = !inside.empty() && (inside.x1 - inside.x0) * (inside.y1 - inside.y0) >= 4096 &&
                     !(needs_clip(inside));
  if (!split) {
    set_rect(bi.extent, outward(extent));
    place(BOX | flags, Pass::Draw, extent).boxes.push_back(bi);
    return;
  }
  const DeviceRect e = outward(extent);
  const DeviceRect band[4] = {{e.x0, e.y0, e.x1, inside.y0},
                              {e.x0, inside.y1, e.x1, e.y1},
                              {e.x0, inside.y0, inside.x0, inside.y1},
                              {inside.x1, inside.y0, e.x1, inside.y1}};
  for (const DeviceRect& piece : band) {
    if (piece.empty()) continue;
    set_rect(bi.extent, piece);
    place(BOX | flags, Pass::Draw, piece).boxes.push_back(bi);
  }
  set_rect(bi.extent, inside);
  place(FLAT | (flags & F_GRADIENT), Pass::Draw, inside).boxes.push_back(bi);
}

void Backend::emit_arc(ArcInstance& ai, uint32_t flags, DeviceRect extent) {
  if (needs_clip(extent)) flags |= F_CLIP;
  extent = intersect(outward(extent), clip_);
  if (extent.empty() || !paints(extent)) return;
  set_rect(ai.extent, outward(extent));
  set_rect(ai.clip, clip_);
  place(ARC | flags, Pass::Draw, extent).arcs.push_back(ai);
}

void Backend::quad(const cmd::Quad& given) {
  cmd::Quad q = given;
  q.quad = snap_to_pixels(given.quad, scale_, translation_ * scale_);  // as the Cairo back end snaps it
  const Rectangle& b = q.quad.bounds;
  if (!(b.width > 0 && b.height > 0) || !finite(b) || clip_.empty()) return;
  BoxInstance bi{};
  bi.params[2] = -1;  // no gradient
  uint32_t flags = 0;
  const auto radii = fit_radii(b, q.quad.border.radius);
  const Border& br = q.quad.border;
  const bool has_border = br.width > 0 && br.color.a > 0;
  const float w = has_border ? std::min(br.width, std::min(b.width, b.height) / 2) : 0;

  auto* solid = std::get_if<Color>(&q.background);
  auto* gradient = std::get_if<Gradient>(&q.background);
  if (gradient && gradient->stops.count == 0) gradient = nullptr;
  bool opaque = false;
  if (solid) opaque = solid->a >= 1;
  if (gradient) {
    opaque = true;
    for (const ColorStop& st : gradient->stops) opaque &= st.color.a >= 1;
  }
  const bool has_background = (solid && solid->a > 0) || gradient;

  const DeviceRect outer = to_device(b);
  // A window's background, drawn before anything else, is a clear: the
  // rasteriser fills whole tiles without running a shader.
  if (used_ == 0 && !drawn_ && solid && solid->a >= 1 && !has_border && !(q.quad.shadow.color.a > 0) &&
      outer.x0 <= 0 && outer.y0 <= 0 && outer.x1 >= float(width_) && outer.y1 >= float(height_) &&
      clip_.x0 <= 0 && clip_.y0 <= 0 && clip_.x1 >= float(width_) && clip_.y1 >= float(height_)) {
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearColor(channel(solid->r), channel(solid->g), channel(solid->b), 1);
    clear_areas(GL_COLOR_BUFFER_BIT);
    return;
  }
  set_rect(bi.outer, outer);
  for (int i = 0; i < 4; ++i) bi.radii[i] = radii[size_t(i)] * scale_;
  if (has_border) {
    flags |= F_BORDER;
    set_color(bi.border, br.color);
    bi.params[0] = w * scale_;
    // Border below and the background inside it when nothing shows through,
    // which is how the Cairo back end draws an opaque bordered quad.
    bi.params[1] = opaque && br.color.a >= 1 ? 1.0f : 0.0f;
  }
  if (solid) set_color(bi.fill, *solid);
  if (gradient) {
    // The gradient line through the centre in the angle's direction (0 up,
    // clockwise), just long enough that its ends touch the outline; it always
    // spans the whole quad, border included.
    const float a = (std::isfinite(gradient->angle) ? gradient->angle : PI) - PI / 2;
    const float dx = std::cos(a), dy = std::sin(a);
    const float half = std::max(std::fabs(dx * b.width / 2), std::fabs(dy * b.height / 2));
    const Point c = b.center();
    set4(bi.grad, (c.x - dx * half + translation_.x) * scale_, (c.y - dy * half + translation_.y) * scale_,
         (c.x + dx * half + translation_.x) * scale_, (c.y + dy * half + translation_.y) * scale_);
    bi.params[2] = ramp_row(gradient->stops);
    flags |= F_GRADIENT;
  }
  DeviceRect extent{};
  bool visible = has_background || has_border;
  if (visible) extent = grown(outer, 1);

  const Shadow& sh = q.quad.shadow;
  if (sh.color.a > 0 && finite(sh.offset.x) && finite(sh.offset.y) && finite(sh.blur_radius)) {
    const Rectangle r = b.translated(sh.offset);
    const auto sr = fit_radii(r, br.radius);
    const DeviceRect d = to_device(r);
    DeviceRect shadow_extent{};
    if (sh.blur_radius <= 0) {
      set_rect(bi.shadow_rect, d);
      for (int i = 0; i < 4; ++i) bi.shadow_radii[i] = sr[size_t(i)] * scale_;
      shadow_extent = grown(d, 1);
    } else {
      // The same whole-pixel box, radii and blur as the Cairo back end's
      // shadow masks, so both draw the same profile.
      const long sw = std::lround(d.x1 - d.x0), shh = std::lround(d.y1 - d.y0);
      if (sw > 0 && shh > 0) {
        const float blur = float(std::lround(sh.blur_radius * scale_ * 4)) / 4.0f;
        const float x0 = std::round(d.x0), y0 = std::round(d.y0);
        set4(bi.shadow_rect, x0, y0, x0 + float(sw), y0 + float(shh));
        for (int i = 0; i < 4; ++i) bi.shadow_radii[i] = float(std::lround(sr[size_t(i)] * scale_));
        bi.params[3] = blur;
        shadow_extent = grown({x0, y0, x0 + float(sw), y0 + float(shh)}, std::ceil(blur) + 1);
      }
    }
    if (!shadow_extent.empty()) {
      set_color(bi.shadow_color, sh.color);
      flags |= F_SHADOW;
      extent = visible ? unite(extent, shadow_extent) : shadow_extent;
      visible = true;
    }
  }
  // Where only the fill shows: inside the border and the corners' reach, of an opaque look.
  DeviceRect inside{};
  if (opaque && (!has_border || br.color.a >= 1)) {
    const float reach = (w + *std::max_element(radii.begin(), radii.end())) * scale_ + 1;
    inside = {outer.x0 + reach, outer.y0 + reach, outer.x1 - reach, outer.y1 - reach};
  }
  if (visible) emit_box(bi, flags, extent, inside);
}

void Backend::text(const cmd::Text& t) {
  const Text& tx = t.text;
  if (tx.content.empty() || !(t.color.a > 0) || !(tx.size > 0) || !finite(tx.size) || !finite(t.position.x) ||
      !finite(t.position.y) || !finite(tx.line_height.pixels(tx.size)) || !finite(t.clip))
    return;
  const text::Shaped& s = fonts_.shape(tx.content, tx.font, tx.size);
  const float lh = tx.line_height.pixels(tx.size);
  const float total = lh * float(s.lines.size());
  const float top = tx.align_y == VAlign::Top      ? t.position.y
                    : tx.align_y == VAlign::Center ? t.position.y - total / 2
                                                   : t.position.y - total;
  const Rectangle box{tx.align_x == HAlign::Left     ? t.position.x
                      : tx.align_x == HAlign::Center ? t.position.x - s.width / 2
                                                     : t.position.x - s.width,
                      top, s.width, total};
  if (!box.expanded(tx.size).intersects(t.clip)) return;
  const DeviceRect clip = intersect(clip_, to_device(t.clip));
  if (clip.empty()) return;
  const bool clip_exact = whole(clip.x0) && whole(clip.y0) && whole(clip.x1) && whole(clip.y1);

  GlyphInstance gi{};
  set_color(gi.color, t.color);
  set_rect(gi.clip, clip);
  const float pixel_size = tx.size * scale_;
  const int steps = options_.subpixel_glyphs ? GlyphAtlas::SUBPIXEL_STEPS : 1;
  auto& reg = text::FontRegistry::instance();
  // Glyphs are placed from the anchor in device pixels, in double precision,
  // the way the Cairo back end places them in its text sprites: a pen half
  // way between two pixels goes the same way in both.
  const double ax = (double(t.position.x) + dtranslation_x_) * scale_;
  const double ay = (double(t.position.y) + dtranslation_y_) * scale_;
  const float rel_top = top - t.position.y;
  for (size_t li = 0; li < s.lines.size(); ++li) {
    const text::Line& line = s.lines[li];
    const float x = tx.align_x == HAlign::Left ? 0.0f : tx.align_x == HAlign::Center ? -line.width / 2 : -line.width;
    const float baseline = text::FontSystem::baseline(s, lh, rel_top, li);
    for (const text::Run& run : line.runs) {
      if (!reg.face(run.face).ft_face) continue;
      for (const text::Glyph& g : run.glyphs) {
        const double px = double(x + g.x) * scale_ + ax, py = double(baseline + g.y) * scale_ + ay;
        // The pen at a quarter of a pixel across (or a whole one), a whole pixel down.
        const double q = std::floor(px * steps + 0.5);
        const double gx = std::floor(q / steps);
        const int sub = int(q - gx * steps) * (GlyphAtlas::SUBPIXEL_STEPS / steps);
        const float gy = float(std::floor(py + 0.5));
        const GlyphAtlas::Glyph* img = atlas_.find(run.face, g.id, pixel_size, sub);
        if (!img) {
          // The atlas is full: draw what uses it and start it again.
          flush();
          atlas_.clear();
          img = atlas_.find(run.face, g.id, pixel_size, sub);
          if (!img) continue;
        }
        if (img->width == 0) continue;
        const float left = float(gx) + float(img->left), glyph_top = gy - float(img->top);
        const DeviceRect r{left, glyph_top, left + float(img->width), glyph_top + float(img->height)};
        const DeviceRect shown = intersect(r, clip);
        if (shown.empty() || !paints(shown)) continue;
        // A glyph across an edge of the clip that falls inside a pixel fades there.
        const bool cut = !clip_exact && (r.x0 < clip.x0 || r.y0 < clip.y0 || r.x1 > clip.x1 || r.y1 > clip.y1);
        set_rect(gi.rect, r);
        set_rect(gi.extent, outward(shown));
        set4(gi.atlas, float(img->x), float(img->y), 0, 0);
        place(GLYPH | (cut ? F_CLIP : 0u), Pass::Draw, shown).glyphs.push_back(gi);
      }
    }
  }
}

void Backend::emit_mesh(const tess::Mesh& m, Vector offset, DeviceRect bounds, const Paint& paint, Pass pass) {
  if (m.empty()) return;
  const DeviceRect area = intersect(bounds, clip_);
  if (!paints(area)) return;
  const uint32_t flags = (paint.gradient ? F_GRADIENT : 0u) | (needs_clip(bounds) ? F_CLIP : 0u);
  Batch& b = place(PATH | flags, pass, area);
  const uint32_t base = uint32_t(b.vertices.size());
  const uint32_t index = uint32_t(b.paints.size());
  b.paints.push_back(paint.block);
  set_rect(b.paints.back().clip, clip_);
  for (const tess::Vertex& v : m.vertices) b.vertices.push_back({v.x + offset.x, v.y + offset.y, v.coverage, index});
  for (uint32_t i : m.indices) b.indices.push_back(base + i);
}

void Backend::stencil_clear(DeviceRect area) {
  if (!paints(area)) return;
  Batch& b = place(NONE, Pass::ClearStencil, area);
  b.clear_area = area;
}

// Circles, rectangles and arcs drawn by a widget's path alone become one
// quad each, their shape computed per pixel. False for anything else.
bool Backend::analytic(const geometry::Primitive& prim, const Paint& paint, bool opaque) {
  const auto& ops = prim.path.ops();
  if (ops.size() != 1) return false;
  using K = geometry::PathOp::Kind;
  const geometry::PathOp& op = ops[0];
  for (float v : {op.a, op.b, op.c, op.d, op.e})
    if (!std::isfinite(v)) return true;  // the Cairo back end skips such a path too
  const uint32_t gradient = paint.gradient ? F_GRADIENT : 0u;
  auto box_paint = [&](BoxInstance& bi) {
    std::memcpy(bi.fill, paint.block.color, sizeof bi.fill);
    std::memcpy(bi.grad, paint.block.grad, sizeof bi.grad);
    bi.params[2] = paint.block.ramp[0];
  };
  const Vector t = translation_;
  auto device = [&](float x0, float y0, float x1, float y1) {
    return DeviceRect{(x0 + t.x) * scale_, (y0 + t.y) * scale_, (x1 + t.x) * scale_, (y1 + t.y) * scale_};
  };

  if (auto* fill = std::get_if<geometry::Fill>(&prim.paint)) {
    (void)fill;  // either rule fills a single circle or rectangle the same
    BoxInstance bi{};
    box_paint(bi);
    DeviceRect r;
    if (op.kind == K::Circle) {
      const float rad = op.c;
      if (!(rad > 0)) return true;
      r = device(op.a - rad, op.b - rad, op.a + rad, op.b + rad);
      for (float& v : bi.radii) v = rad * scale_;
    } else if (op.kind == K::Rect) {
      r = device(std::min(op.a, op.a + op.c), std::min(op.b, op.b + op.d), std::max(op.a, op.a + op.c),
                 std::max(op.b, op.b + op.d));
      if (r.empty()) return true;
    } else {
      return false;
    }
    set_rect(bi.outer, r);
    emit_box(bi, gradient, grown(r, 1), {});
    return true;
  }

  const auto& st = std::get<geometry::Stroke>(prim.paint);
  const float width = st.width, h = width * scale_ / 2;
  int dashes = 0;
  bool dashed = false;
  for (int i = 0; i < st.dash.count; ++i) dashed |= st.dash.segments[size_t(i)] > 0;
  if (dashed) dashes = st.dash.count;

  if ((op.kind == K::Circle && !dashed) || (op.kind == K::Rect && !dashed && st.join == geometry::LineJoin::Miter)) {
    // A ring: the stroke's outer edge as the box, its width as a border
    // over which the paint goes alone.
    BoxInstance bi{};
    box_paint(bi);
    DeviceRect r;
    if (op.kind == K::Circle) {
      if (!(op.c > 0)) return false;
      const float outer = op.c + width / 2;
      r = device(op.a - outer, op.b - outer, op.a + outer, op.b + outer);
      for (float& v : bi.radii) v = outer * scale_;
    } else {
      if (op.c == 0 || op.d == 0) return false;  // a degenerate rectangle strokes as a line
      r = device(std::min(op.a, op.a + op.c) - width / 2, std::min(op.b, op.b + op.d) - width / 2,
                 std::max(op.a, op.a + op.c) + width / 2, std::max(op.b, op.b + op.d) + width / 2);
    }
    set_rect(bi.outer, r);
    bi.params[0] = std::min(2 * h, std::min(r.x1 - r.x0, r.y1 - r.y0) / 2);
    bi.params[1] = 2;
    emit_box(bi, gradient | F_BORDER, grown(r, 1), {});
    return true;
  }

  if (op.kind != K::Arc && op.kind != K::Circle) return false;
  if (dashed && dashes > 2) return false;
  float a0 = op.kind == K::Arc ? op.d : 0, a1 = op.kind == K::Arc ? op.e : 2 * PI;
  const float radius = op.c;
  if (!(radius > 0)) return false;
  if (a1 < a0) {
    a1 = std::fmod(a1 - a0, 2 * PI);
    if (a1 < 0) a1 += 2 * PI;
    a1 += a0;
  }
  float sweep = a1 - a0;
  if (!(sweep > 0)) return false;  // a single point: caps alone
  if (sweep > 2 * PI) {
    if (dashed) return false;  // the pattern runs on over more than one turn
    sweep = 2 * PI;
  }
  (void)opaque;  // an arc of at most one turn covers no pixel twice
  ArcInstance ai{};
  const float cx = (op.a + t.x) * scale_, cy = (op.b + t.y) * scale_, r = radius * scale_;
  set4(ai.circle, cx, cy, r, h);
  // A whole circle has no ends, but its dashes have: they take the caps.
  const float cap = st.cap == geometry::LineCap::Round ? 1.0f : st.cap == geometry::LineCap::Square ? 2.0f : 0.0f;
  set4(ai.angles, a0, sweep, cap, paint.block.ramp[0]);
  std::memcpy(ai.color, paint.block.color, sizeof ai.color);
  std::memcpy(ai.grad, paint.block.grad, sizeof ai.grad);
  uint32_t flags = gradient;
  if (dashed) {
    // The pattern as on, off and period in device pixels; an odd count
    // repeats with on and off swapped, which for one length is the same.
    // Cairo measures dashes along the arc as flattened to a tenth of a
    // pixel, whose chords are a little shorter than the arc; measured on the
    // arc itself the pattern stretches by as much.
    const float chord = 2 * std::acos(std::max(1 - 0.1f / r, -1.0f));
    const float stretch = chord > 0 ? (chord / 2) / std::sin(chord / 2) : 1;
    const float on = std::max(st.dash.segments[0], 0.0f) * scale_ * stretch;
    const float off = (dashes == 1 ? on : std::max(st.dash.segments[1], 0.0f) * scale_ * stretch);
    const float period = on + off;
    float shift = std::fmod(st.dash.offset * scale_ * stretch, period);
    if (shift < 0) shift += period;
    set4(ai.dash, on, off, shift, period);
    flags |= F_DASH;
  }
  const float reach = r + h + 1;
  emit_arc(ai, flags, {cx - reach, cy - reach, cx + reach, cy + reach});
  return true;
}

void Backend::geometry(const cmd::Geometry& g) {
  const geometry::GeometryData* d = g.geometry.data();
  if (!d || clip_.empty()) return;
  if (is_graph(*d)) {
    size_t ops = 0;
    for (const auto& prim : d->primitives) ops += prim.path.ops().size();
    if (ops > GRAPH_PICTURE_OPS) return graphs(*d);
  }
  Tessellated& entry = tessellated_[d];
  if (entry.frame == 0 || entry.scale != scale_) {
    entry.keep = g.geometry;
    entry.scale = scale_;
    entry.primitives.assign(d->primitives.size(), {});
  }
  entry.frame = frame_;

  const Vector offset{translation_.x * scale_, translation_.y * scale_};
  for (size_t i = 0; i < d->primitives.size(); ++i) {
    const auto& prim = d->primitives[i];
    const bool is_stroke = std::holds_alternative<geometry::Stroke>(prim.paint);
    if (is_stroke) {
      const float w = std::get<geometry::Stroke>(prim.paint).width;
      if (!(w > 0) || !std::isfinite(w)) continue;
    }
    const geometry::Style& style =
        is_stroke ? std::get<geometry::Stroke>(prim.paint).style : std::get<geometry::Fill>(prim.paint).style;
    Paint paint;
    bool opaque;
    if (auto* c = std::get_if<Color>(&style)) {
      set_color(paint.block.color, *c);
      opaque = c->a >= 1;
    } else {
      const auto& lg = std::get<geometry::LinearGradient>(style);
      if (!finite(lg.start.x) || !finite(lg.start.y) || !finite(lg.end.x) || !finite(lg.end.y)) continue;
      paint.gradient = true;
      set4(paint.block.grad, (lg.start.x + translation_.x) * scale_, (lg.start.y + translation_.y) * scale_,
           (lg.end.x + translation_.x) * scale_, (lg.end.y + translation_.y) * scale_);
      paint.block.ramp[0] = ramp_row(lg.stops);
      opaque = lg.stops.count > 0;
      for (const ColorStop& s : lg.stops) opaque &= s.color.a >= 1;
    }
    if (analytic(prim, paint, opaque)) continue;

    auto& tp = entry.primitives[i];
    if (!tp.done) {
      tp.done = true;
      polylines_.clear();
      tess::flatten(prim.path, tess::Transform{{0, 0}, scale_}, polylines_);
      const tess::Mesh* mesh;
      if (is_stroke) {
        const auto& st = std::get<geometry::Stroke>(prim.paint);
        tess::stroke(polylines_, st, st.width * scale_, scale_, tp.stroke);
        mesh = &tp.stroke;
      } else {
        tess::fill(polylines_, std::get<geometry::Fill>(prim.paint).rule, tp.fill);
        mesh = tp.fill.direct.empty() ? &tp.fill.fringe_outside : &tp.fill.direct;
      }
      DeviceRect r{1e30f, 1e30f, -1e30f, -1e30f};
      for (const tess::Vertex& v : mesh->vertices) r = unite(r, {v.x, v.y, v.x, v.y});
      tp.bounds = r;
    }
    const DeviceRect bounds{tp.bounds.x0 + offset.x, tp.bounds.y0 + offset.y, tp.bounds.x1 + offset.x,
                            tp.bounds.y1 + offset.y};
    if (intersect(bounds, clip_).empty()) continue;

    if (is_stroke) {
      // An opaque stroke may cover a pixel twice where it crosses itself; a
      // translucent one must not.
      if (opaque) {
        emit_mesh(tp.stroke, offset, bounds, paint, Pass::Draw);
      } else if (!tp.stroke.empty()) {
        ++stats_.stencilled_paths;
        emit_mesh(tp.stroke, offset, bounds, paint, Pass::StencilOnce);
        stencil_clear(intersect(bounds, clip_));
      }
      continue;
    }
    const tess::FillMesh& m = tp.fill;
    if (!m.direct.empty()) {
      emit_mesh(m.direct, offset, bounds, paint, Pass::Draw);
      continue;
    }
    if (!m.needs_stencil()) continue;
    ++stats_.stencilled_paths;
    const auto& fill = std::get<geometry::Fill>(prim.paint);
    cover_.clear();
    cover_.quad(cover_.add(bounds.x0, bounds.y0, 1), cover_.add(bounds.x1, bounds.y0, 1),
                cover_.add(bounds.x1, bounds.y1, 1), cover_.add(bounds.x0, bounds.y1, 1));
    emit_mesh(m.fan, offset, bounds, paint, fill.rule == geometry::FillRule::EvenOdd ? Pass::FanEvenOdd : Pass::FanNonZero);
    emit_mesh(cover_, {0, 0}, bounds, paint, Pass::Normalize);
    emit_mesh(m.fringe_outside, offset, bounds, paint, Pass::FringeOutside);
    emit_mesh(m.fringe_inside, offset, bounds, paint, Pass::FringeInside);
    emit_mesh(cover_, {0, 0}, bounds, paint, Pass::Cover);
    stencil_clear(intersect(bounds, clip_));
  }
}

// The part of the geometry's box that shows, painted transparent and then
// with each primitive in turn, goes as one quad.
void Backend::graphs(const geometry::GeometryData& d) {
  const Rectangle e = geometry_extents(d);
  if (!(e.width > 0 && e.height > 0)) return;
  const DeviceRect target{0, 0, float(width_), float(height_)};
  const DeviceRect box = intersect(outward(grown(to_device(e), 1)), intersect(outward(clip_), target));
  if (box.empty() || !paints(box)) return;
  const int w = int(box.x1 - box.x0), h = int(box.y1 - box.y0);
  const auto at = picture_place(w, h);
  if (!at) return;
  const auto [px, py] = *at;
  uint32_t* const corner = pictures_.data() + size_t(py) * size_t(pictures_width_) + size_t(px);
  for (int row = 0; row < h; ++row) std::fill_n(corner + size_t(row) * size_t(pictures_width_), w, 0u);
  graph_raster_.begin(corner, size_t(pictures_width_), {int(box.x0), int(box.y0), w, h});
  for (const auto& prim : d.primitives) graph_raster_.paint(prim, translation_, scale_);
  if (!graph_raster_.painted()) return;
  GlyphInstance gi{};
  set_rect(gi.clip, clip_);
  set_rect(gi.rect, box);
  set_rect(gi.extent, box);
  set4(gi.atlas, float(px), float(py), 0, 0);
  place(PICTURE | (needs_clip(box) ? F_CLIP : 0u), Pass::Draw, box).glyphs.push_back(gi);
}

std::optional<std::pair<int, int>> Backend::picture_place(int w, int h) {
  if (w > pictures_width_ || h > PICTURE_ROWS) return std::nullopt;
  if (shelf_x_ + w > pictures_width_) {  // the next shelf
    shelf_y_ += shelf_height_;
    shelf_x_ = shelf_height_ = 0;
  }
  if (shelf_y_ + h > PICTURE_ROWS) {  // full: what uses the pictures is drawn, and they start again
    flush();
    shelf_x_ = shelf_y_ = shelf_height_ = 0;
  }
  if (shelf_y_ + h > pictures_rows_) {
    pictures_rows_ = std::min(PICTURE_ROWS, std::max(shelf_y_ + h, 2 * pictures_rows_));
    pictures_.resize(size_t(pictures_width_) * size_t(pictures_rows_));
  }
  const std::pair<int, int> at{shelf_x_, shelf_y_};
  shelf_x_ += w;
  shelf_height_ = std::max(shelf_height_, h);
  return at;
}

void Backend::upload_textures() {
  GlyphAtlas::Dirty d = atlas_.take_dirty();
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (d.resized || atlas_tex_height_ != atlas_.height()) {
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_.width(), atlas_.height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                   atlas_.pixels());
    atlas_tex_height_ = atlas_.height();
  } else if (d.end > d.begin) {
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, d.begin, atlas_.width(), d.end - d.begin, GL_RED, GL_UNSIGNED_BYTE,
                      atlas_.pixels() + size_t(d.begin) * size_t(atlas_.width()));
  }
  if (const int used = shelf_y_ + shelf_height_; used > 0) {
    gl_.ActiveTexture(GL_TEXTURE2);
    gl_.BindTexture(GL_TEXTURE_2D, pictures_tex_);
    // The words' bytes go as they lie, B G R A; the shader reads them back.
    if (pictures_tex_width_ != pictures_width_ || pictures_tex_rows_ != pictures_rows_) {
      gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pictures_width_, pictures_rows_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pictures_.data());
      pictures_tex_width_ = pictures_width_;
      pictures_tex_rows_ = pictures_rows_;
    } else {
      gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pictures_width_, used, GL_RGBA, GL_UNSIGNED_BYTE, pictures_.data());
    }
  }
  if (ramp_dirty_end_ > ramp_dirty_begin_) {
    gl_.ActiveTexture(GL_TEXTURE1);
    gl_.BindTexture(GL_TEXTURE_2D, ramp_tex_);
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, ramp_dirty_begin_, RAMP_WIDTH, ramp_dirty_end_ - ramp_dirty_begin_, GL_RGBA,
                      GL_UNSIGNED_BYTE, &ramp_pixels_[size_t(ramp_dirty_begin_) * RAMP_WIDTH * 4]);
    ramp_dirty_begin_ = ramp_dirty_end_ = 0;
  }
}

namespace {

// Appends `copies` copies of each item, `alignment`-aligned; returns where they start.
template <class T>
size_t append(std::vector<uint8_t>& out, const std::vector<T>& v, size_t alignment, size_t copies = 1) {
  const size_t at = (out.size() + alignment - 1) / alignment * alignment;
  out.resize(at + v.size() * sizeof(T) * copies);
  uint8_t* dst = out.data() + at;
  for (const T& item : v)
    for (size_t k = 0; k < copies; ++k, dst += sizeof(T)) std::memcpy(dst, &item, sizeof(T));
  return at;
}

void upload(const Gl& gl, GLenum target, GLuint buffer, size_t& capacity, const void* data, size_t bytes) {
  gl.BindBuffer(target, buffer);
  if (bytes > capacity) {
    capacity = std::max(bytes, capacity * 2);
    gl.BufferData(target, GLsizeiptr(capacity), nullptr, GL_DYNAMIC_DRAW);
  }
  if (bytes) gl.BufferSubData(target, 0, GLsizeiptr(bytes), data);
}

}  // namespace

// Draws the frame's batches: the textures and buffers go to GL, then each
// batch is drawn in order under its scissor, program and stencil pass.
void Backend::flush() {
  [[maybe_unused]] DriverWork driver;
  upload_textures();
  if (used_ == 0) return;
  drawn_ = true;
  stage_batches();
  upload_staged();
  begin_drawing();
  DrawState state;
  for (size_t i = 0; i < used_; ++i)
    if (!draw_batch(*batches_[i], state)) break;  // error_ says why; render() reports it
  end_drawing();
  reset_batches();
  shelf_x_ = shelf_y_ = shelf_height_ = 0;
}

// Lays every batch's data out in the staging buffers, as GL will read it.
void Backend::stage_batches() {
  staging_.clear();
  index_staging_.clear();
  paint_staging_.clear();
  size_t paint_end = 0;
  for (size_t i = 0; i < used_; ++i) {
    Batch& b = *batches_[i];
    switch (b.program & FAMILY) {
      case BOX:
      case FLAT:
        b.data_offset = append(staging_, b.boxes, 16, 4);
        stats_.primitives += b.boxes.size();
        stats_.triangles += 2 * b.boxes.size();
        break;
      case GLYPH:
      case PICTURE:
        b.data_offset = append(staging_, b.glyphs, 16, 4);
        stats_.primitives += b.glyphs.size();
        stats_.triangles += 2 * b.glyphs.size();
        break;
      case ARC:
        b.data_offset = append(staging_, b.arcs, 16, 4);
        stats_.primitives += b.arcs.size();
        stats_.triangles += 2 * b.arcs.size();
        break;
      case PATH:
        b.data_offset = append(staging_, b.vertices, 16);
        b.index_offset = index_staging_.size() * sizeof(uint32_t);
        index_staging_.insert(index_staging_.end(), b.indices.begin(), b.indices.end());
        // Every batch binds a whole block's worth of paints.
        b.paint_offset = append(paint_staging_, b.paints, size_t(ubo_alignment_));
        paint_end = std::max(paint_end, b.paint_offset + MAX_PAINTS * sizeof(PaintBlock));
        stats_.primitives += b.paints.size();
        stats_.triangles += b.indices.size() / 3;
        break;
      default: break;
    }
  }
  if (paint_staging_.size() < paint_end) paint_staging_.resize(paint_end);
}

void Backend::upload_staged() {
  upload(gl_, GL_ARRAY_BUFFER, vbo_, vbo_bytes_, staging_.data(), staging_.size());
  upload(gl_, GL_UNIFORM_BUFFER, ubo_, ubo_bytes_, paint_staging_.data(), paint_staging_.size());
  gl_.BindVertexArray(path_vao_);
  upload(gl_, GL_ELEMENT_ARRAY_BUFFER, ibo_, ibo_bytes_, index_staging_.data(), index_staging_.size() * sizeof(uint32_t));
}

// The state every batch starts from: textures bound, premultiplied blending,
// the scissor on, no depth, culling or stencil test.
void Backend::begin_drawing() {
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.BindTexture(GL_TEXTURE_2D, atlas_tex_);
  gl_.ActiveTexture(GL_TEXTURE1);
  gl_.BindTexture(GL_TEXTURE_2D, ramp_tex_);
  gl_.ActiveTexture(GL_TEXTURE2);
  gl_.BindTexture(GL_TEXTURE_2D, pictures_tex_);
  gl_.Enable(GL_BLEND);
  gl_.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_.Enable(GL_SCISSOR_TEST);
  gl_.Disable(GL_DEPTH_TEST);
  gl_.Disable(GL_CULL_FACE);
  gl_.Disable(GL_STENCIL_TEST);
  gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
}

// False when the batch's program could not be built: the frame stops there.
bool Backend::draw_batch(const Batch& b, DrawState& state) {
  if (b.pass == Pass::ClearStencil) {
    clear_stencil_now(b.clear_area);
    return true;
  }
  if (!batch_scissors(b)) return true;
  if (!use_program(b.program, state)) return false;
  set_pass(b.pass, state);
  switch (b.program & FAMILY) {
    case BOX:
    case FLAT: draw_quads<BoxInstance>(b, box_vao_, b.boxes.size(), 11); break;
    case GLYPH:
    case PICTURE: draw_quads<GlyphInstance>(b, glyph_vao_, b.glyphs.size(), 5); break;
    case ARC: draw_quads<ArcInstance>(b, arc_vao_, b.arcs.size(), 7); break;
    case PATH: draw_paths(b); break;
    default: break;
  }
  return true;
}

void Backend::clear_stencil_now(const DeviceRect& a) {
  const int x0 = std::max(0, int(std::floor(a.x0))), y0 = std::max(0, int(std::floor(a.y0)));
  const int x1 = std::min(width_, int(std::ceil(a.x1))), y1 = std::min(height_, int(std::ceil(a.y1)));
  if (x1 <= x0 || y1 <= y0) return;
  gl_.Scissor(x0, origin_ == Origin::Top ? y0 : height_ - y1, x1 - x0, y1 - y0);
  gl_.StencilMask(0xFF);
  gl_.Clear(GL_STENCIL_BUFFER_BIT);
}

// The batch's scissor, within each area this frame paints, into scissors_;
// false when that leaves nothing to draw.
bool Backend::batch_scissors(const Batch& b) {
  if (b.scissor.w <= 0 || b.scissor.h <= 0) return false;
  scissors_.clear();
  if (areas_.empty()) {
    scissors_.push_back(b.scissor);
    return true;
  }
  for (const DeviceRect& a : areas_) {
    const Scissor s = scissor_of(a);
    const int x0 = std::max(s.x, b.scissor.x), y0 = std::max(s.y, b.scissor.y);
    const int x1 = std::min(s.x + s.w, b.scissor.x + b.scissor.w), y1 = std::min(s.y + s.h, b.scissor.y + b.scissor.h);
    if (x1 > x0 && y1 > y0) scissors_.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return !scissors_.empty();
}

bool Backend::use_program(uint32_t key, DrawState& state) {
  if (key == state.program) return true;
  const GlProgram* p = program(key);
  if (!p) return false;
  state.program = key;
  gl_.UseProgram(p->id);
  gl_.Uniform2f(p->viewport, float(width_), float(height_));
  const float flip_x = origin_ == Origin::Bottom ? 1.0f : 0.0f, flip_y = origin_ == Origin::Bottom ? -1.0f : 1.0f;
  gl_.Uniform2f(p->flip, flip_x, flip_y);
  return true;
}

// The colour and stencil state of a pass (see Pass).
void Backend::set_pass(Pass pass, DrawState& state) {
  const bool want_stencil = pass != Pass::Draw;
  if (want_stencil != state.stencil) {
    if (want_stencil) gl_.Enable(GL_STENCIL_TEST);
    else gl_.Disable(GL_STENCIL_TEST);
    state.stencil = want_stencil;
  }
  const bool colour = pass != Pass::FanNonZero && pass != Pass::FanEvenOdd && pass != Pass::Normalize;
  gl_.ColorMask(colour, colour, colour, colour);
  switch (pass) {
    case Pass::Draw: break;
    case Pass::StencilOnce:
      gl_.StencilMask(0xFF);
      gl_.StencilFunc(GL_EQUAL, 0, 0xFF);
      gl_.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
      break;
    case Pass::FanNonZero:
      gl_.StencilMask(0x7F);
      gl_.StencilFunc(GL_ALWAYS, 0, 0xFF);
      gl_.StencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
      gl_.StencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
      break;
    case Pass::FanEvenOdd:
      gl_.StencilMask(0x01);
      gl_.StencilFunc(GL_ALWAYS, 0, 0xFF);
      gl_.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
      break;
    case Pass::Normalize:
      gl_.StencilMask(0x80);
      gl_.StencilFunc(GL_NOTEQUAL, 0, 0x7F);
      gl_.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
      break;
    case Pass::FringeOutside:
      gl_.StencilMask(0xFF);
      gl_.StencilFunc(GL_EQUAL, 0, 0xFF);
      gl_.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
      break;
    case Pass::FringeInside:
    case Pass::Cover:
      gl_.StencilMask(0xFF);
      gl_.StencilFunc(GL_EQUAL, 0x80, 0x80);
      gl_.StencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
      break;
    case Pass::ClearStencil: break;
  }
}

// Boxes, glyphs or arcs: `count` primitives of type T, four vertices each,
// at most MAX_QUADS to a draw call, once under each scissor.
template <class T>
void Backend::draw_quads(const Batch& b, GLuint vao, size_t count, int attrs) {
  gl_.BindVertexArray(vao);
  for (size_t done = 0; done < count; done += MAX_QUADS) {
    const size_t n = std::min(count - done, size_t(MAX_QUADS));
    attributes<T>(gl_, b.data_offset + done * 4 * sizeof(T), attrs);
    for (const Scissor& s : scissors_) {
      gl_.Scissor(s.x, s.y, s.w, s.h);
      gl_.DrawElements(GL_TRIANGLES, GLsizei(n * 6), GL_UNSIGNED_INT, nullptr);
      ++stats_.draw_calls;
    }
  }
}

// Tessellated paths: their vertices, indices and block of paints, once under each scissor.
void Backend::draw_paths(const Batch& b) {
  if (b.indices.empty()) return;
  gl_.BindVertexArray(path_vao_);
  auto at = [&](size_t offset) { return reinterpret_cast<const void*>(b.data_offset + offset); };
  gl_.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(PathVertex), at(offsetof(PathVertex, x)));
  gl_.VertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, sizeof(PathVertex), at(offsetof(PathVertex, coverage)));
  gl_.VertexAttribIPointer(2, 1, GL_UNSIGNED_INT, sizeof(PathVertex), at(offsetof(PathVertex, paint)));
  gl_.BindBufferRange(GL_UNIFORM_BUFFER, 0, ubo_, GLintptr(b.paint_offset), GLsizeiptr(MAX_PAINTS * sizeof(PaintBlock)));
  for (const Scissor& s : scissors_) {
    gl_.Scissor(s.x, s.y, s.w, s.h);
    gl_.DrawElements(GL_TRIANGLES, GLsizei(b.indices.size()), GL_UNSIGNED_INT, reinterpret_cast<const void*>(b.index_offset));
    ++stats_.draw_calls;
  }
}

// Leaves every colour channel and stencil bit writable, no stencil test and
// no vertex array bound.
void Backend::end_drawing() {
  gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.StencilMask(0xFF);
  gl_.Disable(GL_STENCIL_TEST);
  gl_.BindVertexArray(0);
}

}  // namespace toolkit::render::gles
