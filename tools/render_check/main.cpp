// tolvanel-render-check: renders a fixed set of scenes through the instrument
// (in process, as a host drives it: blocks of varying size, parameter changes
// split at their sample) and either stores the renders or compares them with
// stored ones. Made for changes that must not alter the sound: store the
// renders before the change, compare after it.
//
//   tolvanel-render-check write DIR [options]     renders every scene into DIR
//   tolvanel-render-check compare DIR [options]   renders again and compares
//     --only TEXT       only the scenes whose name contains TEXT
//     --jobs N          scenes rendered side by side (default 1)
//     --threshold DB    the largest difference allowed, in dB of full scale
//                       (default -120)
//     --list            prints the scene names and exits
//
// compare prints each scene's largest difference and where it lies, and exits
// non-zero when a scene differs by more than the threshold, is missing or
// produced a sample that is not a finite number.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "framework/core/denormals.h"
#include "framework/core/process_driver.h"
#include "src/plugin.h"
#include "src/presets.h"
#include "tools/render_check/scenes.h"

namespace {

using tools::render_check::Action;
using tools::render_check::Scene;

// Host blocks of these sizes, in turn.
constexpr std::uint32_t kBlockPattern[] = {512, 64, 333, 1, 128, 512, 17, 256};
// The largest size in the pattern; the channel buffers and the plug-in's block limit use it.
constexpr std::uint32_t kLongestBlock = 512;

struct Render {
  // Frames are stored interleaved, left then right.
  std::vector<float> interleaved;  // left, right, left, right, ...
};

// Rounds to the nearest sample, so actions and lengths land on the same samples everywhere they
// are converted.
std::uint64_t sample_of(double seconds, double rate) { return std::uint64_t(std::llround(seconds * rate)); }

// Each call builds its own plug-in, buffers and output, which lets worker threads render different
// scenes at once.
Render render(const Scene& scene) {
  const framework::ScopedFlushDenormals flush_denormals;
  const float rate = float(scene.rate);
  tolvanel::TolvanelPlugin plugin;
  plugin.initialize({0, 2}, framework::BufferConfig{rate, 1, kLongestBlock});
  auto& params = *plugin.parameter_block();
  const framework::ParamMap map = params.param_map();
  // Smoothers are set up for the scene's rate before reset, so every render starts from the same
  // settled state.
  for (const auto& entry : map) entry.param.param->update_smoother(rate, true);
  plugin.reset();

  std::map<std::string, framework::Param*> by_id;
  for (const auto& entry : map) by_id[entry.id] = entry.param.param;

  std::vector<Action> actions = scene.actions;
  // Sorting by sample rather than seconds, stably, keeps actions that land on the same sample in
  // scene order.
  std::stable_sort(actions.begin(), actions.end(), [&](const Action& a, const Action& b) {
    return sample_of(a.time, scene.rate) < sample_of(b.time, scene.rate);
  });

  framework::ProcessDriver driver(plugin);
  std::vector<float> left(kLongestBlock), right(kLongestBlock);
  float* channels[] = {left.data(), right.data()};
  const std::uint64_t total = sample_of(scene.length, scene.rate);
  Render out;
  out.interleaved.reserve(2 * total);
  std::size_t next = 0;
  std::size_t pattern = 0;
  for (std::uint64_t done = 0; done < total;) {
    const std::uint32_t frames =
        std::uint32_t(std::min<std::uint64_t>(kBlockPattern[pattern++ % std::size(kBlockPattern)], total - done));
    // Events for this block are given between begin and end, each timed from the block start.
    driver.begin(channels, 2, frames, {});
    while (next < actions.size() && sample_of(actions[next].time, scene.rate) < done + frames) {
      const Action& a = actions[next++];
      const auto at = std::uint32_t(sample_of(a.time, scene.rate) - done);
      switch (a.kind) {
        case Action::Kind::NoteOn:
        case Action::Kind::NoteOff: {
          framework::NoteEvent e;
          e.type = a.kind == Action::Kind::NoteOn ? framework::NoteEvent::Type::NoteOn
                                                  : framework::NoteEvent::Type::NoteOff;
          e.timing = at;
          e.note = std::int16_t(a.number);
          e.velocity = a.value;
          driver.note(e);
          break;
        }
        case Action::Kind::Controller: {
          framework::NoteEvent e;
          e.type = framework::NoteEvent::Type::MidiCC;
          e.timing = at;
          e.cc = std::uint8_t(a.number);
          e.value = a.value;
          driver.note(e);
          break;
        }
        case Action::Kind::Param: {
          const auto found = by_id.find(a.id);
          if (found == by_id.end()) {
            std::fprintf(stderr, "scene %s: no parameter %s\n", scene.name.c_str(), a.id.c_str());
            // An unknown id ends the whole process with status 2, from whichever thread rendered
            // the scene.
            std::exit(2);
          }
          // The action's value is converted to normalized form by the parameter before it is sent.
          driver.param_value(at, *found->second, found->second->preview_normalized(a.value), rate);
          break;
        }
        case Action::Kind::Preset: {
          // The action's number is taken as the factory preset index, and each of its changes is
          // sent at the action's sample.
          const auto p = fernhook::presets::FactoryPreset(a.number);
          for (const auto& change : tolvanel::preset_param_changes(fernhook::presets::factory_preset_data(p), params, p)) {
            driver.param_value(at, *change.param.param, change.normalized, rate);
          }
          break;
        }
      }
    }
    driver.end();
    // The block is copied out after end, since the same two buffers are reused for every block.
    for (std::uint32_t i = 0; i < frames; ++i) {
      out.interleaved.push_back(left[i]);
      out.interleaved.push_back(right[i]);
    }
    done += frames;
  }
  return out;
}

// One file per scene, named after it, in DIR.
std::string file_of(const std::string& dir, const Scene& scene) { return dir + "/" + scene.name + ".f32"; }

bool write_file(const std::string& path, const Render& r) {
  std::ofstream f(path, std::ios::binary);
  // Writes the raw floats with no header, in the machine's own byte order.
  f.write(reinterpret_cast<const char*>(r.interleaved.data()), std::streamsize(r.interleaved.size() * sizeof(float)));
  return bool(f);
}

bool read_file(const std::string& path, std::vector<float>& out) {
  // Opens at the end to read the file size, then reads from the start; trailing bytes short of a
  // whole float are ignored.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) return false;
  const std::streamsize bytes = f.tellg();
  out.resize(std::size_t(bytes) / sizeof(float));
  f.seekg(0);
  return bool(f.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * sizeof(float))));
}

