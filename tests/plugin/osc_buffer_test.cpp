// The oscilloscope ring: where its published window starts, with and without
// rising edges, and the same windows whether the render pushes its samples
// one by one or in runs.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fernhook/osc_buffer.h"

namespace fernhook {
namespace {

// The first sample of the published window.
float window_start(const OscBuffer& ring) {
  std::array<float, OscBuffer::kWindow> out;
  ring.snapshot(out);
  return out[0];
}

// Signals whose samples name their number n: small negative values, and
// from `edge` on values above 0.01 (at `edge` itself a step up to the level
// given).
float below(int n) { return -1e-6f * float(n + 1); }
float above(int n) { return 0.5f + 1e-6f * float(n); }

TEST(OscBuffer, WindowFollowsTheWriterWithoutEdgesAndStartsAtAnEdge) {
  struct Case {
    const char* what;
    float (*signal)(int n);
    // (samples pushed, the sample the window starts with)
    std::vector<std::pair<int, int>> starts;
  };
  const Case cases[] = {
      // Published at 0 until position 2046 is written, then the 1024 most
      // recent samples, moved on every 1023 samples.
      {"no edge", [](int n) { return below(n); },
       {{1, 0}, {2046, 0}, {2047, 1023}, {3069, 1023}, {3070, 2046}, {4092, 2046}, {4093, 3069}}},
      // The edge at 100 arms a trigger; its window is published once 1024
      // samples from it on are written, and no later sample arms another.
      {"edge", [](int n) { return n < 100 ? below(n) : above(n); },
       {{1123, 0}, {1124, 100}, {2146, 100}, {2147, 1123}, {3170, 2146}}},
      // From at most 0 to 0.005 and on to 0.5: a rise through the band above 0
      // up to 0.01 arms nothing, so the window moves as without an edge.
      {"rise through the band", [](int n) { return n < 100 ? below(n) : (n == 100 ? 0.005f : above(n)); },
       {{2046, 0}, {2047, 1023}, {3070, 2046}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OscBuffer ring;
    int pushed = 0;
    for (const auto& [count, first] : c.starts) {
      while (pushed < count) ring.push(c.signal(pushed++));
      EXPECT_EQ(window_start(ring), c.signal(first)) << count;
    }
  }
}

TEST(OscBuffer, RunsOfAnyLengthPublishWhatSinglePushesDo) {
  // Edges again and again: bursts above 0.01 between stretches at 0.
  const auto signal = [](int n) { return (n / 700) % 2 == 1 && n % 700 < 300 ? 0.3f + 1e-6f * float(n) : 0.0f; };
  OscBuffer one, runs;
  int n = 0;
  for (const int length : {1, 7, 64, 63, 2, 300, 1024, 5, 2047, 64, 64, 1, 3000, 17}) {
    std::vector<float> run(static_cast<std::size_t>(length));
    for (float& x : run) {
      x = signal(n);
      one.push(signal(n));
      ++n;
    }
    runs.push(run);
    std::array<float, OscBuffer::kWindow> a, b;
    one.snapshot(a);
    runs.snapshot(b);
    ASSERT_EQ(a, b) << "after " << n;
  }
}

}  // namespace
}  // namespace fernhook
