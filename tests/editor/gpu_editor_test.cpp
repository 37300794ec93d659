// The built Tolvanel.clap's editor and the GPU: the window-system and EGL
// libraries load only when a window opens; asked for the GPU under Xvfb the
// editor draws with OpenGL ES (Mesa's llvmpipe here) and shows what the CPU
// back end shows, after frames that repaint only what changed and after a new
// size too; without libEGL, or with values of the variables it does not know,
// it says so once and draws on the CPU.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "editor/clap_gui.h"
#include "editor/window_fixture.h"
#include "support/plugin_log.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

using tolvanel::test::eventually;
using tolvanel::test::kFxTab;
using tolvanel::test::kOffTheEditor;
using tolvanel::test::kPageProbe;
using tolvanel::test::kWindowBackground;
using tolvanel::test::near_rgb;
using tolvanel::test::ScreenPoint;

constexpr const char* kPluginId = "com.quillmere.tolvanel";

std::shared_ptr<Library> open_library() { return open_tolvanel("gpu-editor-test"); }

// Whether a library whose file name starts with `name` is mapped into this process.
bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + name) != std::string::npos) return true;
  return false;
}

// How far two screenshots lie apart: the pixels with a channel more than 8
// off, and the largest difference of a channel.
struct Difference {
  size_t far = 0;
  int worst = 0;
};
Difference difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  Difference out;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int d = 0;
    for (int c = 0; c < 24; c += 8) d = std::max(d, std::abs(int((a[i] >> c) & 0xFF) - int((b[i] >> c) & 0xFF)));
    out.worst = std::max(out.worst, d);
    out.far += d > 8;
  }
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines of the log that hold `what`.
size_t lines_with(const std::string& text, const std::string& what) {
  size_t n = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    n += text.substr(start, end - start).find(what) != std::string::npos;
    start = end + 1;
  }
  return n;
}

// The renderer variables as a test sets them, cleared again afterwards.
struct Environment {
  explicit Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : {"TOLVANEL_RENDERER", "TOLVANEL_GPU_BACKEND", "TOLVANEL_GPU_POWER", "TOLVANEL_EGL_LIBRARY"})
      unsetenv(name);
    for (auto [name, value] : values) setenv(name, value, 1);
  }
  ~Environment() {
    for (const char* name : {"TOLVANEL_RENDERER", "TOLVANEL_GPU_BACKEND", "TOLVANEL_GPU_POWER", "TOLVANEL_EGL_LIBRARY"})
      unsetenv(name);
  }
};

class GpuEditor : public TolvanelEditorTest {
 protected:
  GpuEditor() : TolvanelEditorTest("gpu-editor-test") {}
  // The log written since the last call.
  std::string new_log() {
    const std::string all = tolvanel::test::read_plugin_log();
    std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return fresh;
  }
  // The editor's pixels once it has drawn.
  std::vector<std::uint32_t> screenshot(int width = 1100, int height = 700) {
    std::vector<std::uint32_t> px;
    eventually([&] {
      const auto kids = display->children(parent);
      if (kids.size() != 1) return false;
      px = display->screenshot(kids[0], width, height);
      return px.size() == size_t(width) * size_t(height);
    });
    return px;
  }
  // The editor's pixels once they have held still for a third of a second:
  // frames come at 60 a second, and on a busy machine (the software GL
  // driver's threads share its cores) a change can take more than a frame.
  std::vector<std::uint32_t> settled(int width, int height) {
    std::vector<std::uint32_t> last = screenshot(width, height), now;
    eventually([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(330));
      now = screenshot(width, height);
      return std::exchange(last, now) == now;
    });
    return now;
  }

  size_t seen_ = 0;
};

TEST(EditorLibraries, LoadOnlyWhenTheFirstWindowOpens) {
  const char* run_time[] = {"libxkbcommon.so", "libxkbcommon-x11.so", "libxcb-xkb.so", "libxcb-cursor.so", "libEGL.so"};
  for (const char* lib : run_time)
    if (mapped(lib)) GTEST_SKIP() << lib << " was loaded before this test (another test in this process opened a window)";
  auto library = open_library();
  Host host;
  auto plugin = Plugin::create(library, host, kPluginId);
  ASSERT_NE(plugin, nullptr);
  ASSERT_TRUE(plugin->activate(48000, 1, 512));
  ASSERT_TRUE(plugin->start_processing());
  for (int i = 0; i < 4; ++i) ASSERT_NE(plugin->process(512), CLAP_PROCESS_ERROR);
  ASSERT_TRUE(gui_of(*plugin).create(plugin->clap(), CLAP_WINDOW_API_X11, false));  // no window yet
  for (const char* lib : run_time) EXPECT_FALSE(mapped(lib)) << lib << " is loaded while no window is open";
  gui_of(*plugin).destroy(plugin->clap());
  plugin->stop_processing();
}

