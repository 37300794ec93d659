#pragma once
// How a window draws: the environment's choice of renderer, and the GPU
// output that draws a window's frames with OpenGL ES through EGL and shows
// them in step with the display's refresh. On a driver that rasterises on
// the CPU, whose swap sends the whole window through the X connection every
// frame, the frames are drawn into a framebuffer object kept from frame to
// frame instead, and read back, where they changed, into the caller's image
// for it to send as it sends its own.
#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/core/color.h"
#include "toolkit/render/damage.h"
#include "toolkit/render/display_list.h"
#include "toolkit/render/gles/backend.h"
#include "toolkit/render/gles/context.h"
#include "toolkit/render/gles/framebuffer.h"

struct xcb_connection_t;

namespace toolkit::text {
class FontSystem;
}

namespace toolkit::window {

// Read when a window opens:
//   TOLVANEL_RENDERER    "gpu" or "cpu"; unset, the GPU where it has a
//                        graphics processor (a driver that rasterises on the
//                        CPU only when asked for by name), else the CPU
//   TOLVANEL_GPU_BACKEND "gles" (the only GPU back end of this build)
//   TOLVANEL_GPU_POWER   "low" or "high": the adapter to prefer where there are several
//   TOLVANEL_EGL_LIBRARY the EGL library to open, "libEGL.so.1" by default
// A value these do not know is logged once and ignored.
struct DrawingChoice {
  enum class Renderer : uint8_t { Automatic, Cpu, Gpu };
  Renderer renderer = Renderer::Automatic;
  render::gles::ContextOptions context;
};
DrawingChoice drawing_from_env();

class GpuOutput {
 public:
  // Null, with the reason, when the window cannot be drawn on the GPU: no
  // libEGL, no context or configuration for the window, a shader the driver
  // cannot compile, or (chosen automatically) a driver without a GPU.
  static std::unique_ptr<GpuOutput> open(xcb_connection_t* connection, int screen, uint32_t window, uint32_t visual,
                                         text::FontSystem& fonts, const DrawingChoice& choice, std::string& why);
  ~GpuOutput();

  // Memory of `width` × `height` pixels as premultiplied 0xAARRGGBB words,
  // `stride` bytes a row.
  struct Image {
    uint8_t* data = nullptr;
    int stride = 0;
  };
  // Whether frames are read back into an image rather than shown by a swap.
  bool reads_back() const { return framebuffer_ != nullptr; }

  // Draws a frame, all of it or (where the last frame's pixels are kept) only
  // `changed`, and shows it, or, where frames are read back, puts what it
  // drew into `image`; false (with the reason) when drawing failed or the
  // context was lost: the window then draws on the CPU.
  bool draw(const render::DisplayList& list, int width, int height, float scale, Color background,
            const std::vector<render::PixelRect>* changed, const Image& image, std::string& why);

  // "OpenGL ES on <the driver's renderer>".
  std::string description() const;

 private:
  GpuOutput() = default;
  std::unique_ptr<render::gles::Context> context_;
  std::unique_ptr<render::gles::Backend> backend_;
  std::unique_ptr<render::gles::Framebuffer> framebuffer_;  // where frames are read back
  std::vector<render::gles::DeviceRect> areas_;
  int width_ = 0, height_ = 0;  // of the last frame: a new size repaints everything
};

}  // namespace toolkit::window
