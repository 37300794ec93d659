#pragma once
// An OpenGL ES 3 context through EGL: offscreen (Mesa's surfaceless
// platform, an EGL device, or a pbuffer on the default display) or on a
// native window. The context belongs to the thread that made it current.
#include <cstdint>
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

class Context {
 public:
  // A context without a window; it draws into framebuffer objects. Null (with
  // the reason) when no context can be made.
  static std::unique_ptr<Context> offscreen(const ContextOptions& options, std::string& why);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool make_current();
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

 private:
  Context() = default;
  bool finish_setup(std::string& why);

  Egl egl_;
  Gl gl_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;  // a small pbuffer where surfaceless contexts are not offered
  std::string renderer_;
  bool robust_ = false;
};

}  // namespace toolkit::render::gles
