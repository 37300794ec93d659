// `cmake --install` of this build into temporary prefixes: the bundles land in
// the plug-in folders hosts search, and load and play from there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "tools/clap_host/clap_host.h"
#include "vst3_host/host.h"

namespace {

namespace fs = std::filesystem;

// The id `expect_clap_plays` asks the installed .clap file to create; it must match the id the
// bundle's factory offers, or `Plugin::create` fails and reports why.
constexpr const char* kClapId = "com.quillmere.tolvanel";
// Sized 17 so that the 16-character literal fits with its terminating null; `Instance` is given
// the address of these bytes as the 16-byte VST3 class id.
constexpr char kVst3ClassId[17] = "quillmere_tolvan";

// Runs `cmake --install` of this build with `home` as the home folder.
bool install(const fs::path& prefix, const fs::path& home) {
  // Adjacent string literals, including the `TOLVANEL_CMAKE` and `TOLVANEL_BUILD_DIR` macros, join
  // at compile time. `HOME` is set only for the child shell, and each path sits in single quotes
  // so that spaces in temporary folder names reach cmake as one argument.
  const std::string command = "HOME='" + home.string() + "' '" TOLVANEL_CMAKE "' --install '" TOLVANEL_BUILD_DIR
                              "' --prefix '" + prefix.string() + "'";
  // `std::system` gives 0 only when the shell ran and cmake exited with status 0; any other status
  // counts as a failed install.
  return std::system(command.c_str()) == 0;
}

// Creates the plug-in, activates it at 48 kHz for blocks of 1 to 256 frames and runs one 256-frame
// block. A failed ASSERT here leaves this helper only; the calling test is still marked failed and
// goes on.
void expect_clap_plays(const fs::path& path) {
  std::string error;
  auto library = tools::clap_host::Library::open(path.string(), &error);
  ASSERT_TRUE(library) << error;
  tools::clap_host::Host host;
  auto plugin = tools::clap_host::Plugin::create(library, host, kClapId, &error);
  ASSERT_TRUE(plugin) << error;
  ASSERT_TRUE(plugin->activate(48000.0, 1, 256));
  ASSERT_TRUE(plugin->start_processing());
  EXPECT_EQ(plugin->process(256), CLAP_PROCESS_CONTINUE);
}

void expect_vst3_plays(const fs::path& bundle) {
  // The bundle's Linux x86_64 binary; the install test checks this same relative path before it
  // loads it.
  vst3_host::Module module((bundle / "Contents/x86_64-linux/Tolvanel.so").string());
  ASSERT_TRUE(module.loaded()) << module.error();
  vst3_host::Instance instance(module.factory(), reinterpret_cast<const Steinberg::int8*>(kVst3ClassId));
  ASSERT_TRUE(instance.ok());
  ASSERT_TRUE(instance.start());
  EXPECT_EQ(instance.process(256), Steinberg::kResultOk);
}

// One test, so that two installs never write the build's manifest at once.
TEST(Install, BundlesGoToThePrefixOrTheHomeFoldersPluginFolders) {
  // A folder unique to this process under gtest's temporary folder; `remove_all` clears whatever
  // an earlier run with the same process id left there.
  const fs::path root = fs::path(::testing::TempDir()) / ("tolvanel-install-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path home = root / "home";
  struct Case {
    fs::path prefix;
    fs::path clap_dir;
    fs::path vst3_dir;
  };
  // The first case is a system-style prefix, where bundles must land under `lib/clap` and
  // `lib/vst3`. The second uses the home folder itself as the prefix, where they must land in
  // `.clap` and `.vst3`.
  const Case cases[] = {
      {root / "usr", root / "usr/lib/clap", root / "usr/lib/vst3"},
      {home, home / ".clap", home / ".vst3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.string());
    // Both installs get the same `HOME`, so only the prefix decides which layout is used.
    ASSERT_TRUE(install(c.prefix, home));
    EXPECT_TRUE(fs::is_regular_file(c.clap_dir / "Tolvanel.clap"));
    EXPECT_TRUE(fs::is_regular_file(c.vst3_dir / "Tolvanel.vst3/Contents/x86_64-linux/Tolvanel.so"));
    expect_clap_plays(c.clap_dir / "Tolvanel.clap");
    expect_vst3_plays(c.vst3_dir / "Tolvanel.vst3");
  }
  // Each layout must be used only for its own prefix: a home-style `.clap` under `usr`, or a `lib`
  // folder under home, would mean both rules fired.
  EXPECT_FALSE(fs::exists(root / "usr/.clap"));
  EXPECT_FALSE(fs::exists(home / "lib"));
  // Reached only when no ASSERT in the loop ended the test early; otherwise the `remove_all` at
  // the start of the next run clears the folder.
  fs::remove_all(root);
}

}  // namespace
