/*
 * Opens a .clap shared library and checks it step by step before handing out a Library: dlopen,
 * the clap_entry symbol, a compatible version, the three entry functions, then init with the
 * file's path. Each step that fails after dlopen closes the handle again and reports through fail.
 * A Library therefore exists only for an entry whose init succeeded, and its destructor pairs that
 * init with deinit before dlclose.
 */
#include "tools/clap_host/library.h"

#include <dlfcn.h>

namespace tools::clap_host {
namespace {

// Leaves *error untouched when the caller passed null, so the error argument can be omitted.
void fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

}  // namespace

// Under AddressSanitizer a library stays mapped after dlclose: what the
// libraries it pulled in allocated when they were loaded (font and drawing
// caches) stays reachable instead of showing as leaks of an unloaded module.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepLoaded = RTLD_NODELETE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kKeepLoaded = RTLD_NODELETE;
#else
constexpr int kKeepLoaded = 0;
#endif
#else
constexpr int kKeepLoaded = 0;
#endif

std::shared_ptr<Library> Library::open(const std::string& path, std::string* error) {
  // RTLD_NOW resolves every undefined symbol here, so a missing dependency fails this call instead
  // of a later plug-in call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
  void* handle = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW | kKeepLoaded);
  if (!handle) {
    // dlerror may answer null, hence the fallback text.
    const char* reason = dlerror();
    fail(error, "cannot load " + path + ": " + (reason ? reason : "unknown error"));
    return nullptr;
  }
  const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
  if (!entry) {
    dlclose(handle);
    fail(error, path + " has no clap_entry symbol");
    return nullptr;
  }
  if (!clap_version_is_compatible(entry->clap_version)) {
    dlclose(handle);
    fail(error, path + " implements CLAP " + std::to_string(entry->clap_version.major) + "." +
                    std::to_string(entry->clap_version.minor) + ", which is not compatible");
    return nullptr;
  }
  // Checked before init so that the constructor's get_factory and the destructor's deinit never go
  // through a null pointer.
  if (!entry->init || !entry->deinit || !entry->get_factory) {
    dlclose(handle);
    fail(error, path + ": clap_entry lacks a function");
    return nullptr;
  }
  if (!entry->init(path.c_str())) {
    dlclose(handle);
    fail(error, path + ": clap_entry.init failed");
    return nullptr;
  }
  // The constructor is private, so make_shared cannot reach it and the new object is wrapped
  // directly.
  return std::shared_ptr<Library>(new Library(path, handle, entry));
}

Library::Library(std::string path, void* handle, const clap_plugin_entry_t* entry)
    : path_(std::move(path)), handle_(handle), entry_(entry) {
  // Asked once here. A null answer is kept, and then plugin_factory is null and descriptors is
  // empty.
  factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// deinit runs before dlclose because the entry's code lives in the library being closed.
Library::~Library() {
  entry_->deinit();
  dlclose(handle_);
}

std::vector<const clap_plugin_descriptor_t*> Library::descriptors() const {
  std::vector<const clap_plugin_descriptor_t*> list;
  if (!factory_) return list;
  const uint32_t count = factory_->get_plugin_count(factory_);
  for (uint32_t i = 0; i < count; ++i)
    if (const clap_plugin_descriptor_t* d = factory_->get_plugin_descriptor(factory_, i))
      list.push_back(d);
  return list;
}

void* Library::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace tools::clap_host
