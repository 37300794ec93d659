// A whole host session against the built plug-in, steered by the fuzz input:
// activation at any rate, blocks of any size with events of every kind at any
// offset, processing started and stopped, resets, state saved and loaded
// between blocks.
//
// Input: [ports] [rate] [max frames: 2] then operations until the input ends:
//   0..2  a block: [frames: 2] [flags] [tempo] [event count] events...
//         flags bit 0: the block carries a transport; bit 1: events stay in
//         the order written instead of time order
//   3     start processing        4  stop processing      5  reset
//   6     deactivate and activate again: [ports] [rate] [max frames: 2]
//   7     state: [what] 0 save and load back, 1 load [size: 2] bytes of the
//         input as a CLAP stream, 2 flush [event count] parameter events
//         while not processing
// An event: [kind] [time: 2] payload (see `push_event`).
//
// Invariants: no crash and no sanitizer report; every output sample the
// plug-in was asked for is finite and within +-4.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "clap_under_test.h"
#include "fuzz_input.h"

namespace {

using tools::clap_host::EventList;
using tools::clap_host::Host;
using tools::clap_host::HostOptions;
using tools::clap_host::Plugin;

// Bounds that keep one input quick: sessions find faults by their variety,
// not by their length.
constexpr std::uint32_t kMaxBlock = 4096;
constexpr std::uint64_t kFrameBudget = 24000;
constexpr int kMaxOperations = 96;
constexpr int kMaxActivations = 3;
constexpr std::uint32_t kMaxBurst = 3000;

// Output layouts a host may offer the one output port, or no port at all.
const std::vector<std::uint32_t> kLayouts[] = {{2}, {2}, {1}, {0}, {}, {3}};

double sample_rate(fuzz::Input& input) {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  static constexpr double kRates[] = {44100.0,  48000.0, 0.0,     std::numeric_limits<double>::quiet_NaN(),
                                      kInf,     -kInf,   1.0,     8000.0,
                                      11025.0,  22050.0, 88200.0, 96000.0,
                                      192000.0, 384000.0, -48000.0, 7999.5,
                                      1e-300,   1e300};
  const std::uint8_t choice = input.byte();
  if (choice < std::size(kRates)) return kRates[choice];
  if (choice < 0xF0) return 8000.0 + double(input.take<std::uint32_t>() % 376001);
  return input.take<double>();
}

struct Session {
  Host host{HostOptions{}};
  std::unique_ptr<Plugin> plugin = fuzz::create_plugin(host);
  const std::vector<clap_param_info_t> infos = plugin->param_infos();
  EventList in{1 << 16};
  EventList out{1 << 12};
  std::uint64_t frames_left = kFrameBudget;
  int activations = 0;
  std::uint32_t block_limit = 0;

  // A parameter's id with a value in its host range most of the time; now and
  // then any id at all, or an odd value.
  std::pair<clap_id, double> param_target(fuzz::Input& input) {
    const std::uint8_t index = input.byte();
    const clap_param_info_t* info = index == 0xFF ? nullptr : &infos[index % infos.size()];
    const clap_id id = info != nullptr ? info->id : input.take<clap_id>();
    const std::uint8_t choice = input.byte();
    if (choice >= 0x80) return {id, input.odd_number()};
    const double top = info != nullptr ? info->max_value : 1.0;
    return {id, double(input.take<std::uint16_t>()) / 65535.0 * top};
  }

  void push_event(fuzz::Input& input, EventList& list, std::uint8_t kind) {
    namespace host = tools::clap_host;
    const std::uint32_t time = input.take<std::uint16_t>();
    switch (kind % 8) {
      case 0:
      case 1:
      case 2: {
        const auto key = input.take<std::int16_t>();
        const double velocity = input.odd_number();
        const auto channel = input.take<std::int16_t>();
        const auto note_id = std::int32_t(input.take<std::int8_t>());
        if (kind % 8 == 0) list.push(host::note_on(time, key, velocity, channel, note_id));
        if (kind % 8 == 1) list.push(host::note_off(time, key, velocity, channel, note_id));
        if (kind % 8 == 2) list.push(host::note_choke(time, key, channel, note_id));
        break;
      }
      case 3: {
        const std::uint8_t status = input.byte();
        const std::uint8_t data1 = input.byte();
        list.push(host::midi(time, status, data1, input.byte()));
        break;
      }
      case 4: {
        const auto [id, value] = param_target(input);
        list.push(host::param_value(time, id, value));
        break;
      }
      case 5: {
        const auto [id, amount] = param_target(input);
        list.push(host::param_mod(time, id, amount));
        break;
      }
      case 6: {
        clap_event_transport_t transport = host::transport(input.odd_number(), true, time);
        transport.flags = input.take<std::uint32_t>();
        list.push(transport);
        break;
      }
      default: {
        // An event the plug-in must skip: a type or space it may not know,
        // or a size too short for its type.
        clap_event_note_t note = host::note_on(time, 60);
        note.header.type = input.take<std::uint16_t>() % 16;
        note.header.space_id = input.byte() == 0 ? CLAP_CORE_EVENT_SPACE_ID : input.take<std::uint16_t>();
        note.header.size = std::max<std::uint32_t>(sizeof(clap_event_header_t), input.byte());
        note.header.size = std::min<std::uint32_t>(note.header.size, sizeof note);
        list.push(note.header);
        break;
      }
    }
  }

