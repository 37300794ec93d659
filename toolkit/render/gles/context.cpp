/*
 * Creates and tears down OpenGL ES 3 contexts through EGL, either offscreen or on an X11 window.
 * offscreen() builds an ordered list of display candidates and tries each until one gives a
 * configuration, a context and, where needed, a pbuffer. for_window() picks one display for the
 * window's X server and prefers a configuration whose pixels survive a swap. Both go through
 * create_context() and then load_gl(), which makes the context current before loading GL entry
 * points. Displays are counted process-wide under a mutex, so contexts sharing a display do not
 * terminate it under each other.
 */
#include "toolkit/render/gles/context.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace toolkit::render::gles {
namespace {

// Matches whole names only in a space-separated list. With "EGL_KHR_foo_bar EGL_KHR_foo" and the
// name "EGL_KHR_foo", the first hit is followed by '_' and is skipped. The search then resumes n
// characters on, and the second hit, which ends at '\0', matches. A null list, from a failed
// query, holds nothing.
bool has_extension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

// eglInitialize is not counted: terminating a display that another window's
// context still uses would end that context too. Displays are terminated when
// the last context of this process on them goes.
std::mutex& displays_mutex() {
  static std::mutex m;
  return m;
}
// Allocated once and never deleted, so the map stays usable while other static objects are
// destroyed at exit.
std::map<EGLDisplay, int>& display_users() {
  static auto* users = new std::map<EGLDisplay, int>();
  return *users;
}

// Counts a user only when eglInitialize succeeds, so each true return must be matched by one
// release_display().
bool acquire_display(const Egl& egl, EGLDisplay d) {
  std::lock_guard lock(displays_mutex());
  EGLint major = 0, minor = 0;
  if (!egl.Initialize(d, &major, &minor)) return false;
  ++display_users()[d];
  return true;
}

void release_display(const Egl& egl, EGLDisplay d) {
  std::lock_guard lock(displays_mutex());
  auto it = display_users().find(d);
  // A display that was never acquired, and so is absent from the map, is left alone.
  if (it == display_users().end()) return;
  if (--it->second == 0) {
    display_users().erase(it);
    egl.Terminate(d);
  }
}

// An EGL device's place among the adapters: a GPU that the firmware did not
// boot the console on is taken for the discrete one.
enum class DeviceKind { Software, Integrated, Discrete };

// No DRM device file, or Mesa's software device extension, means a CPU rasteriser. Otherwise the
// last part of the file name ("/card1" from "/dev/dri/card1") names the sysfs entry whose boot_vga
// reads 1 for the GPU the console booted on.
DeviceKind device_kind(const Egl& egl, EGLDeviceEXT dev) {
  const char* ext = egl.QueryDeviceStringEXT(dev, EGL_EXTENSIONS);
  const char* file = has_extension(ext, "EGL_EXT_device_drm") ? egl.QueryDeviceStringEXT(dev, EGL_DRM_DEVICE_FILE_EXT)
                                                               : nullptr;
  if (!file || has_extension(ext, "EGL_MESA_device_software")) return DeviceKind::Software;
  const char* name = std::strrchr(file, '/');
  std::ifstream boot_vga(std::string("/sys/class/drm") + (name ? name : "/card0") + "/device/boot_vga");
  int v = 1;
  // A boot_vga that is missing or unreadable counts as integrated.
  if (boot_vga >> v) return v == 1 ? DeviceKind::Integrated : DeviceKind::Discrete;
  return DeviceKind::Integrated;
}

// The devices in the order the preference asks for; empty without device enumeration.
std::vector<EGLDeviceEXT> devices_by_preference(const Egl& egl, Power power) {
  std::vector<EGLDeviceEXT> out;
  if (!egl.QueryDevicesEXT || !egl.QueryDeviceStringEXT || !egl.GetPlatformDisplayEXT) return out;
  EGLint n = 0;
  if (!egl.QueryDevicesEXT(0, nullptr, &n) || n <= 0) return out;
  std::vector<EGLDeviceEXT> all(static_cast<size_t>(n));
  if (!egl.QueryDevicesEXT(n, all.data(), &n)) return out;
  all.resize(size_t(n));
  // Rank 0 is the kind the preference asks for, 1 the other GPU and 2 software; Low and Default
  // both put the integrated GPU first.
  auto rank = [&](EGLDeviceEXT d) {
    DeviceKind k = device_kind(egl, d);
    if (k == DeviceKind::Software) return 2;
    if (power == Power::High) return k == DeviceKind::Discrete ? 0 : 1;
    return k == DeviceKind::Integrated ? 0 : 1;
  };
  // Stable within each rank: with power High and devices [integrated, discrete, software], the
  // result is [discrete, integrated, software].
  for (int r = 0; r <= 2; ++r)
    for (EGLDeviceEXT d : all)
      if (rank(d) == r) out.push_back(d);
  return out;
}

}  // namespace

