// What the open editor costs while audio plays and nobody touches it: the
// built .clap in the test host under a private Xvfb, the window embedded at a
// zoom, a chord rendered in real time on an audio thread (so the window
// refreshes every frame and the oscilloscope moves), and the CPU time the
// process spends outside the audio thread over some seconds, in percent of
// one core. Presenting to the X server is included; Xvfb's own work is not.
// The editor's share is split into its window thread and the GL driver's
// rasteriser threads (named llvmpipe-N by Mesa's software driver), which
// only the GPU back end has (TOLVANEL_RENDERER=gpu).
//
//   tolvanel-editor-cpu <Tolvanel.clap> [seconds]     (default 5)

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "framework/clap/state_stream.h"
#include "support/xvfb.h"
#include "tools/clap_host/clap_host.h"

namespace {

using namespace tools::clap_host;

double process_cpu_s() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double thread_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of every thread of this process whose name starts with `prefix`.
double threads_cpu_s(const std::string& prefix) {
  double total = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t open = line.find('('), close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      if (line.compare(open + 1, prefix.size(), prefix) != 0) continue;
      // After the name: state, then fields 4..13; utime and stime are the 14th and 15th.
      std::istringstream rest(line.substr(close + 2));
      std::string field;
      double utime = 0, stime = 0;
      for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
      }
      total += (utime + stime) / double(ticks);
    }
    closedir(d);
  }
  return total;
}

std::vector<std::uint8_t> zoom_state(float zoom) {
  const std::string document = fmt::format(R"({{"params":{{}},"fields":{{"ui-zoom":"{}"}}}})", zoom);
  return framework::clap::framed_state(document);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <Tolvanel.clap> [seconds]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 2 ? std::stod(argv[2]) : 5.0;
  std::unique_ptr<tolvanel::test::Xvfb> server(tolvanel::test::start_xvfb());
  if (server == nullptr) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::string error;
  auto library = Library::open(argv[1], &error);
  if (!library) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  tolvanel::test::HostDisplay display(server->display());
  const xcb_window_t parent = display.make_parent(0, 0, 1400, 900);
  for (const float zoom : {1.0f, 1.25f}) {
    Host host;
    auto plugin = Plugin::create(library, host, "com.quillmere.tolvanel", &error);
    if (plugin == nullptr || !plugin->load_state(zoom_state(zoom))) return 1;
    plugin->activate(48000, 1, 512);
    plugin->start_processing();
    const auto* gui = plugin->extension<clap_plugin_gui_t>();
    gui->create(plugin->clap(), CLAP_WINDOW_API_X11, false);
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    gui->set_parent(plugin->clap(), &window);

    std::atomic<bool> stop{false}, measuring{false};
    std::atomic<double> audio_cpu{0.0};
    std::thread audio([&] {
      EventList chord, none, out;
      for (const int note : {48, 60, 64, 67}) chord.push(note_on(0, std::int16_t(note)));
      plugin->process(512, chord, out);
      auto next = steady_clock::now();
      double start = 0;
      bool counting = false;
      while (!stop.load()) {
        if (measuring.load() && !counting) {
          counting = true;
          start = thread_cpu_s();
        }
        out.clear();
        plugin->process(512, none, out);
        next += microseconds(10667);  // 512 samples at 48 kHz
        std::this_thread::sleep_until(next);
      }
      audio_cpu.store(thread_cpu_s() - start);
    });
    std::this_thread::sleep_for(seconds * 0.2 * 1s);  // the window opens and warms its caches
    measuring.store(true);
    const double cpu0 = process_cpu_s(), main0 = thread_cpu_s(), driver0 = threads_cpu_s("llvmpipe");
    const auto wall0 = steady_clock::now();
    std::this_thread::sleep_for(duration<double>(seconds));
    stop.store(true);
    audio.join();
    const double wall = duration<double>(steady_clock::now() - wall0).count();
    const double editor = process_cpu_s() - cpu0 - audio_cpu.load() - (thread_cpu_s() - main0);
    const double driver = threads_cpu_s("llvmpipe") - driver0;
    std::printf("zoom %.2f: the editor takes %.1f %% of one core (%.1f ms of CPU a second), the audio %.1f %%\n", zoom,
                100.0 * editor / wall, 1000.0 * editor / wall, 100.0 * audio_cpu.load() / wall);
    std::printf("zoom %.2f: of the editor's, the window thread %.1f %%, the GL driver's threads %.1f %%\n", zoom,
                100.0 * (editor - driver) / wall, 100.0 * driver / wall);
    gui->destroy(plugin->clap());
    plugin->stop_processing();
  }
  return 0;
}
