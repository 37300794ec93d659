// A long randomised session through the CLAP entry: notes, controllers,
// automation of every parameter (NaN and infinities included), model switches,
// any block size. The audio thread must never touch the heap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "counting_allocator.h"
#include "session.h"

namespace realtime {
namespace {

using namespace tools::clap_host;

// Without the counting allocator nothing can be measured, so the test is skipped.
TEST(Realtime, ProcessNeverAllocates) {
  if (!kCounting) GTEST_SKIP() << "the sanitizers' allocator is not counted";
  constexpr std::uint32_t kMaxBlock = 16384;
  Session session(48000, kMaxBlock);
  Plugin& plugin = session.plugin();
  const auto& infos = session.infos();

  // The count sees the plug-in's own heap calls: saving builds the document on the heap.
  {
    // The sink is static so that the captureless write callback can reach it. Writes beyond its 64
    // KiB are cut short by returning fewer bytes than asked.
    static char sink[1 << 16];
    static std::size_t used = 0;
    clap_ostream_t stream{};
    stream.write = [](const clap_ostream_t*, const void* data, std::uint64_t size) -> std::int64_t {
      const std::size_t n = std::min<std::size_t>(size, sizeof sink - used);
      std::memcpy(sink + used, data, n);
      used += n;
      return std::int64_t(n);
    };
    const auto* state = plugin.extension<clap_plugin_state_t>();
    start_counting();
    const bool saved = state->save(plugin.clap(), &stream);
    // A non-zero count shows that the counting allocator sees the plug-in's heap calls, which
    // gives the final zero its meaning.
    ASSERT_GT(stop_counting(), 0u);
    ASSERT_TRUE(saved);
  }

  const clap_event_transport_t transport = tools::clap_host::transport(133.0);
  std::mt19937 random(1234);
  const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
  const auto pick = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
  constexpr double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), -1.0, 1e9};
  // A block size of 0 is included, and in that case every event is placed at time 0.
  const std::uint32_t sizes[] = {1, 7, 64, 512, 4096, 16384, 0, 333};

  std::uint64_t heap_calls = 0;
  for (int block = 0; block < 600; ++block) {
    const std::uint32_t frames = sizes[pick(std::size(sizes))];
    // One block in four carries 300 events, and the rest carry 0 to 11.
    const std::uint32_t event_count = pick(4) == 0 ? 300 : pick(12);
    EventList& in = session.in();
    for (std::uint32_t e = 0; e < event_count; ++e) {
      const std::uint32_t t = frames > 0 ? pick(frames) : 0;
      switch (pick(7)) {
        // pick(130) - 1 gives keys from -1 to 128, which lie just outside the MIDI range at both
        // ends.
        case 0: in.push(note_on(t, std::int16_t(pick(130)) - 1, uniform(0.0, 1.0))); break;
        case 1: in.push(note_off(t, std::int16_t(pick(130)) - 1)); break;
        case 2: in.push(midi(t, 0xB0, std::uint8_t(std::array{1, 2, 11, 64, 120, 123}[pick(6)]), std::uint8_t(pick(128)))); break;
        // The status bytes run from 0x80 to 0xE0 in steps of 0x10.
        case 3: in.push(midi(t, std::uint8_t(0x80 + 0x10 * pick(7)), std::uint8_t(pick(128)), std::uint8_t(pick(128)))); break;
        case 4: {
          const clap_param_info_t& info = infos[pick(std::uint32_t(infos.size()))];
          // One parameter event in ten carries NaN, an infinity, -1 or 1e9 instead of a value
          // within the range.
          const double value = pick(10) == 0 ? kOdd[pick(std::size(kOdd))] : uniform(info.min_value, info.max_value);
          in.push(param_value(t, info.id, value));
          break;
        }
        case 5: in.push(param_value(t, 104069929, double(pick(2)))); break;  // model switches
        default: in.push(note_choke(t, std::int16_t(pick(128)))); break;
      }
    }
    // One block in three comes without any transport.
    heap_calls += session.process(frames, pick(3) == 0 ? nullptr : &transport);
    for (std::uint32_t i = 0; i < frames; ++i) {
      ASSERT_TRUE(std::isfinite(session.left()[i]) && std::isfinite(session.right()[i])) << "block " << block;
      ASSERT_LE(std::abs(session.left()[i]), 4.0f);
      ASSERT_LE(std::abs(session.right()[i]), 4.0f);
    }
  }
  EXPECT_EQ(heap_calls, 0u);
}

}  // namespace
}  // namespace realtime
