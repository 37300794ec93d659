#pragma once
// The GPU back end without a window: its own context, a framebuffer object
// with a stencil buffer, and the pixels read back in the layout of a Cairo
// ARGB32 image. Tests, benchmarks and tools render through it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/color.h"
#include "toolkit/render/display_list.h"
#include "toolkit/render/gles/backend.h"
#include "toolkit/render/gles/context.h"
#include "toolkit/render/gles/framebuffer.h"

namespace toolkit::render::gles {

class Offscreen {
 public:
  // Null (with the reason) when no context can be made or the back end cannot start.
  static std::unique_ptr<Offscreen> create(text::FontSystem& fonts, std::string& why,
                                           const ContextOptions& options = {}, Backend::Options drawing = {});
  ~Offscreen();

  // Draws a frame of `width` × `height` device pixels.
  bool render(const DisplayList& list, int width, int height, float scale, std::optional<Color> clear);
  // Repaints only `areas` of the last frame (of the same size).
  bool render(const DisplayList& list, int width, int height, float scale, Color clear,
              const std::vector<DeviceRect>& areas);
  // Waits until the frame is drawn.
  void finish();
  // The last frame, top row first, as premultiplied 0xAARRGGBB words.
  std::vector<uint32_t> pixels();
  // The pixels of `area` of the last frame into the same place of an image of
  // such words, `stride` bytes a row, as a window reads its frames back on a
  // driver that rasterises on the CPU.
  void read(const PixelRect& area, uint8_t* image, int stride);

  int width() const { return width_; }
  int height() const { return height_; }
  Backend& backend() { return *backend_; }
  Context& context() { return *context_; }

 private:
  Offscreen() = default;
  bool bind(int width, int height);

  std::unique_ptr<Context> context_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Framebuffer> framebuffer_;
  int width_ = 0, height_ = 0;
};

}  // namespace toolkit::render::gles
