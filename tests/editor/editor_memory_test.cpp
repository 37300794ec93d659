// Memory that stays flat through a long session: the built plug-in's editor,
// through CLAP and through VST 3, opened and closed round after round while
// audio runs, with five inputs on it in each round (clicks, double clicks,
// drags, the wheel, keys) at places and in an order drawn at random. The
// draws repeat every kPattern rounds, so once the first pass has filled what
// is filled once (fonts, glyphs, shaping plans), every later pass asks the
// same of the editor. After each round the test reads the heap in use and
// what the process holds in memory; the highest of a middle pass and of the
// last pass must agree within the allocator's noise.

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "editor/clap_gui.h"
#include "editor/vst3_frame.h"
#include "editor/window_fixture.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/plugin_log.h"
#include "vst3_host/host.h"

namespace {

constexpr int kPattern = 15;             // rounds before the draws repeat
constexpr int kRounds = 3 * kPattern;    // the first pass, a middle one, the last one
constexpr int kInputs = 5;               // inputs a round
constexpr std::size_t kHeapNoise = 96 * 1024;
constexpr std::size_t kResidentNoise = 1536 * 1024;

// The sanitizers bring their own allocator, which holds freed blocks back on
// purpose: there the levels say nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasuringTheAllocator = false;
#else
constexpr bool kMeasuringTheAllocator = true;
#endif

constexpr const char* kBundle = TOLVANEL_BUNDLE_DIR "/Tolvanel.vst3/Contents/x86_64-linux/Tolvanel.so";
constexpr char kClassId[17] = "quillmere_tolvan";

// The heap in use (small blocks and large ones) and the process's resident memory.
struct Level {
  std::size_t heap = 0, resident = 0;
};

Level level_now() {
  const struct mallinfo2 m = mallinfo2();
  std::size_t size = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> size >> resident;
  return {m.uordblks + m.hblkhd, resident * std::size_t(sysconf(_SC_PAGESIZE))};
}

// The highest levels of a run of rounds.
struct Highest {
  Level level;
  void take(const Level& l) {
    level.heap = std::max(level.heap, l.heap);
    level.resident = std::max(level.resident, l.resident);
  }
};

class EditorMemory : public tolvanel::test::XServerTest {
 protected:
  void SetUp() override {
    if (!kMeasuringTheAllocator) GTEST_SKIP() << "the sanitizers' allocator is not measured";
    XServerTest::SetUp();
  }

  // Lets the editor's events go through the host while the window works.
  void settle(const std::function<void()>& pump, int milliseconds) {
    for (int t = 0; t < milliseconds; t += 10) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The five inputs of round `round`: the same for rounds kPattern apart.
  void inputs(int round, const std::function<void()>& pump) {
    std::mt19937 draw(std::uint32_t(round % kPattern) * 7919u + 13u);
    const auto x = [&] { return std::uniform_int_distribution<int>(0, 1099)(draw); };
    const auto y = [&] { return std::uniform_int_distribution<int>(0, 699)(draw); };
    const char* const keys[] = {"a", "z", "1", "Escape", "Return", "Up", "Down", "Tab", "BackSpace", "space"};
    for (int i = 0; i < kInputs; ++i) {
      const std::string at = std::to_string(x()) + " " + std::to_string(y());
      switch (std::uniform_int_distribution<int>(0, 4)(draw)) {
        case 0: xdotool("mousemove " + at + " click 1"); break;
        case 1: xdotool("mousemove " + at + " click --repeat 2 --delay 40 1"); break;
        case 2: {
          std::string drag = "mousemove " + at + " mousedown 1";
          const int to_x = x(), to_y = y();
          for (int step = 1; step <= 6; ++step)
            drag += " mousemove " + std::to_string(to_x * step / 6) + " " + std::to_string(to_y * step / 6);
          xdotool(drag + " mouseup 1");
          break;
        }
        case 3: xdotool("mousemove " + at + " click --repeat 3 " + (draw() % 2 ? "4" : "5")); break;
        default: xdotool(std::string("key ") + keys[draw() % 10]); break;
      }
      settle(pump, 50);
    }
    xdotool("mouseup 1");
  }

  // kRounds rounds of opening, inputs and closing while `block` (an audio
  // block) runs over and over on a thread of its own; `pump` runs the host's
  // side of the editor's events.
  void expect_memory_levels_off(const char* format, const std::function<bool()>& open,
                                const std::function<void()>& close, const std::function<void()>& block,
                                const std::function<void()>& pump) {
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      while (!stop.load()) {
        block();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    Highest first, middle, last;
    for (int round = 0; round < kRounds; ++round) {
      if (!open()) {
        ADD_FAILURE() << "round " << round << ": the editor did not open";
        break;
      }
      settle(pump, 200);
      inputs(round, pump);
      close();
      const Level now = level_now();
      (round < kPattern ? first : round < 2 * kPattern ? middle : last).take(now);
    }
    stop = true;
    audio.join();
    std::printf("%s: highest heap in use %zu / %zu / %zu kB, resident %zu / %zu / %zu kB (first, middle, last pass)\n",
                format, first.level.heap / 1024, middle.level.heap / 1024, last.level.heap / 1024,
                first.level.resident / 1024, middle.level.resident / 1024, last.level.resident / 1024);
    EXPECT_LE(last.level.heap, middle.level.heap + kHeapNoise);
    EXPECT_LE(last.level.resident, middle.level.resident + kResidentNoise);
  }
};

TEST_F(EditorMemory, StaysFlatThroughClapWithInputInEveryRound) {
  auto library = tools::clap_host::open_tolvanel("editor_memory_clap");
  ASSERT_NE(library, nullptr);
  tools::clap_host::Host host;
  auto plugin = tools::clap_host::playing_tolvanel(library, host, 48000);
  ASSERT_NE(plugin, nullptr);
  expect_memory_levels_off(
      "CLAP", [&] { return tools::clap_host::open_in(*plugin, parent); },
      [&] { tools::clap_host::gui_of(*plugin).destroy(plugin->clap()); }, [&] { plugin->process(512); },
      [&] { plugin->run_main_thread_callback(); });
  plugin->stop_processing();
}

TEST_F(EditorMemory, StaysFlatThroughVst3WithInputInEveryRound) {
  using namespace vst3_host;
  tolvanel::test::plugin_log_path("editor_memory_vst3");
  Module module(kBundle);
  auto instance = std::make_unique<Instance>(module.factory(), reinterpret_cast<const int8*>(kClassId));
  ASSERT_TRUE(instance->start(48000.0, 512));
  Frame frame(true);
  IPlugView* view = nullptr;
  expect_memory_levels_off(
      "VST 3",
      [&] {
        view = instance->controller->createView(ViewType::kEditor);
        if (view == nullptr) return false;
        view->setFrame(&frame);
        return view->attached(reinterpret_cast<void*>(std::uintptr_t(parent)), kPlatformTypeX11EmbedWindowID) ==
               kResultOk;
      },
      [&] {
        view->removed();
        view->setFrame(nullptr);
        view->release();
      },
      [&] { instance->process(512); }, [&] { frame.pump(0); });
  instance->stop();
}

}  // namespace
