#include "toolkit/window/presenter.h"

#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
// After the libraries' headers: their functions come from the table loaded at run time.
#include "toolkit/window/x11_calls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/core/log.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/text/font_system.h"

namespace toolkit::window {

// The pixels the window shows: a cairo image surface whose memory is shared
// with the X server where the MIT-SHM extension allows, else sent with PutImage.
class Presenter::Image {
 public:
  Image(xcb_connection_t* c, xcb_window_t w, uint8_t depth) : conn_(c), window_(w), depth_(depth) {
    gc_ = xcb_generate_id(conn_);
    xcb_create_gc(conn_, gc_, window_, 0, nullptr);
    auto* ext = x11::api.shm ? xcb_get_extension_data(conn_, &xcb_shm_id) : nullptr;
    shm_available_ = ext && ext->present;
  }
  ~Image() {
    release();
    xcb_free_gc(conn_, gc_);
  }

  bool resize(int w, int h) {
    if (w == width_ && h == height_ && surface_) return true;
    release();
    width_ = w;
    height_ = h;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
    const size_t bytes = size_t(stride) * size_t(h);
    if (shm_available_ && attach_shm(bytes)) {
      surface_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(shm_addr_), CAIRO_FORMAT_RGB24, w, h,
                                                     stride);
    } else {
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    }
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
  }

  cairo_surface_t* surface() const { return surface_; }

  // Sends the given rectangles of the surface to the window.
  void present(const std::vector<render::PixelRect>& rects) {
    cairo_surface_flush(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    // Keep each PutImage request under the server's limit.
    const size_t max_bytes = size_t(xcb_get_maximum_request_length(conn_)) * 4 - 64;
    for (const render::PixelRect& r : rects) {
      const int x = std::clamp(r.x, 0, width_), y = std::clamp(r.y, 0, height_);
      const int w = std::min(r.x + r.width, width_) - x, h = std::min(r.y + r.height, height_) - y;
      if (w <= 0 || h <= 0) continue;
      if (shm_seg_) {
        xcb_shm_put_image(conn_, window_, gc_, uint16_t(width_), uint16_t(height_), uint16_t(x), uint16_t(y),
                          uint16_t(w), uint16_t(h), int16_t(x), int16_t(y), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          shm_seg_, 0);
        continue;
      }
      // The rectangle's rows, packed, in pieces the server takes.
      const size_t row = size_t(w) * 4;
      const int rows = std::max(1, int(max_bytes / row));
      for (int top = 0; top < h; top += rows) {
        const int n = std::min(rows, h - top);
        packed_.resize(row * size_t(n));
        for (int k = 0; k < n; ++k)
          std::memcpy(packed_.data() + row * size_t(k), data + size_t(stride) * size_t(y + top + k) + size_t(x) * 4, row);
        xcb_put_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, uint16_t(w), uint16_t(n), int16_t(x),
                      int16_t(y + top), 0, depth_, uint32_t(packed_.size()), packed_.data());
      }
    }
    // The server reads shared pixels when it handles the requests, after
    // this returns: the answer to a request sent behind them says it has.
    // PutImage carries its own copy, so nothing needs to be waited for.
    if (shm_seg_) read_sync_ = xcb_get_input_focus(conn_);
  }

  // Waits until the server has read the pixels last sent from shared memory;
  // called before the image is drawn into again. A frame later the answer has
  // long come, so this rarely waits, and the window's thread no longer waits
  // for the server in every frame it sends.
  void wait_until_read() {
    if (!read_sync_) return;
    free(xcb_get_input_focus_reply(conn_, *read_sync_, nullptr));
    read_sync_.reset();
  }

 private:
  bool attach_shm(size_t bytes) {
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    xcb_shm_seg_t seg = xcb_generate_id(conn_);
    xcb_generic_error_t* err = xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, uint32_t(id), 0));
    // Marked for removal now: it goes away once both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
      free(err);
      shmdt(addr);
      shm_available_ = false;  // a remote display, most likely; stay with PutImage
      return false;
    }
    shm_seg_ = seg;
    shm_addr_ = addr;
    return true;
  }
  void release() {
    wait_until_read();
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (shm_seg_) {
      xcb_shm_detach(conn_, shm_seg_);
      free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
      shmdt(shm_addr_);
      shm_seg_ = 0;
      shm_addr_ = nullptr;
    }
  }

  xcb_connection_t* conn_;
  xcb_window_t window_;
  uint8_t depth_;
  xcb_gcontext_t gc_ = 0;
  bool shm_available_ = false;
  xcb_shm_seg_t shm_seg_ = 0;
  void* shm_addr_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> packed_;
  std::optional<xcb_get_input_focus_cookie_t> read_sync_;  // sent behind the last shared pixels
};

Presenter::Presenter(const Target& target, text::FontSystem& fonts) : target_(target), fonts_(fonts) {}

Presenter::~Presenter() = default;

std::unique_ptr<Presenter> Presenter::open(const Target& target, text::FontSystem& fonts, const DrawingChoice& drawing,
                                           int width, int height) {
  std::unique_ptr<Presenter> p(new Presenter(target, fonts));
  if (drawing.renderer != DrawingChoice::Renderer::Cpu) {
    std::string why;
    p->gpu_ = GpuOutput::open(target.connection, target.screen, target.window, target.visual, fonts, drawing, why);
    if (p->gpu_) log_line("drawing with " + p->gpu_->description());
    else log_once("drawing on the CPU: " + why);
  }
  if (!p->gpu_ || p->gpu_->reads_back()) {
    p->image_ = std::make_unique<Image>(target.connection, target.window, target.depth);
    if (!p->image_->resize(width, height)) return nullptr;
  }
  p->backend_ = std::make_unique<render::CairoBackend>(fonts);
  return p;
}

void Presenter::resize(int width, int height) {
  if (image_) image_->resize(width, height);
}

void Presenter::present(render::FrameDamage& frames, float scale, int width, int height, Color background) {
  if (frames.rects().empty()) return;  // nothing changed
  if (image_) image_->wait_until_read();
  if (gpu_) {
    // A failure leaves the window to the CPU.
    std::string why;
    GpuOutput::Image pixels;
    if (image_) {
      cairo_surface_flush(image_->surface());
      pixels = {cairo_image_surface_get_data(image_->surface()), cairo_image_surface_get_stride(image_->surface())};
    }
    if (gpu_->draw(frames.frame(), width, height, scale, background, frames.whole() ? nullptr : &frames.rects(), pixels,
                   why)) {
      if (image_) {
        cairo_surface_mark_dirty(image_->surface());
        image_->present(frames.rects());
      }
      return;
    }
    log_once("drawing on the CPU from now on: " + why);
    gpu_.reset();
    if (!image_) image_ = std::make_unique<Image>(target_.connection, target_.window, target_.depth);
    if (!image_->resize(width, height)) return;
    frames.invalidate();
    frames.finish_frame(fonts_, scale, width, height);
  }
  cairo_t* cr = backend_->context(image_->surface());
  if (frames.whole()) backend_->render(frames.frame(), cr, scale, background);
  else backend_->render(frames.frame(), cr, scale, background, frames.rects());
  image_->present(frames.rects());
}

}  // namespace toolkit::window
