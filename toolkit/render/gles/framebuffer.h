#pragma once
// A framebuffer object the GPU back end draws into: a colour and a stencil
// renderbuffer that keep their pixels from frame to frame, read back in the
// layout of a Cairo image.
#include <cstdint>
#include <vector>

#include "toolkit/render/damage.h"
#include "toolkit/render/gles/api.h"
#include "toolkit/render/gles/backend.h"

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

  // The pixels of `area` (y down), drawn with row 0 at `origin`, into the
  // same place of an image of premultiplied 0xAARRGGBB words, top row first,
  // `stride` bytes a row.
  void read(const PixelRect& area, Backend::Origin origin, uint8_t* image, int stride);

 private:
  const Gl& gl_;
  GLuint framebuffer_ = 0, colour_ = 0, stencil_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> rows_;  // the area as GL gives it, R G B A
};

}  // namespace toolkit::render::gles
