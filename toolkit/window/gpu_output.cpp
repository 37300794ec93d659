/*
 * Reads the drawing choice from environment variables, then opens, drives and tears down the
 * OpenGL ES output of one window. open checks for a graphics processor when the choice is
 * automatic, creates a context for the X window, refuses a software driver unless the GPU was
 * asked for, and builds the backend, plus a framebuffer object for a software driver. draw makes
 * the context current, picks a whole or partial repaint from the previous frame's size, renders,
 * and then either reads pixels back into the caller's image or swaps. Failures give null or false
 * with the reason in `why`.
 */
#include "toolkit/window/gpu_output.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "toolkit/core/log.h"
#include "toolkit/window/x11_api.h"

namespace toolkit::window {
namespace {

// A value of a variable not understood: said once per process.
void unknown(const char* variable, const char* value, const char* meaning) {
  // Static and locked, so the record of reported variables is shared by every caller in the
  // process.
  static std::mutex mutex;
  static std::vector<std::string> said;
  std::lock_guard lock(mutex);
  // Keyed by variable only: a second bad value for the same variable is not logged.
  for (const std::string& s : said)
    if (s == variable) return;
  said.emplace_back(variable);
  log_line(std::string(variable) + "=\"" + value + "\" " + meaning);
}

const char* env(const char* name) {
  const char* v = std::getenv(name);
  // An empty value counts as unset.
  return v && *v ? v : nullptr;
}

}  // namespace

DrawingChoice drawing_from_env() {
  DrawingChoice c;
  if (const char* v = env("TOLVANEL_RENDERER")) {
    if (std::strcmp(v, "cpu") == 0) c.renderer = DrawingChoice::Renderer::Cpu;
    else if (std::strcmp(v, "gpu") == 0) c.renderer = DrawingChoice::Renderer::Gpu;
    else unknown("TOLVANEL_RENDERER", v, "is not \"gpu\" or \"cpu\"; ignored");
  }
  if (const char* v = env("TOLVANEL_GPU_BACKEND")) {
    // "gles" passes silently, "vulkan" is logged as unavailable, and anything else is logged and
    // ignored.
    if (std::strcmp(v, "vulkan") == 0) unknown("TOLVANEL_GPU_BACKEND", v, ": this build draws with OpenGL ES only");
    else if (std::strcmp(v, "gles") != 0) unknown("TOLVANEL_GPU_BACKEND", v, "is not \"gles\" or \"vulkan\"; ignored");
  }
  if (const char* v = env("TOLVANEL_GPU_POWER")) {
    if (std::strcmp(v, "low") == 0) c.context.power = render::gles::Power::Low;
    else if (std::strcmp(v, "high") == 0) c.context.power = render::gles::Power::High;
    else unknown("TOLVANEL_GPU_POWER", v, "is not \"low\" or \"high\"; ignored");
  }
  if (const char* v = env("TOLVANEL_EGL_LIBRARY")) c.context.library = v;
  return c;
}

std::unique_ptr<GpuOutput> GpuOutput::open(xcb_connection_t* connection, int screen, uint32_t window, uint32_t visual,
                                           text::FontSystem& fonts, const DrawingChoice& choice, std::string& why) {
  const bool automatic = choice.renderer == DrawingChoice::Renderer::Automatic;
  // Only the automatic choice probes for a graphics processor; an explicit "gpu" goes straight to
  // the context, even on a software driver.
  if (automatic && !render::gles::Context::graphics_processor(choice.context, why)) return nullptr;
  std::unique_ptr<GpuOutput> out(new GpuOutput());
  render::gles::WindowTarget target;
  target.xcb_connection = connection;
  target.screen = screen;
  target.window = window;
  target.visual = visual;
  // The context gets Xlib only through these callbacks, which give null when Xlib cannot be
  // loaded.
  target.open_xlib = []() -> void* { return x11::load_xlib() ? x11::api.XOpenDisplay(nullptr) : nullptr; };
  target.close_xlib = [](void* d) { x11::api.XCloseDisplay(static_cast<Display*>(d)); };
  out->context_ = render::gles::Context::for_window(target, choice.context, why);
  if (!out->context_) return nullptr;
  // A software driver is refused only when chosen automatically; the reason tells how to use it
  // anyway.
  if (automatic && out->context_->software()) {
    why = "the OpenGL ES driver (" + out->context_->renderer() + ") has no GPU; TOLVANEL_RENDERER=gpu draws with it";
    return nullptr;
  }
  out->backend_ = std::make_unique<render::gles::Backend>(out->context_->gl(), fonts);
  // Software drivers draw into a framebuffer object that is read back instead of swapped.
  if (out->context_->software()) out->framebuffer_ = std::make_unique<render::gles::Framebuffer>(out->context_->gl());
  // On failure the partly built output is destroyed on return, through the destructor below.
  if (!out->backend_->ok()) {
    why = out->backend_->error();
    return nullptr;
  }
  return out;
}

GpuOutput::~GpuOutput() {
  // The GL objects go while their context is current, then the context.
  if (context_ && context_->make_current()) {
    backend_.reset();
    framebuffer_.reset();
  }
}

bool GpuOutput::draw(const render::DisplayList& list, int width, int height, float scale, Color background,
                     const std::vector<render::PixelRect>* changed, const Image& image, std::string& why) {
  if (!context_->make_current()) {
    why = "the OpenGL ES context could not be made current";
    return false;
  }
  // Old pixels survive only at the same size and when either the framebuffer object or the context
  // keeps them: 800 x 600 after 800 x 600 qualifies, 801 x 600 does not.
  const bool kept = width == width_ && height == height_ && (framebuffer_ || context_->preserved());
  width_ = width;
  height_ = height;
  if (!framebuffer_) {
    context_->gl().BindFramebuffer(GL_FRAMEBUFFER, 0);
  } else if (!image.data) {
    why = "no image to read the frame back into";
    return false;
  } else if (!framebuffer_->bind(width, height)) {
    why = "no framebuffer object of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // Forgetting the size makes the next frame repaint everything.
    width_ = height_ = 0;
    return false;
  }
  // A partial repaint needs both a list of changes and surviving pixels; otherwise the whole frame
  // is drawn.
  const bool partial = changed && kept;
  // Row 0 at the bottom as the window's own framebuffer has it, in the
  // framebuffer object too, so that frames read back show what a swap shows.
  const auto origin = render::gles::Backend::Origin::Bottom;
  bool drawn;
  if (partial) {
    areas_.clear();
    for (const render::PixelRect& r : *changed)
      areas_.push_back({float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height)});
    drawn = backend_->render(list, width, height, scale, background, origin, areas_);
  } else {
    drawn = backend_->render(list, width, height, scale, background, origin);
  }
  if (!drawn) {
    why = backend_->error();
    return false;
  }
  // Checked after rendering, since a lost context can still report a drawn frame.
  if (context_->lost()) {
    why = "the OpenGL ES context was lost";
    return false;
  }
  if (framebuffer_) {
    if (partial) {
      // Only the changed rectangles are copied, with the same bottom origin used to draw.
      for (const render::PixelRect& r : *changed) framebuffer_->read(r, origin, image.data, image.stride);
    } else {
      framebuffer_->read({0, 0, width, height}, origin, image.data, image.stride);
    }
    // No swap here: the caller sends the image itself.
    return true;
  }
  if (!context_->swap()) {
    why = "the frame could not be shown";
    return false;
  }
  return true;
}

// context_ is set for any output open returns.
std::string GpuOutput::description() const { return "OpenGL ES on " + context_->renderer(); }

}  // namespace toolkit::window
