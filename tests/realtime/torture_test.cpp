// Torture: every sample rate a host may offer, every block size from 1 to
// 16384, every parameter swept to its ends, model switches, chain reorders,
// effects toggled, notes held and released in bursts. Every output sample is
// finite, within -4..4 and never subnormal; the audio thread never touches the
// heap; two runs with the same events give the same samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "counting_allocator.h"
#include "session.h"

namespace realtime {
namespace {

using namespace tools::clap_host;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kSecondsPerCase = 0.04;
#else
constexpr double kSecondsPerCase = 0.25;
#endif

struct Outcome {
  std::uint64_t hash = 1469598103934665603ull;
  std::uint64_t heap_calls = 0;
  std::uint64_t bad_samples = 0;
};

bool is_chain_slot(const clap_param_info_t& info) { return std::string_view(info.name).starts_with("FX Slot"); }
bool is_on_switch(const clap_param_info_t& info) { return std::string_view(info.name).ends_with(" On"); }

Outcome run(double rate, std::uint32_t block) {
  Session session(rate, block);
  const auto& infos = session.infos();
  std::mt19937 random(std::uint32_t(rate) ^ block);
  const auto pick = [&](std::uint32_t n) { return std::uint32_t(random() % n); };
  const clap_event_transport_t transport = tools::clap_host::transport(97.0);
  const std::uint64_t total = std::max<std::uint64_t>(std::uint64_t(rate * kSecondsPerCase), 3ull * block);

  Outcome outcome;
  std::size_t sweep = 0;
  for (std::uint64_t done = 0; done < total; done += block) {
    EventList& in = session.in();
    const auto at = [&] { return pick(block); };
    // A burst of notes on, or off, and now and then every key off.
    const std::uint32_t burst = pick(6);
    for (std::uint32_t n = 0; n < burst; ++n) {
      const auto key = std::int16_t(24 + pick(90));
      in.push(pick(2) ? note_on(at(), key, 0.9) : note_off(at(), key));
    }
    if (pick(20) == 0) in.push(midi(at(), 0xB0, 123, 0));
    if (pick(10) == 0) in.push(midi(at(), 0xB0, 64, std::uint8_t(pick(2) * 127)));
    if (pick(10) == 0) in.push(midi(at(), 0xB0, 1, std::uint8_t(pick(128))));
    // Three parameters to one end of their range each block, in turn.
    for (int k = 0; k < 3; ++k) {
      const clap_param_info_t& info = infos[sweep++ % infos.size()];
      in.push(param_value(at(), info.id, (sweep / infos.size()) % 2 ? info.min_value : info.max_value));
    }
    // Model switches, chain reorders and effects toggled.
    if (pick(25) == 0) in.push(param_value(at(), 104069929, double(pick(2))));
    for (const auto& info : infos) {
      if (is_chain_slot(info) && pick(40) == 0) in.push(param_value(at(), info.id, double(1 + pick(8))));
      if (is_on_switch(info) && pick(20) == 0) in.push(param_value(at(), info.id, double(pick(2))));
    }

    const auto frames = std::uint32_t(std::min<std::uint64_t>(block, total - done));
    outcome.heap_calls += session.process(frames, &transport);
    for (std::uint32_t i = 0; i < frames; ++i) {
      for (const float x : {session.left()[i], session.right()[i]}) {
        if (!std::isfinite(x) || std::abs(x) > 4.0f || std::fpclassify(x) == FP_SUBNORMAL) ++outcome.bad_samples;
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        outcome.hash = (outcome.hash ^ bits) * 1099511628211ull;
      }
    }
  }
  return outcome;
}

class Torture : public ::testing::TestWithParam<double> {};

TEST_P(Torture, EveryBlockSize) {
  const double rate = GetParam();
  for (const std::uint32_t block : {1u, 7u, 64u, 512u, 4096u, 16384u}) {
    const Outcome first = run(rate, block);
    EXPECT_EQ(first.bad_samples, 0u) << rate << " Hz, blocks of " << block;
    EXPECT_EQ(first.heap_calls, 0u) << rate << " Hz, blocks of " << block;
    EXPECT_EQ(run(rate, block).hash, first.hash) << rate << " Hz, blocks of " << block << ": not deterministic";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, Torture, ::testing::Values(8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0,
                                                           384000.0),
                         [](const auto& info) { return std::to_string(int(info.param)); });

}  // namespace
}  // namespace realtime
