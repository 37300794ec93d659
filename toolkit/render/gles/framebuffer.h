#pragma once
// A framebuffer object the GPU back end draws into: a colour and a stencil
// renderbuffer that keep their pixels from frame to frame, read back in the
// layout of a Cairo image.
#include <cstdint>

#include "toolkit/render/damage.h"
#include "toolkit/render/gles/api.h"

namespace toolkit::render::gles {

class Framebuffer {
 public:
  explicit Framebuffer(const Gl& gl) : gl_(gl) {}
  // Needs the context current.
  ~Framebuffer();
  Framebuffer(const Framebuffer&) = delete;
  Framebuffer& operator=(const Framebuffer&) = delete;

  // Binds it at `width` × `height` device pixels; false when GL cannot make
  // one of that size. A new size leaves its pixels unknown.
  bool bind(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // The pixels of `area` (drawn with row 0 at the top) into the same place of
  // an image of premultiplied 0xAARRGGBB words, `stride` bytes a row.
  void read(const PixelRect& area, uint8_t* image, int stride) const;

 private:
  const Gl& gl_;
  GLuint framebuffer_ = 0, colour_ = 0, stencil_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace toolkit::render::gles
