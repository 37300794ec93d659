#include "toolkit/render/gles/offscreen.h"

namespace toolkit::render::gles {

std::unique_ptr<Offscreen> Offscreen::create(text::FontSystem& fonts, std::string& why, const ContextOptions& options,
                                             Backend::Options drawing) {
  std::unique_ptr<Offscreen> o(new Offscreen());
  o->context_ = Context::offscreen(options, why);
  if (!o->context_) return nullptr;
  o->backend_ = std::make_unique<Backend>(o->context_->gl(), fonts, drawing);
  if (!o->backend_->ok()) {
    why = o->backend_->error();
    return nullptr;
  }
  return o;
}

bool Framebuffer::bind(const Gl& gl, int width, int height) {
  if (framebuffer_ && width == width_ && height == height_) {
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
  }
  if (!framebuffer_) {
    gl.GenFramebuffers(1, &framebuffer_);
    gl.GenRenderbuffers(1, &colour_);
    gl.GenRenderbuffers(1, &stencil_);
  }
  gl.BindRenderbuffer(GL_RENDERBUFFER, colour_);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl.BindRenderbuffer(GL_RENDERBUFFER, stencil_);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    width_ = height_ = 0;
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void Framebuffer::destroy(const Gl& gl) {
  if (framebuffer_) gl.DeleteFramebuffers(1, &framebuffer_);
  if (colour_) gl.DeleteRenderbuffers(1, &colour_);
  if (stencil_) gl.DeleteRenderbuffers(1, &stencil_);
  framebuffer_ = colour_ = stencil_ = 0;
  width_ = height_ = 0;
}

Offscreen::~Offscreen() {
  if (!context_) return;
  context_->make_current();
  backend_.reset();
  framebuffer_.destroy(context_->gl());
}

bool Offscreen::bind(int width, int height) {
  if (!context_->make_current() || !framebuffer_.bind(context_->gl(), width, height)) return false;
  width_ = width;
  height_ = height;
  return true;
}

bool Offscreen::render(const DisplayList& list, int width, int height, float scale, std::optional<Color> clear) {
  return bind(width, height) && backend_->render(list, width, height, scale, clear, Backend::Origin::Top);
}

bool Offscreen::render(const DisplayList& list, int width, int height, float scale, Color clear,
                       const std::vector<DeviceRect>& areas) {
  return bind(width, height) && backend_->render(list, width, height, scale, clear, Backend::Origin::Top, areas);
}

void Offscreen::finish() { context_->gl().Finish(); }

std::vector<uint32_t> Offscreen::pixels() {
  const Gl& gl = context_->gl();
  std::vector<uint8_t> rgba(size_t(width_) * size_t(height_) * 4);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(size_t(width_) * size_t(height_));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 |
             uint32_t(rgba[i * 4 + 2]);
  return out;
}

}  // namespace toolkit::render::gles
