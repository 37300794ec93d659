/*
 * Fills the Egl and Gl pointer tables at run time. Egl::load opens the library and takes each core
 * function with dlsym, clearing the table and failing at the first absent one. Extensions then
 * come through the library's own eglGetProcAddress and may stay null. Gl::load takes such a lookup
 * function, so it must run after Egl::load.
 */
#include "toolkit/render/gles/api.h"

#include <dlfcn.h>

namespace toolkit::render::gles {

bool Egl::load(const std::string& library_name, std::string& why) {
  // Starts from an empty table, so a second load keeps nothing from an earlier one.
  unload();
  // RTLD_NOW makes a library with unresolvable symbols fail here rather than at a later call.
  library = dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* e = dlerror();
    why = "no " + library_name + (e ? std::string(" (") + e + ")" : std::string());
    return false;
  }
// Each name gains the egl prefix; for example GetDisplay is looked up as eglGetDisplay.
#define TOOLKIT_RESOLVE(type, name)                                           \
  name = reinterpret_cast<type>(dlsym(library, "egl" #name));                \
  if (!name) {                                                                \
    why = library_name + " has no egl" #name;                                 \
    unload();                                                                 \
    return false;                                                             \
  }
  // The extensions come after this, since their lookup calls GetProcAddress from this list.
  TOOLKIT_EGL_CORE(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE
#define TOOLKIT_RESOLVE(type, name) name = reinterpret_cast<type>(GetProcAddress("egl" #name));
  TOOLKIT_EGL_EXTENSIONS(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE
  return true;
}

void Egl::unload() {
#define TOOLKIT_CLEAR(type, name) name = nullptr;
  TOOLKIT_EGL_CORE(TOOLKIT_CLEAR)
  TOOLKIT_EGL_EXTENSIONS(TOOLKIT_CLEAR)
#undef TOOLKIT_CLEAR
  // The library itself stays mapped: drivers keep threads and atexit
  // handlers of their own, and unmapping them under those is not safe.
  library = nullptr;
}

bool Gl::load(PFNEGLGETPROCADDRESSPROC get, std::string& why) {
#define TOOLKIT_RESOLVE(type, name)                    \
  name = reinterpret_cast<type>(get("gl" #name));      \
  if (!name) {                                         \
    why = "the GL function gl" #name " is missing";    \
    return false;                                      \
  }
  TOOLKIT_GL_FUNCTIONS(TOOLKIT_RESOLVE)
#undef TOOLKIT_RESOLVE
  GetGraphicsResetStatus = reinterpret_cast<PFNTOOLKITGETGRAPHICSRESETSTATUSPROC>(get("glGetGraphicsResetStatus"));
  // Falls back to the EXT name; with neither, the field stays null and load still succeeds.
  if (!GetGraphicsResetStatus)
    GetGraphicsResetStatus = reinterpret_cast<PFNTOOLKITGETGRAPHICSRESETSTATUSPROC>(get("glGetGraphicsResetStatusEXT"));
  return true;
}

}  // namespace toolkit::render::gles
