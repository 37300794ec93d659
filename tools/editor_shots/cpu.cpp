// What the open editor costs while audio plays and nobody touches it: the
// built .clap in the test host under a private Xvfb, the window embedded at a
// zoom on a page (on the effects page with an effect's panel shown), a chord
// rendered in real time on an audio thread (so the window refreshes every
// frame and the oscilloscope moves), the pointer still outside the window,
// and the CPU time the process spends outside the audio thread over some
// seconds, in percent of one core. Presenting to the X server is included;
// Xvfb's own work is not. The editor's share is split into its window thread
// and the GL driver's rasteriser threads (named llvmpipe-N by Mesa's software
// driver), which only the GPU back end has (TOLVANEL_RENDERER=gpu).
//
//   tolvanel-editor-cpu <Tolvanel.clap> [--page organ|fx|all] [--panel EFFECT,...|all]
//                       [--zoom 1,1.25] [--seconds 5] [--set ID=VALUE]...
//
// The page is the organ page by default; "all" is the organ page and then
// the effects page with each panel asked for. The panels are named as the
// rack's rows (filter, distortion, eq, chorus, flanger, delay, rotary,
// reverb); the effects page opens on the Reverb's, and shows another one
// once its row is clicked (with xdotool). --set gives a parameter by id as
// its text ("fx_flanger_mix=0.5") with the chord. One line for each page,
// panel and zoom.

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "framework/params/param.h"
#include "support/xvfb.h"
#include "tools/clap_host/clap_host.h"
#include "tools/editor_shots/shots.h"

namespace {

using namespace tools::clap_host;
using tools::editor_shots::kEffectRows;

constexpr const char* kPluginId = "com.quillmere.tolvanel";
constexpr int kReverbRow = 7;  // the panel the effects page opens with
constexpr const char* kEffectTitles[8] = {"Filter",  "Distortion", "EQ",     "Chorus",
                                         "Flanger", "Delay",      "Rotary", "Reverb"};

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

// What one line measures: the organ page (no row), or the effects page with
// the panel of the rack row `row`.
struct View {
  std::optional<int> row;
  std::string name() const {
    return row ? fmt::format("effects page, {} panel", kEffectTitles[*row]) : "organ page";
  }
};

struct Options {
  std::string clap;
  std::vector<View> views;
  std::vector<float> zooms{1.0f, 1.25f};
  double seconds = 5.0;
  std::vector<std::pair<std::string, std::string>> settings;  // parameter id, value as text
};

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

std::optional<int> effect_row(const std::string& name) {
  const auto* found = std::find(std::begin(kEffectRows), std::end(kEffectRows), name);
  if (found == std::end(kEffectRows)) return std::nullopt;
  return int(found - std::begin(kEffectRows));
}

// The options, or nothing (with the reason on standard error) when they do not parse.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  std::string page = "organ", panels = kEffectRows[kReverbRow];
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--page" && has_value) {
      page = argv[++i];
    } else if (arg == "--panel" && has_value) {
      panels = argv[++i];
    } else if (arg == "--zoom" && has_value) {
      o.zooms.clear();
      for (const std::string& z : split(argv[++i])) o.zooms.push_back(std::strtof(z.c_str(), nullptr));
    } else if (arg == "--seconds" && has_value) {
      o.seconds = std::strtod(argv[++i], nullptr);
    } else if (arg == "--set" && has_value) {
      const std::string setting = argv[++i];
      const std::size_t eq = setting.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "--set takes ID=VALUE, not %s\n", setting.c_str());
        return std::nullopt;
      }
      o.settings.emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
    } else if (o.clap.empty() && arg.rfind("--", 0) != 0) {
      o.clap = arg;
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return std::nullopt;
    }
  }
  if (page != "organ" && page != "fx" && page != "all") {
    std::fprintf(stderr, "--page is organ, fx or all, not %s\n", page.c_str());
    return std::nullopt;
  }
  if (page != "fx") o.views.push_back(View{});
  if (page != "organ") {
    const std::vector<std::string> names =
        panels == "all" ? std::vector<std::string>(std::begin(kEffectRows), std::end(kEffectRows)) : split(panels);
    for (const std::string& name : names) {
      const std::optional<int> row = effect_row(name);
      if (!row) {
        std::fprintf(stderr, "no effect named %s\n", name.c_str());
        return std::nullopt;
      }
      o.views.push_back(View{row});
    }
  }
  const bool zooms_ok = !o.zooms.empty() && std::all_of(o.zooms.begin(), o.zooms.end(), [](float z) { return z > 0; });
  if (o.clap.empty() || !zooms_ok || !(o.seconds > 0)) return std::nullopt;
  return o;
}

struct Share {
  double editor = 0, driver = 0, audio = 0;  // CPU seconds a second of wall time
};

