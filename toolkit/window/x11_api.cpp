/*
 * Fills the process-wide table of window-system functions from shared libraries at run time.
 * load() opens them once under its own mutex: only core libxcb decides success, while the
 * shared-memory, cursor and keyboard groups merely set their flags in the table. load_xlib() keeps
 * a separate once-flag for the two Xlib entry points. Later calls skip dlopen and return the first
 * answer.
 */
#include "toolkit/window/x11_api.h"

#include <dlfcn.h>

#include <mutex>

namespace toolkit::window::x11 {

Api api;

namespace {

// Opened for good: the libraries keep state (the connections' threads and
// caches) that must outlive any window, and unloading them is never safe.
void* open(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

template <class T>
bool resolve(void* lib, const char* name, T& out) {
  // A null library handle yields a null pointer and false, so a missing library leaves every
  // function of its group unresolved.
  out = lib ? reinterpret_cast<T>(dlsym(lib, name)) : nullptr;
  return out != nullptr;
}

}  // namespace

bool load(std::string& why) {
  static std::mutex mutex;
  static bool done = false, ok = false;
  static std::string reason;
  std::lock_guard lock(mutex);
  if (!done) {
    done = true;
    void* xcb = open("libxcb.so.1");
    ok = xcb != nullptr;
// resolve runs before the &&, so every function is still looked up after one fails; ok ends false
// if any one is missing.
#define TOOLKIT_RESOLVE(name) ok = resolve(xcb, #name, api.name) && ok;
    TOOLKIT_XCB_FUNCTIONS(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE
    if (!ok) reason = xcb ? "libxcb.so.1 lacks a function the window needs" : "no libxcb.so.1";

    void* shm = open("libxcb-shm.so.0");
    api.shm = resolve(shm, "xcb_shm_id", api.xcb_shm_id);
#define TOOLKIT_RESOLVE(name) api.shm = resolve(shm, #name, api.name) && api.shm;
    TOOLKIT_XCB_SHM_FUNCTIONS(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE

    void* cursor = open("libxcb-cursor.so.0");
    api.cursor = cursor != nullptr;
#define TOOLKIT_RESOLVE(name) api.cursor = resolve(cursor, #name, api.name) && api.cursor;
    TOOLKIT_XCB_CURSOR_FUNCTIONS(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE

    // xkbcommon-x11 brings xkbcommon and xcb-xkb with it.
    void* xcb_xkb = open("libxcb-xkb.so.1");
    void* common = open("libxkbcommon.so.0");
    void* common_x11 = open("libxkbcommon-x11.so.0");
    api.xkb = xcb_xkb && common && common_x11;
    // Each keyboard function is taken from the first of the three libraries that exports it; a
    // later library never overwrites it.
    for (void* lib : {xcb_xkb, common, common_x11}) {
#define TOOLKIT_RESOLVE(name) \
  if (!api.name) resolve(lib, #name, api.name);
      TOOLKIT_XKB_FUNCTIONS(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE
    }
#define TOOLKIT_RESOLVE(name) api.xkb = api.xkb && api.name;
    TOOLKIT_XKB_FUNCTIONS(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE
  }
  // On success the caller's string is left as it was; the reason is cached, so repeated failing
  // calls report the same one.
  if (!ok) why = reason;
  return ok;
}

bool load_xlib() {
  static std::mutex mutex;
  static bool done = false, ok = false;
  std::lock_guard lock(mutex);
  if (!done) {
    done = true;
    void* x11 = open("libX11.so.6");
    ok = resolve(x11, "XOpenDisplay", api.XOpenDisplay) && resolve(x11, "XCloseDisplay", api.XCloseDisplay);
  }
  return ok;
}

}  // namespace toolkit::window::x11