std::unique_ptr<Context> Context::offscreen(const ContextOptions& options, std::string& why) {
  [[maybe_unused]] DriverWork driver;
  std::unique_ptr<Context> c(new Context());
  if (!c->egl_.load(options.library, why)) return nullptr;
  const Egl& egl = c->egl_;
  const char* client = egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);

  // Each candidate makes its display only when it is tried. An explicit power preference puts the
  // ranked devices first. By default Mesa's surfaceless platform comes first and the devices
  // follow, low power first. The default display is always last.
  std::vector<std::function<EGLDisplay()>> candidates;
  const bool devices = has_extension(client, "EGL_EXT_platform_device");
  if (options.power != Power::Default && devices) {
    for (EGLDeviceEXT d : devices_by_preference(egl, options.power))
      candidates.push_back([&egl, d] { return egl.GetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, d, nullptr); });
  }
  if (has_extension(client, "EGL_MESA_platform_surfaceless") && egl.GetPlatformDisplayEXT)
    candidates.push_back(
        [&egl] { return egl.GetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr); });
  if (options.power == Power::Default && devices) {
    for (EGLDeviceEXT d : devices_by_preference(egl, Power::Low))
      candidates.push_back([&egl, d] { return egl.GetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, d, nullptr); });
  }
  candidates.push_back([&egl] { return egl.GetDisplay(EGL_DEFAULT_DISPLAY); });

  // Each failure below overwrites why, so the reason returned is that of the last candidate tried.
  why = "no EGL display";
  for (auto& make_display : candidates) {
    EGLDisplay d = make_display();
    if (d == EGL_NO_DISPLAY || !acquire_display(egl, d)) continue;
    c->display_ = d;
    // No stencil is asked for here, because offscreen drawing goes into framebuffer objects, which
    // carry their own depth-stencil renderbuffer.
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                     EGL_RED_SIZE,        8,                   EGL_GREEN_SIZE,   8,
                                     EGL_BLUE_SIZE,       8,                   EGL_NONE};
    EGLint count = 0;
    if (!egl.ChooseConfig(d, config_attribs, &c->config_, 1, &count) || count < 1) {
      why = "no EGL configuration for OpenGL ES 3";
      release_display(egl, d);
      c->display_ = EGL_NO_DISPLAY;
      continue;
    }
    if (c->finish_setup(why)) return c;
    // A half-built context is taken apart and the display released before the next candidate, so a
    // failed attempt leaves no user counted.
    if (c->context_ != EGL_NO_CONTEXT) egl.DestroyContext(d, c->context_);
    if (c->surface_ != EGL_NO_SURFACE) egl.DestroySurface(d, c->surface_);
    c->context_ = EGL_NO_CONTEXT;
    c->surface_ = EGL_NO_SURFACE;
    release_display(egl, d);
    c->display_ = EGL_NO_DISPLAY;
  }
  return nullptr;
}