// The chord, and the settings as host parameter changes; nothing when a
// setting names no parameter or a value it does not take.
std::optional<EventList> first_block(const Plugin& plugin, const Options& options) {
  EventList events;
  for (const auto& [id, text] : options.settings) {
    const clap_id hash = framework::hash_param_id(id);
    const std::optional<double> value = plugin.text_to_value(hash, text);
    if (!value) {
      std::fprintf(stderr, "cannot set %s to %s\n", id.c_str(), text.c_str());
      return std::nullopt;
    }
    events.push(param_value(0, hash, *value));
  }
  for (const int note : {48, 60, 64, 67}) events.push(note_on(0, std::int16_t(note)));
  return events;
}

// Opens the editor at `zoom` on `view` while a chord plays and measures the
// shares over `seconds`; nothing when the plug-in does not load, a setting
// does not apply or the panel cannot be picked.
std::optional<Share> measure(const std::shared_ptr<Library>& library, xcb_window_t parent,
                             const std::string& x_display, const Options& options, const View& view, float zoom) {
  using namespace std::chrono;
  const auto xdotool = [&](const std::string& args) {
    return std::system(("DISPLAY=" + x_display + " xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
  };
  Host host;
  std::string error;
  auto plugin = Plugin::create(library, host, kPluginId, &error);
  if (plugin == nullptr || !plugin->load_state(tools::editor_shots::editor_state("continental", zoom))) {
    std::fprintf(stderr, "no plug-in: %s\n", error.c_str());
    return std::nullopt;
  }
  plugin->activate(48000, 1, 512);
  plugin->start_processing();
  const std::optional<EventList> chord = first_block(*plugin, options);
  if (!chord) return std::nullopt;
  const double seconds = options.seconds;
  setenv("SYNTH_PAGE", view.row ? "1" : "0", 1);  // read when the editor opens
  std::uint32_t width = 0, height = 0;
  tools::editor_shots::open_editor(*plugin, parent, width, height);
  unsetenv("SYNTH_PAGE");

  std::atomic<bool> stop{false}, measuring{false};
  std::atomic<double> audio_cpu{0.0};
  std::thread audio([&] {
    EventList none, out;
    plugin->process(512, *chord, out);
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
  std::this_thread::sleep_for(duration<double>(std::max(seconds * 0.2, 0.5)));  // the window opens
  // The panel picked, then the pointer parked in the host's window beside the
  // editor's, and the window given time to warm its caches.
  const bool picked = !view.row || *view.row == kReverbRow ||
                      xdotool("mousemove " + tools::editor_shots::effect_row_point(*view.row, zoom) + " click 1");
  xdotool(fmt::format("mousemove {} {}", width + 20, height + 20));
  std::this_thread::sleep_for(duration<double>(std::max(seconds * 0.2, 0.5)));

  measuring.store(true);
  const double cpu0 = process_cpu_s(), main0 = thread_cpu_s(), driver0 = threads_cpu_s("llvmpipe");
  const auto wall0 = steady_clock::now();
  std::this_thread::sleep_for(duration<double>(seconds));
  stop.store(true);
  audio.join();
  const double wall = duration<double>(steady_clock::now() - wall0).count();
  const double editor = process_cpu_s() - cpu0 - audio_cpu.load() - (thread_cpu_s() - main0);
  const double driver = threads_cpu_s("llvmpipe") - driver0;
  plugin->extension<clap_plugin_gui_t>()->destroy(plugin->clap());
  plugin->stop_processing();
  if (!picked) {
    std::fprintf(stderr, "the %s needs xdotool to be picked\n", view.name().c_str());
    return std::nullopt;
  }
  return Share{editor / wall, driver / wall, audio_cpu.load() / wall};
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: %s <Tolvanel.clap> [--page organ|fx|all] [--panel EFFECT,...|all] [--zoom 1,1.25] "
                 "[--seconds 5] [--set ID=VALUE]...\n",
                 argv[0]);
    return 2;
  }
  std::unique_ptr<tolvanel::test::Xvfb> server(tolvanel::test::start_xvfb());
  if (server == nullptr) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::string error;
  auto library = Library::open(options->clap, &error);
  if (!library) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  tolvanel::test::HostDisplay display(server->display());
  const xcb_window_t parent = display.make_parent(0, 0, 1600, 1000);
  const char* renderer = std::getenv("TOLVANEL_RENDERER");
  std::printf("the open editor's share of one core, a chord playing, %.1f s a line (TOLVANEL_RENDERER %s)\n",
              options->seconds, renderer != nullptr ? fmt::format("= {}", renderer).c_str() : "unset");
  std::printf("%-32s %5s %9s %14s %10s %8s\n", "", "zoom", "editor", "window thread", "GL driver", "audio");
  for (const View& view : options->views) {
    for (const float zoom : options->zooms) {
      const std::optional<Share> share = measure(library, parent, server->display(), *options, view, zoom);
      if (!share) return 1;
      std::printf("%-32s %5.2f %7.1f %% %12.1f %% %8.1f %% %6.1f %%\n", view.name().c_str(), zoom,
                  100 * share->editor, 100 * (share->editor - share->driver), 100 * share->driver, 100 * share->audio);
      std::fflush(stdout);
    }
  }
  return 0;
}
