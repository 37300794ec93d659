// A long randomised session through the CLAP entry: notes, controllers,
// automation of every parameter (NaN and infinities included), model switches,
// any block size. The audio thread must never touch the heap.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "counting_allocator.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

TEST(Realtime, ProcessNeverAllocates) {
  auto library = Library::open(TOLVANEL_BUNDLE_DIR "/Tolvanel.clap");
  ASSERT_TRUE(library);
  Host host;
  auto plugin = Plugin::create(library, host, "com.quillmere.tolvanel");
  ASSERT_TRUE(plugin);
  const auto infos = plugin->param_infos();
  constexpr std::uint32_t kMaxBlock = 16384;
  ASSERT_TRUE(plugin->activate(48000, 1, kMaxBlock));
  ASSERT_TRUE(plugin->start_processing());

  std::vector<float> left(kMaxBlock), right(kMaxBlock);
  float* channels[] = {left.data(), right.data()};
  clap_audio_buffer_t output{};
  output.data32 = channels;
  output.channel_count = 2;
  EventList in(1 << 20), out(1 << 16);
  const clap_event_transport_t transport = tools::clap_host::transport(133.0);

  std::mt19937 random(1234);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  const auto pick = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
  constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), -1.0, 1e9};
  const std::uint32_t sizes[] = {1, 7, 64, 512, 4096, 16384, 0, 333};

  // The count sees the plug-in's own heap calls: saving builds the document on the heap.
  {
    static char sink[1 << 16];
    static std::size_t used = 0;
    clap_ostream_t stream{};
    stream.write = [](const clap_ostream_t*, const void* data, std::uint64_t size) -> std::int64_t {
      const std::size_t n = std::min<std::size_t>(size, sizeof sink - used);
      std::memcpy(sink + used, data, n);
      used += n;
      return std::int64_t(n);
    };
    const auto* state = plugin->extension<clap_plugin_state_t>();
    realtime::start_counting();
    const bool saved = state->save(plugin->clap(), &stream);
    ASSERT_GT(realtime::stop_counting(), 0u);
    ASSERT_TRUE(saved);
  }

  std::uint64_t heap_calls = 0;
  std::uint64_t frames_done = 0;
  for (int block = 0; block < 600; ++block) {
    const std::uint32_t frames = sizes[pick(std::size(sizes))];
    in.clear();
    out.clear();
    const std::uint32_t event_count = pick(4) == 0 ? 300 : pick(12);
    std::vector<std::uint32_t> times(event_count);
    for (auto& t : times) t = frames > 0 ? pick(frames) : 0;
    std::sort(times.begin(), times.end());
    for (const std::uint32_t t : times) {
      switch (pick(7)) {
        case 0: in.push(note_on(t, std::int16_t(pick(130)) - 1, uniform(0.0, 1.0))); break;
        case 1: in.push(note_off(t, std::int16_t(pick(130)) - 1)); break;
        case 2: in.push(midi(t, 0xB0, std::uint8_t(std::array{1, 2, 11, 64, 120, 123}[pick(6)]), std::uint8_t(pick(128)))); break;
        case 3: in.push(midi(t, std::uint8_t(0x80 + 0x10 * pick(7)), std::uint8_t(pick(128)), std::uint8_t(pick(128)))); break;
        case 4: {
          const clap_param_info_t& info = infos[pick(std::uint32_t(infos.size()))];
          const double value = pick(10) == 0 ? kOdd[pick(std::size(kOdd))] : uniform(info.min_value, info.max_value);
          in.push(param_value(t, info.id, value));
          break;
        }
        case 5: in.push(param_value(t, 104069929, double(pick(2))));  break;  // model switches
        default: in.push(note_choke(t, std::int16_t(pick(128)))); break;
      }
    }
    const clap_input_events_t input = in.input();
    const clap_output_events_t output_events = out.output();
    clap_process_t process{};
    process.steady_time = std::int64_t(frames_done);
    process.frames_count = frames;
    process.transport = pick(3) == 0 ? nullptr : &transport;
    process.audio_outputs = &output;
    process.audio_outputs_count = 1;
    process.in_events = &input;
    process.out_events = &output_events;

    realtime::start_counting();
    plugin->clap()->process(plugin->clap(), &process);
    heap_calls += realtime::stop_counting();
    frames_done += frames;
    for (std::uint32_t i = 0; i < frames; ++i) {
      ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "block " << block;
      ASSERT_LE(std::abs(left[i]), 4.0f);
      ASSERT_LE(std::abs(right[i]), 4.0f);
    }
  }
  EXPECT_EQ(heap_calls, 0u);
  plugin->stop_processing();
}

}  // namespace
}  // namespace tools::clap_host