struct Comparison {
  bool ok = true;
  std::string line;
  // -1000 dB stands for no difference at all.
  double worst_db = -1000.0;
};

Comparison compare(const Scene& scene, const Render& now, const std::string& path, double threshold_db) {
  Comparison c;
  std::vector<float> before;
  if (!read_file(path, before)) {
    c.ok = false;
    c.line = fmt::format("{:<28} missing reference {}", scene.name, path);
    return c;
  }
  // A length mismatch fails without comparing any samples.
  if (before.size() != now.interleaved.size()) {
    c.ok = false;
    c.line = fmt::format("{:<28} length {} where the reference has {}", scene.name, now.interleaved.size(),
                         before.size());
    return c;
  }
  double worst = 0.0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Only the new render is checked for non-finite values; the first one found ends the
    // comparison.
    if (!std::isfinite(now.interleaved[i])) {
      c.ok = false;
      c.line = fmt::format("{:<28} sample {} is not a finite number", scene.name, i / 2);
      return c;
    }
    const double d = std::fabs(double(now.interleaved[i]) - double(before[i]));
    if (d > worst) {
      worst = d;
      at = i;
    }
  }
  // Converts the largest absolute difference to dB of full scale: 1e-6 gives -120 dB, which passes
  // the default threshold since equality counts as within it.
  c.worst_db = worst > 0.0 ? 20.0 * std::log10(worst) : -1000.0;
  c.ok = c.worst_db <= threshold_db;
  if (worst == 0.0) {
    c.line = fmt::format("{:<28} identical", scene.name);
  } else {
    c.line = fmt::format("{:<28} {:8.1f} dB at {:.4f} s ({})", scene.name, c.worst_db,
                         double(at / 2) / scene.rate, at % 2 == 0 ? "left" : "right");
  }
  return c;
}