bool Context::create_context(std::string& why) {
  const Egl& egl = egl_;
  if (!egl.BindAPI(EGL_OPENGL_ES_API)) {
    why = "EGL offers no OpenGL ES";
    return false;
  }
  const char* ext = egl.QueryString(display_, EGL_EXTENSIONS);
  // A context that reports GPU resets is tried first. Where the extension is missing or that
  // creation fails, a plain ES 3.0 context is requested.
  if (has_extension(ext, "EGL_EXT_create_context_robustness")) {
    const EGLint robust[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                             EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT, EGL_LOSE_CONTEXT_ON_RESET_EXT,
                             EGL_NONE};
    context_ = egl.CreateContext(display_, config_, EGL_NO_CONTEXT, robust);
  }
  if (context_ == EGL_NO_CONTEXT) {
    const EGLint plain[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    context_ = egl.CreateContext(display_, config_, EGL_NO_CONTEXT, plain);
  }
  if (context_ == EGL_NO_CONTEXT) {
    why = "no OpenGL ES 3 context";
    return false;
  }
  return true;
}

bool Context::load_gl(std::string& why) {
  // The context must be current before GL entry points are loaded and queried.
  if (!make_current()) {
    why = "the OpenGL ES context could not be made current";
    return false;
  }
  if (!gl_.load(egl_.GetProcAddress, why)) return false;
  const char* version = reinterpret_cast<const char*>(gl_.GetString(GL_VERSION));
  // Only the prefix is compared, so "OpenGL ES 3.2 Mesa" passes and "OpenGL ES 2.0" fails.
  if (!version || std::strncmp(version, "OpenGL ES 3", 11) != 0) {
    why = std::string("the context is not OpenGL ES 3 (") + (version ? version : "no version") + ")";
    return false;
  }
  const char* renderer = reinterpret_cast<const char*>(gl_.GetString(GL_RENDERER));
  renderer_ = renderer ? renderer : "";
  const char* gl_ext = reinterpret_cast<const char*>(gl_.GetString(GL_EXTENSIONS));
  // lost() asks for the reset status only when both the entry point and a robustness extension are
  // present.
  robust_ = gl_.GetGraphicsResetStatus &&
            (has_extension(gl_ext, "GL_KHR_robustness") || has_extension(gl_ext, "GL_EXT_robustness"));
  return true;
}

bool Context::finish_setup(std::string& why) {
  if (!create_context(why)) return false;
  const char* ext = egl_.QueryString(display_, EGL_EXTENSIONS);
  // With surfaceless contexts, surface_ stays EGL_NO_SURFACE and make_current() binds the context
  // to no surface; otherwise a 16 × 16 pbuffer gives it one.
  if (!has_extension(ext, "EGL_KHR_surfaceless_context")) {
    const EGLint pbuffer[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface_ = egl_.CreatePbufferSurface(display_, config_, pbuffer);
    if (surface_ == EGL_NO_SURFACE) {
      why = "no pbuffer surface";
      return false;
    }
  }
  return load_gl(why);
}

std::unique_ptr<Context> Context::for_window(const WindowTarget& target, const ContextOptions& options,
                                             std::string& why) {
  [[maybe_unused]] DriverWork driver;
  std::unique_ptr<Context> c(new Context());
  if (!c->egl_.load(options.library, why)) return nullptr;
  const Egl& egl = c->egl_;
  const char* client = egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);

  // The xcb platform takes the window's own connection; elsewhere an Xlib
  // display of the same server stands in.
  EGLDisplay d = EGL_NO_DISPLAY;
  bool platform = false;
  uint32_t xcb_window = target.window;
  unsigned long xlib_window = target.window;
  if (has_extension(client, "EGL_EXT_platform_xcb") && egl.GetPlatformDisplayEXT) {
    const EGLint attribs[] = {EGL_PLATFORM_XCB_SCREEN_EXT, target.screen, EGL_NONE};
    d = egl.GetPlatformDisplayEXT(EGL_PLATFORM_XCB_EXT, target.xcb_connection, attribs);
    platform = true;
  } else {
    // The Xlib display is kept together with its closer, so the destructor hands it back once EGL
    // is done with it, also when setup fails further on.
    c->xlib_display_ = target.open_xlib ? target.open_xlib() : nullptr;
    c->close_xlib_ = target.close_xlib;
    if (!c->xlib_display_) {
      why = "EGL has no xcb platform and no Xlib display could be opened";
      return nullptr;
    }
    if (has_extension(client, "EGL_EXT_platform_x11") && egl.GetPlatformDisplayEXT) {
      const EGLint attribs[] = {EGL_PLATFORM_X11_SCREEN_EXT, target.screen, EGL_NONE};
      d = egl.GetPlatformDisplayEXT(EGL_PLATFORM_X11_EXT, c->xlib_display_, attribs);
      platform = true;
    } else {
      d = egl.GetDisplay(reinterpret_cast<EGLNativeDisplayType>(c->xlib_display_));
    }
  }
  if (d == EGL_NO_DISPLAY || !acquire_display(egl, d)) {
    why = "no EGL display for the X server";
    return nullptr;
  }
  c->display_ = d;

  // A configuration of the window's own visual, with a stencil buffer.
  const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                   EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                                   EGL_BLUE_SIZE,    8,              EGL_STENCIL_SIZE,    8,
                                   EGL_NONE};
  // At most 64 matching configurations are looked at, and a failed query leaves none.
  EGLConfig configs[64];
  EGLint count = 0;
  if (!egl.ChooseConfig(d, config_attribs, configs, 64, &count)) count = 0;
  // Of those on the window's visual, one whose pixels can last from frame
  // to frame if there is one.
  for (int pass = 0; pass < 2 && !c->config_; ++pass) {
    // The first pass accepts only configurations that can preserve the buffer on swap, the second
    // accepts any. The first one on the window's visual wins, and preserved_ records which pass
    // found it.
    for (EGLint i = 0; i < count && !c->config_; ++i) {
      EGLint visual = 0, surface = 0;
      egl.GetConfigAttrib(d, configs[i], EGL_SURFACE_TYPE, &surface);
      if (pass == 0 && !(surface & EGL_SWAP_BEHAVIOR_PRESERVED_BIT)) continue;
      if (egl.GetConfigAttrib(d, configs[i], EGL_NATIVE_VISUAL_ID, &visual) && uint32_t(visual) == target.visual) {
        c->config_ = configs[i];
        c->preserved_ = pass == 0;
      }
    }
  }
  if (!c->config_) {
    why = "no EGL configuration for OpenGL ES 3 on the window's visual";
    return nullptr;
  }
  if (!c->create_context(why)) return nullptr;
  if (platform && egl.CreatePlatformWindowSurfaceEXT) {
    // The platform surface call takes a pointer to the window id, and the platform sets its type:
    // an Xlib Window (unsigned long) for X11, a 32-bit id for xcb. The older call takes the id by
    // value.
    void* native = c->xlib_display_ ? static_cast<void*>(&xlib_window) : static_cast<void*>(&xcb_window);
    c->surface_ = egl.CreatePlatformWindowSurfaceEXT(d, c->config_, native, nullptr);
  } else {
    c->surface_ = egl.CreateWindowSurface(d, c->config_, static_cast<EGLNativeWindowType>(xlib_window), nullptr);
  }
  if (c->surface_ == EGL_NO_SURFACE) {
    why = "no EGL surface for the window";
    return nullptr;
  }
  // A configuration that allows preservation still has to be switched to it on the surface;
  // preserved_ stays true only when that took.
  if (c->preserved_)
    c->preserved_ = egl.SurfaceAttrib(d, c->surface_, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) == EGL_TRUE;
  if (!c->load_gl(why)) return nullptr;
  egl.SwapInterval(d, 1);  // frames wait for the display's refresh
  return c;
}

