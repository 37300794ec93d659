#pragma once
// Shows a window's frames. On the GPU the GPU output draws and shows them;
// on the CPU Cairo draws them into an image whose memory is shared with the
// X server where the MIT-SHM extension allows, else sent with PutImage. A
// GPU driver that rasterises on the CPU reads its frames back into that
// image too. Only what changed since the last frame is repainted and sent.
// A GPU that fails leaves the window to the CPU for good.
#include <cstdint>
#include <memory>

#include "toolkit/core/color.h"
#include "toolkit/render/damage.h"
#include "toolkit/window/gpu_output.h"

struct xcb_connection_t;

namespace toolkit::render {
class CairoBackend;
}

namespace toolkit::window {

class Presenter {
 public:
  struct Target {
    xcb_connection_t* connection = nullptr;
    int screen = 0;  // the screen's number
    uint32_t window = 0, visual = 0;
    uint8_t depth = 24;
  };

  // Draws on the GPU where `drawing` allows it (saying how, or once why
  // not), else on the CPU. Null when not even an image of `width` × `height`
  // device pixels can be made.
  static std::unique_ptr<Presenter> open(const Target& target, text::FontSystem& fonts, const DrawingChoice& drawing,
                                         int width, int height);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The window's new size in device pixels.
  void resize(int width, int height);
  // Paints and shows what `frames`, finished for this size and scale, says changed.
  void present(render::FrameDamage& frames, float scale, int width, int height, Color background);

 private:
  class Image;
  Presenter(const Target& target, text::FontSystem& fonts);

  Target target_;
  text::FontSystem& fonts_;
  std::unique_ptr<Image> image_;  // drawing on the CPU
  std::unique_ptr<GpuOutput> gpu_;
  std::unique_ptr<render::CairoBackend> backend_;
};

}  // namespace toolkit::window
