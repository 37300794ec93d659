#pragma once
// An OpenGL ES 3 context through EGL: offscreen (Mesa's surfaceless
// platform, an EGL device, or a pbuffer on the default display) or on a
// native window. The context belongs to the thread that made it current.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "toolkit/render/gles/api.h"

namespace toolkit::render::gles {

// Which adapter to prefer where the system offers more than one.
enum class Power : uint8_t { Default, Low, High };

struct ContextOptions {
  std::string library = "libEGL.so.1";
  Power power = Power::Default;
};

// A native X11 window to draw into, on the caller's xcb connection. Where the
// EGL implementation lacks the xcb platform it needs an Xlib display of the
// same server: `open_xlib` gives one (or null), `close_xlib` takes it back.
struct WindowTarget {
  void* xcb_connection = nullptr;
  int screen = 0;
  uint32_t window = 0;
  uint32_t visual = 0;
  std::function<void*()> open_xlib;
  std::function<void(void*)> close_xlib;
};

class Context {
 public:
  // A context without a window; it draws into framebuffer objects. Null (with
  // the reason) when no context can be made.
  static std::unique_ptr<Context> offscreen(const ContextOptions& options, std::string& why);
  // A context that draws into a window's own framebuffer (0), shown by
  // swap(), which waits for the display's refresh. Null (with the reason) when
  // no context can be made for the window.
  static std::unique_ptr<Context> for_window(const WindowTarget& target, const ContextOptions& options,
                                             std::string& why);
  // Whether EGL names a graphics processor among its devices: false (with
  // the reason) when the library is missing or every device rasterises on the
  // CPU; true too where EGL cannot list its devices.
  static bool graphics_processor(const ContextOptions& options, std::string& why);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool make_current();
  // Shows the frame drawn into the window; false when that failed.
  bool swap();
  // Whether a window's framebuffer keeps its pixels from frame to frame, so
  // that a frame may repaint only what changed.
  bool preserved() const { return preserved_; }
  const Gl& gl() const { return gl_; }
  const Egl& egl() const { return egl_; }
  EGLDisplay display() const { return display_; }
  EGLConfig config() const { return config_; }
  EGLContext context() const { return context_; }
  // The GL renderer's name ("llvmpipe (LLVM 15.0.6, 256 bits)", say).
  const std::string& renderer() const { return renderer_; }
  // Whether the context has been lost (a GPU reset); always false where the
  // implementation cannot tell.
  bool lost() const;
  // Whether the GL driver rasterises on the CPU (Mesa's llvmpipe or its
  // kin): a context, but no graphics processor.
  bool software() const;

 private:
  Context() = default;
  bool finish_setup(std::string& why);
  bool create_context(std::string& why);
  bool load_gl(std::string& why);

  Egl egl_;
  Gl gl_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;  // a small pbuffer where surfaceless contexts are not offered
  std::string renderer_;
  bool robust_ = false;
  bool preserved_ = false;
  void* xlib_display_ = nullptr;
  std::function<void(void*)> close_xlib_;
};

}  // namespace toolkit::render::gles