  void push_events(fuzz::Input& input, EventList& list, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count && !input.empty(); ++i) {
      const std::uint8_t kind = input.byte();
      if (kind == 0xFF) {
        // A burst: many copies of one event, past any queue the plug-in keeps.
        const std::uint32_t copies = input.take<std::uint16_t>() % kMaxBurst;
        EventList one{256};
        push_event(input, one, input.byte());
        for (std::uint32_t c = 0; c < copies && !one.empty(); ++c) list.push(*one.get(0));
      } else {
        push_event(input, list, kind);
      }
    }
  }

  void activate(fuzz::Input& input) {
    const std::vector<std::uint32_t>& layout = kLayouts[input.byte() % std::size(kLayouts)];
    const double rate = sample_rate(input);
    const std::uint32_t max_frames = input.take<std::uint16_t>() % (kMaxBlock + 1);
    if (activations++ >= kMaxActivations) return;
    plugin->deactivate();
    plugin->set_output_ports(layout);
    if (plugin->activate(rate, std::min<std::uint32_t>(1, max_frames), max_frames)) block_limit = max_frames;
  }

  void block(fuzz::Input& input) {
    const std::uint32_t asked = input.take<std::uint16_t>();
    const std::uint8_t flags = input.byte();
    const double tempo = input.odd_number();
    const std::uint32_t count = input.byte();
    in.clear();
    out.clear();
    push_events(input, in, count);
    if ((flags & 2) == 0) in.sort_by_time();

    // Never more than the activation allowed: a host keeps to its own maximum.
    const std::uint32_t frames = std::uint32_t(std::min<std::uint64_t>(asked % (block_limit + 1), frames_left));
    if (!plugin->processing()) return;
    frames_left -= frames;
    const clap_event_transport_t transport = tools::clap_host::transport(tempo);
    plugin->process(frames, in, out, (flags & 1) != 0 ? &transport : nullptr);
    check_output(frames);
  }

  void check_output(std::uint32_t frames) const {
    for (std::uint32_t port = 0; port < 4; ++port) {
      for (std::uint32_t channel = 0; channel < 4; ++channel) {
        const std::span<const float> samples = plugin->output(port, channel);
        if (samples.empty()) continue;
        FUZZ_CHECK(samples.size() == frames);
        for (const float sample : samples) FUZZ_CHECK(std::isfinite(sample) && std::abs(sample) <= 4.0f);
      }
    }
  }

  void state(fuzz::Input& input) {
    switch (input.byte() % 3) {
      case 0:
        if (const auto saved = plugin->save_state()) plugin->load_state(*saved);
        break;
      case 1: {
        const std::uint16_t size = input.take<std::uint16_t>();
        const std::span<const std::uint8_t> stream = input.bytes(size);
        plugin->load_state(stream);
        break;
      }
      default: {
        EventList list{1 << 12};
        const std::uint32_t count = input.byte() % 16;
        for (std::uint32_t i = 0; i < count && !input.empty(); ++i) push_event(input, list, 4 + input.byte() % 2);
        list.sort_by_time();
        plugin->flush_params(list, out);
        break;
      }
    }
  }

  void run(fuzz::Input& input) {
    activate(input);
    plugin->start_processing();
    for (int op = 0; op < kMaxOperations && !input.empty() && frames_left > 0; ++op) {
      switch (input.byte() % 8) {
        case 0:
        case 1:
        case 2: block(input); break;
        case 3: plugin->start_processing(); break;
        case 4: plugin->stop_processing(); break;
        case 5: plugin->reset(); break;
        case 6: activate(input); break;
        default: state(input); break;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_plugin_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  Session session;
  // Samples the plug-in leaves unwritten stand out as NaN.
  session.plugin->set_output_fill(std::nanf(""));
  session.run(input);
  return 0;
}
