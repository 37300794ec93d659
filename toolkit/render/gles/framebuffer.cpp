/*
 * Owns an offscreen render target: an RGBA8 colour renderbuffer and a depth-stencil renderbuffer.
 * It also copies pixels out of that target. bind() reallocates storage only when the size changes,
 * and it leaves the framebuffer bound for drawing. read() clamps a rectangle to the last size
 * bound and reads it back. It repacks each pixel as a host-order 32-bit 0xAARRGGBB word, flipping
 * rows when the target's origin is at the bottom.
 */
#include "toolkit/render/gles/framebuffer.h"

#include <algorithm>
#include <cstring>

namespace toolkit::render::gles {

Framebuffer::~Framebuffer() {
  if (framebuffer_) gl_.DeleteFramebuffers(1, &framebuffer_);
  if (colour_) gl_.DeleteRenderbuffers(1, &colour_);
  if (stencil_) gl_.DeleteRenderbuffers(1, &stencil_);
}

bool Framebuffer::bind(int width, int height) {
  if (width == width_ && height == height_ && framebuffer_) {
    gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
  }
  if (!framebuffer_) {
    gl_.GenFramebuffers(1, &framebuffer_);
    gl_.GenRenderbuffers(1, &colour_);
    gl_.GenRenderbuffers(1, &stencil_);
  }
  // The size is forgotten before storage is remade, so if the completeness check fails the next
  // bind() reallocates instead of trusting the old size.
  width_ = height_ = 0;
  gl_.BindRenderbuffer(GL_RENDERBUFFER, colour_);
  gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  gl_.BindRenderbuffer(GL_RENDERBUFFER, stencil_);
  gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
  if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  width_ = width;
  height_ = height;
  return true;
}

void Framebuffer::read(const PixelRect& area, Backend::Origin origin, uint8_t* image, int stride) {
  // Clamped so that x1 ≥ x0 and y1 ≥ y0; a rectangle wholly outside gives w or h of 0, and nothing
  // is read.
  const int x0 = std::clamp(area.x, 0, width_), y0 = std::clamp(area.y, 0, height_);
  const int x1 = std::clamp(area.x + area.width, x0, width_), y1 = std::clamp(area.y + area.height, y0, height_);
  const int w = x1 - x0, h = y1 - y0;
  if (w == 0 || h == 0) return;
  const bool bottom = origin == Backend::Origin::Bottom;
  rows_.resize(size_t(w) * size_t(h) * 4);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 4);
  // With origin Bottom, image row y lies at GL row height_ - 1 - y, so the block starts at height_
  // - y1. With height 100 and y 10..20, GL rows 80..89 are read, and GL's first row goes to image
  // row 19.
  gl_.ReadPixels(x0, bottom ? height_ - y1 : y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows_.data());
  // GL's rows come first to last in its own order; each becomes a row of words.
  for (int k = 0; k < h; ++k) {
    const uint8_t* p = rows_.data() + size_t(k) * size_t(w) * 4;
    uint8_t* out = image + size_t(stride) * size_t(bottom ? y1 - 1 - k : y0 + k) + size_t(x0) * 4;
    for (int x = 0; x < w; ++x, p += 4, out += 4) {
      // GL gives the bytes as R, G, B, A, and the word is copied in host byte order.
      const uint32_t word = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
      std::memcpy(out, &word, 4);
    }
  }
}

}  // namespace toolkit::render::gles
