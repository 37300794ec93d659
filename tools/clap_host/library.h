// A loaded .clap file: the shared library, its entry and its plug-in factory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/clap/abi/all.h"

namespace tools::clap_host {

// Loads a .clap the way hosts do: dlopen with RTLD_LOCAL | RTLD_NOW, look up
// clap_entry, check its version, call init with the file's path and ask for
// the plug-in factory. Destruction calls deinit and closes the library, so
// every Plugin made from it holds a reference to keep it loaded.
class Library {
 public:
  // The loaded library, or null with a reason in *error.
  static std::shared_ptr<Library> open(const std::string& path, std::string* error = nullptr);

  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& path() const { return path_; }
  const clap_plugin_entry_t& entry() const { return *entry_; }

  // The factory answered for CLAP_PLUGIN_FACTORY_ID; null when the library
  // offers none (it may offer only other factories).
  const clap_plugin_factory_t* plugin_factory() const { return factory_; }

  // The factory's descriptors in order, skipping null answers.
  std::vector<const clap_plugin_descriptor_t*> descriptors() const;

  // A raw symbol of the library, for tests that reach past the entry.
  void* symbol(const char* name) const;

 private:
  Library(std::string path, void* handle, const clap_plugin_entry_t* entry);

  std::string path_;
  void* handle_;
  const clap_plugin_entry_t* entry_;
  const clap_plugin_factory_t* factory_ = nullptr;
};

}  // namespace tools::clap_host
