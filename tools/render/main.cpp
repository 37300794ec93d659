// tolvanel-render: plays a phrase through Tolvanel.clap and writes a WAV file.
//
//   tolvanel-render [options] out.wav
//     --plugin PATH        the .clap to load (default: the one this build made)
//     --notes SPEC         "60:0.5,64:0.5,60+64+67:2" (key:seconds, chords with +)
//     --set ID=VALUE       a parameter by id, as its text ("gain=-6 dB", "model=Compact")
//     --preset NAME        a factory preset by name ("Garage")
//     --rate HZ            sample rate (default 48000)
//     --tail SECONDS       silence rendered after the last note (default 2)

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/presets.h"
#include "tools/clap_host/clap_host.h"
#include "tools/render/phrase.h"

namespace {

using namespace tools::clap_host;
using tools::render::PhraseNote;

// Command-line settings with their defaults; the default plug-in path comes from the build macro,
// and the demo phrase is replaced whole when --notes is given.
struct Options {
  std::string plugin = TOLVANEL_DEFAULT_CLAP;
  std::string output;
  std::vector<PhraseNote> notes = tools::render::demo_phrase();
  // ID and text pairs in command-line order, applied in that order.
  std::vector<std::pair<std::string, std::string>> settings;
  std::string preset;
  double rate = 48000.0;
  double tail = 2.0;
};

// Prints the message and usage and returns 2, so callers can write return usage(...).
int usage(const char* message) {
  std::fprintf(stderr, "tolvanel-render: %s\n", message);
  std::fprintf(stderr,
               "usage: tolvanel-render [--plugin PATH] [--notes SPEC] [--set ID=VALUE]... [--preset NAME]\n"
               "                       [--rate HZ] [--tail SECONDS] out.wav\n");
  return 2;
}

// The 31-multiplier hash hosts address parameters by.
clap_id param_hash(std::string_view id) {
  // Each byte is taken unsigned, so non-ASCII bytes add 128..255 rather than a negative value;
  // unsigned overflow wraps. Example: "ab" gives 97 * 31 + 98 = 3105.
  std::uint32_t h = 0;
  for (const char c : id) h = h * 31u + std::uint8_t(c);
  // Clears the top bit so the id fits in 31 bits.
  return h & 0x7FFFFFFFu;
}

// A factory preset load, as the editor makes it: its list of parameter changes,
// each sent to the plug-in as a host parameter change.
bool apply_preset(EventList& events, const std::string& name) {
  // Linear search by name; the first preset with that name is used.
  for (fernhook::presets::FactoryPreset p = 0; p < fernhook::presets::kFactoryPresetCount; ++p) {
    if (fernhook::presets::factory_preset_name(p) != name) continue;
    // A fresh parameter block, used only to get the id map and to compute the preset's changes.
    tolvanel::params::TolvanelParams block;
    const framework::ParamMap map = block.param_map();
    for (const auto& change : tolvanel::preset_param_changes(fernhook::presets::factory_preset_data(p), block, p)) {
      for (const auto& entry : map) {
        // Changes are matched to map entries by parameter pointer, to find the text id to hash.
        if (entry.param.param != change.param.param) continue;
        const std::int32_t steps = change.param.param->step_count();
        // Stepped parameters are sent as a step number and others as normalized: with 4 steps, 0.5
        // becomes 2; with none, 0.5 stays 0.5.
        const double value = steps > 0 ? std::round(double(change.normalized) * steps) : double(change.normalized);
        events.push(param_value(0, param_hash(entry.id), value));
      }
    }
    // Returns true once the name matched, even when the preset produced no changes.
    return true;
  }
  return false;
}

bool apply_setting(Plugin& plugin, EventList& events, const std::string& id, const std::string& text) {
  const clap_id hash = param_hash(id);
  // The plug-in converts the text; an id or text it cannot take gives no value and the setting
  // fails.
  const std::optional<double> value = plugin.text_to_value(hash, text);
  if (!value) return false;
  events.push(param_value(0, hash, *value));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the following argument by advancing i, or gives null at the end of the list.
    const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--plugin" || arg == "--notes" || arg == "--set" || arg == "--preset" || arg == "--rate" ||
        arg == "--tail") {
      const char* value = next();
      if (value == nullptr) return usage(("missing value for " + arg).c_str());
      if (arg == "--plugin") {
        options.plugin = value;
      } else if (arg == "--notes") {
        const auto notes = tools::render::parse_notes(value);
        if (!notes) return usage("cannot read --notes (expected key:seconds,...)");
        options.notes = *notes;
      } else if (arg == "--set") {
        const std::string setting = value;
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) return usage("--set takes ID=VALUE");
        options.settings.emplace_back(setting.substr(0, eq), setting.substr(eq + 1));
      } else if (arg == "--preset") {
        options.preset = value;
      } else if (arg == "--rate") {
        // atof gives 0 for unreadable text, which the range check then rejects; the negated form
        // also rejects NaN.
        options.rate = std::atof(value);
        if (!(options.rate >= 8000.0 && options.rate <= 384000.0)) return usage("--rate must be 8000..384000");
      } else {
        options.tail = std::atof(value);
        if (!(options.tail >= 0.0 && options.tail <= 60.0)) return usage("--tail must be 0..60 seconds");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(("unknown option " + arg).c_str());
    } else {
      // Any bare argument is the output path; a later one replaces an earlier one.
      options.output = arg;
    }
  }
  if (options.output.empty()) return usage("no output file");

  std::string error;
  const auto library = Library::open(options.plugin, &error);
  if (!library) return usage(error.c_str());
  Host host;
  auto plugin = Plugin::create(library, host, "com.quillmere.tolvanel");
  if (!plugin) return usage("the library offers no Tolvanel plug-in");

  constexpr std::uint32_t kBlock = 512;
  // Processing below never passes more than kBlock frames, matching the limit given here.
  if (!plugin->activate(options.rate, 1, kBlock) || !plugin->start_processing()) return usage("activation failed");

  // setup gathers the preset changes and then the settings, all at time 0; ignored collects the
  // plug-in's output events, which are dropped.
  EventList setup, ignored;
  if (!options.preset.empty() && !apply_preset(setup, options.preset)) {
    return usage(("no factory preset named " + options.preset).c_str());
  }
  for (const auto& [id, text] : options.settings) {
    if (!apply_setting(*plugin, setup, id, text)) return usage(fmt::format("cannot set {} to {}", id, text).c_str());
  }

  // Note events by sample, in time order.
  struct Timed {
    std::uint64_t sample;
    bool on;
    int key;
    double velocity;
  };
  std::vector<Timed> timeline;
  double end_time = 0.0;
  for (const PhraseNote& n : options.notes) {
    // Seconds become sample indices by rounding: a start of 0.5 s at 48000 Hz is sample 24000.
    timeline.push_back({std::uint64_t(std::llround(n.start * options.rate)), true, n.key, n.velocity});
    timeline.push_back({std::uint64_t(std::llround((n.start + n.length) * options.rate)), false, n.key, 0.0});
    end_time = std::max(end_time, n.start + n.length);
  }
  // At the same sample, note-offs sort before note-ons, so a key that ends where it starts again
  // is released before it is struck; the stable sort keeps chord notes in list order.
  std::stable_sort(timeline.begin(), timeline.end(), [](const Timed& a, const Timed& b) {
    return a.sample < b.sample || (a.sample == b.sample && !a.on && b.on);
  });
  // Length is the last note end plus the tail: the demo phrase ends at 8 s, so with a 2 s tail at
  // 48000 Hz it is 480000 frames.
  const std::uint64_t total = std::uint64_t(std::llround((end_time + options.tail) * options.rate));

  SF_INFO info{};
  info.samplerate = int(options.rate);
  info.channels = 2;
  // Stereo, 32-bit float samples; the rate is truncated to an integer for the header.
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(options.output.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return usage(sf_strerror(nullptr));

  // The settings go in a block of their own, so that a model switch has been
  // taken up before the first note.
  if (!setup.empty()) plugin->process(0, setup, ignored);

  std::vector<float> interleaved(2 * kBlock);
  std::size_t next_event = 0;
  int last_percent = -1;
  for (std::uint64_t done = 0; done < total; done += kBlock) {
    // The last block is cut short: 480000 frames leave 256 in the final block after 937 full ones.
    const std::uint32_t frames = std::uint32_t(std::min<std::uint64_t>(kBlock, total - done));
    EventList in;
    // Takes every event whose sample falls inside this block and times it from the block start.
    while (next_event < timeline.size() && timeline[next_event].sample < done + frames) {
      const Timed& t = timeline[next_event++];
      const auto time = std::uint32_t(t.sample - done);
      in.push(t.on ? note_on(time, std::int16_t(t.key), t.velocity) : note_off(time, std::int16_t(t.key)));
    }
    in.sort_by_time();
    plugin->process(frames, in, ignored);
    // Output events are cleared each block so the list does not grow.
    ignored.clear();
    const auto left = plugin->output(0, 0);
    const auto right = plugin->output(0, 1);
    for (std::uint32_t i = 0; i < frames; ++i) {
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
    }
    sf_writef_float(file, interleaved.data(), frames);
    // Progress is shown only for renders over ten seconds of audio, and only when the tens digit
    // changes, e.g. at 10%, 20% and so on.
    const int percent = int(100 * (done + frames) / total);
    if (total > std::uint64_t(options.rate * 10) && percent / 10 != last_percent / 10) {
      std::fprintf(stderr, "\rrendering %3d%%", percent);
      last_percent = percent;
    }
  }
  // Ends the progress line only if one was printed.
  if (last_percent >= 0) std::fprintf(stderr, "\n");
  sf_close(file);
  std::printf("wrote %s (%.1f s at %.0f Hz)\n", options.output.c_str(), double(total) / options.rate, options.rate);
  return 0;
}