int usage(const char* message) {
  std::fprintf(stderr, "tolvanel-render-check: %s\n", message);
  std::fprintf(stderr,
               "usage: tolvanel-render-check write|compare DIR [--only TEXT] [--jobs N] [--threshold DB]\n"
               "       tolvanel-render-check --list\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, dir, only;
  int jobs = 1;
  double threshold = -120.0;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--list") {
      list = true;
    } else if (arg == "--only" || arg == "--jobs" || arg == "--threshold") {
      const char* v = value();
      if (v == nullptr) return usage(("missing value for " + arg).c_str());
      if (arg == "--only") only = v;
      // Jobs are clamped to 1..64; unreadable text gives 0 from atoi and becomes 1.
      if (arg == "--jobs") jobs = std::clamp(std::atoi(v), 1, 64);
      if (arg == "--threshold") threshold = std::atof(v);
    } else if (mode.empty()) {
      mode = arg;
    } else if (dir.empty()) {
      dir = arg;
    } else {
      return usage(("unexpected " + arg).c_str());
    }
  }

  std::vector<Scene> scenes;
  for (Scene& s : tools::render_check::all_scenes()) {
    // Filters by substring; scenes are moved out of the list all_scenes returned.
    if (only.empty() || s.name.find(only) != std::string::npos) scenes.push_back(std::move(s));
  }
  // --list answers before mode and folder are checked, so it needs neither.
  if (list) {
    for (const Scene& s : scenes) std::printf("%s\n", s.name.c_str());
    return 0;
  }
  if ((mode != "write" && mode != "compare") || dir.empty()) return usage("say write or compare, and a folder");
  if (scenes.empty()) return usage("no scene matches");

  // Workers share one counter: each takes the next scene index until it passes the end, so each
  // scene is rendered once.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  // The mutex orders printing and guards worst_db; with several jobs, lines appear in finishing
  // order, not scene order.
  std::mutex print;
  double worst_db = -1000.0;
  std::vector<std::thread> workers;
  for (int w = 0; w < jobs; ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < scenes.size(); i = next++) {
        const Scene& scene = scenes[i];
        const Render r = render(scene);
        const std::string path = file_of(dir, scene);
        if (mode == "write") {
          const bool ok = write_file(path, r);
          const std::lock_guard lock(print);
          if (!ok) failed = true;
          std::printf("%-28s %s\n", scene.name.c_str(), ok ? "written" : "cannot be written");
        } else {
          const Comparison c = compare(scene, r, path, threshold);
          const std::lock_guard lock(print);
          if (!c.ok) failed = true;
          worst_db = std::max(worst_db, c.worst_db);
          std::printf("%s%s\n", c.line.c_str(), c.ok ? "" : "  <-- over the threshold");
        }
        std::fflush(stdout);
      }
    });
  }
  for (std::thread& t : workers) t.join();
  if (mode == "compare") {
    // worst_db stays at -1000 when no comparison raised it.
    if (worst_db <= -1000.0) {
      std::printf("every scene identical\n");
    } else {
      std::printf("largest difference %.1f dB of full scale (threshold %.1f dB)\n", worst_db, threshold);
    }
  }
  // Exits 1 when any scene failed to write or compare, else 0.
  return failed ? 1 : 0;
}