TEST_F(GpuEditor, AskedForTheGpuItDrawsWithOpenGlEsAsTheCpuDoes) {
  auto plugin = make();
  std::vector<std::uint32_t> cpu, gpu;
  {
    Environment env({{"TOLVANEL_RENDERER", "cpu"}});
    ASSERT_TRUE(open_in(*plugin, parent));
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
    cpu = screenshot();
    gui_of(*plugin).destroy(plugin->clap());
  }
  new_log();
  {
    Environment env({{"TOLVANEL_RENDERER", "gpu"}});
    ASSERT_TRUE(open_in(*plugin, parent));
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
    gpu = screenshot();
    EXPECT_EQ(count(new_log(), "drawing with OpenGL ES on"), 1u);
    // The effects page too, after a real click on its tab.
    ASSERT_EQ(click(kFxTab), 0);
    EXPECT_TRUE(shows_editor(parent, 1100, 700));
    gui_of(*plugin).destroy(plugin->clap());
  }
  // The same picture: the pages hold no moving display while nothing plays.
  ASSERT_EQ(cpu.size(), gpu.size());
  const Difference d = difference(cpu, gpu);
  EXPECT_LT(d.far, cpu.size() / 100) << "worst difference " << d.worst;
  std::printf("[ organ page ] GPU window against CPU window: %zu of %zu pixels differ by more than 8, worst %d\n", d.far,
              cpu.size(), d.worst);
}

// The effects page after a click on its tab (a frame that repaints the page
// but not the bar above it), then the window at a new size, which starts its
// pixels anew: on the GPU nothing of the organ page or of the smaller frame
// is left where the CPU shows none.
TEST_F(GpuEditor, FramesThatRepaintWhatChangedOrAllOfANewSizeShowWhatTheCpuShows) {
  // Inside the left channel of the init Reverb's tail, on the display's screen.
  constexpr ScreenPoint kReverbTail{380, 300};
  constexpr std::uint32_t kReverbScreen = 0x0A0B0D;
  struct Shots {
    std::vector<std::uint32_t> page, resized;
  };
  auto take = [&](const char* renderer, Shots& shots) {
    Environment env({{"TOLVANEL_RENDERER", renderer}});
    auto plugin = make();
    ASSERT_TRUE(open_in(*plugin, parent));
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
    ASSERT_EQ(move_to(kOffTheEditor), 0);  // the pointer enters the window anew
    ASSERT_EQ(click(kFxTab), 0);
    ASSERT_TRUE(eventually([&] { return near_rgb(pixel(parent, kPageProbe), kWindowBackground); }));
    ASSERT_TRUE(eventually([&] { return !near_rgb(pixel(parent, kReverbTail), kReverbScreen); }));
    shots.page = settled(1100, 700);
    const clap_plugin_gui_t& gui = gui_of(*plugin);
    ASSERT_TRUE(gui.set_size(plugin->clap(), 1375, 875));
    ASSERT_TRUE(shows_editor(parent, 1375, 875));
    shots.resized = settled(1375, 875);
    gui.destroy(plugin->clap());
  };
  Shots cpu, gpu;
  take("cpu", cpu);
  take("gpu", gpu);
  for (auto [a, b] : {std::pair{&cpu.page, &gpu.page}, std::pair{&cpu.resized, &gpu.resized}}) {
    ASSERT_EQ(a->size(), b->size());
    const Difference d = difference(*a, *b);
    EXPECT_LT(d.far, a->size() / 100) << "worst difference " << d.worst << " of " << a->size() << " pixels";
  }
}

TEST_F(GpuEditor, WithoutLibEglItSaysSoOnceAndDrawsOnTheCpu) {
  auto plugin = make();
  new_log();
  Environment env({{"TOLVANEL_RENDERER", "gpu"}, {"TOLVANEL_EGL_LIBRARY", "libEGL-not-installed.so.1"}});
  ASSERT_TRUE(open_in(*plugin, parent));
  EXPECT_TRUE(shows_editor(parent, 1100, 700));
  gui_of(*plugin).destroy(plugin->clap());
  const std::string log = new_log();
  EXPECT_EQ(count(log, "drawing on the CPU: no libEGL-not-installed.so.1"), 1u) << log;
  EXPECT_EQ(lines_with(log, "toolkit"), 1u) << log;
}

TEST_F(GpuEditor, UnknownValuesAreLoggedOnceAndIgnored) {
  auto plugin = make();
  new_log();
  Environment env({{"TOLVANEL_RENDERER", "fast"}, {"TOLVANEL_GPU_POWER", "max"}, {"TOLVANEL_GPU_BACKEND", "metal"}});
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(open_in(*plugin, parent));
    EXPECT_TRUE(shows_editor(parent, 1100, 700));
    gui_of(*plugin).destroy(plugin->clap());
  }
  const std::string log = new_log();
  EXPECT_EQ(count(log, "TOLVANEL_RENDERER=\"fast\""), 1u) << log;
  EXPECT_EQ(count(log, "TOLVANEL_GPU_POWER=\"max\""), 1u) << log;
  EXPECT_EQ(count(log, "TOLVANEL_GPU_BACKEND=\"metal\""), 1u) << log;
  // Ignored: chosen automatically, and Xvfb has no graphics processor; said
  // on the first open only, under the one prefix of the toolkit's lines.
  EXPECT_EQ(count(log, "drawing on the CPU: no graphics processor"), 1u) << log;
  EXPECT_EQ(count(log, " toolkit: drawing on the CPU"), 1u) << log;
  EXPECT_EQ(count(log, "toolkit: toolkit:"), 0u) << log;
}

}  // namespace
}  // namespace tools::clap_host