bool Context::graphics_processor(const ContextOptions& options, std::string& why) {
  Egl egl;
  if (!egl.load(options.library, why)) return false;
  const char* client = egl.QueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // Without device enumeration the answer is true, as it is when the device query fails or lists
  // nothing.
  if (!has_extension(client, "EGL_EXT_device_enumeration") || !egl.QueryDevicesEXT || !egl.QueryDeviceStringEXT)
    return true;
  EGLint n = 0;
  if (!egl.QueryDevicesEXT(0, nullptr, &n) || n <= 0) return true;
  std::vector<EGLDeviceEXT> devices(static_cast<size_t>(n));
  if (!egl.QueryDevicesEXT(n, devices.data(), &n)) return true;
  // False only when every listed device is a software one.
  for (EGLint i = 0; i < n; ++i)
    if (device_kind(egl, devices[size_t(i)]) != DeviceKind::Software) return true;
  why = "no graphics processor (EGL's only devices rasterise on the CPU)";
  return false;
}

bool Context::swap() {
  [[maybe_unused]] DriverWork driver;
  return egl_.SwapBuffers(display_, surface_) == EGL_TRUE;
}

bool Context::software() const {
  // Matched by substring of the renderer string, so "llvmpipe (LLVM 15.0.6, 256 bits)" counts.
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader", "swrast"})
    if (renderer_.find(name) != std::string::npos) return true;
  return false;
}

bool Context::make_current() {
  return egl_.MakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

// Never queries the reset status without robustness, where the entry point may be absent.
bool Context::lost() const { return robust_ && gl_.GetGraphicsResetStatus() != GL_NO_ERROR; }

Context::~Context() {
  if (display_ != EGL_NO_DISPLAY) {
    // The context is released from this thread before it and its surface are destroyed. The
    // display is terminated only when no other context of the process still uses it.
    egl_.MakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) egl_.DestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) egl_.DestroySurface(display_, surface_);
    release_display(egl_, display_);
    egl_.ReleaseThread();
  }
  // The Xlib display is closed only after EGL has let go of it. The library is unloaded last,
  // since every call above goes through it.
  if (xlib_display_ && close_xlib_) close_xlib_(xlib_display_);
  egl_.unload();
}

}  // namespace toolkit::render::gles
