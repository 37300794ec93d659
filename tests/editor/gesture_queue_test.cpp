// The queue that carries parameter gestures from the editor's window thread to
// the host: order, a consumer that cannot take everything, and a full queue,
// which must never leave the host with a gesture that does not end or ends on
// a value the parameter never had.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/core/editor.h"

namespace framework {
namespace {

using Kind = ParamGesture::Kind;

struct Seen {
  Kind kind;
  std::uint32_t id;
  double value;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> drain_all(GestureQueue& queue) {
  std::vector<Seen> seen;
  queue.drain([&](const ParamGesture& g) {
    seen.push_back({g.kind, g.param_id, g.kind == Kind::Set ? g.value : 0.0});
    return true;
  });
  return seen;
}

TEST(GestureQueue, DeliversInTheOrderOfTheWindowThread) {
  GestureQueue queue;
  EXPECT_TRUE(queue.begin(1));
  EXPECT_TRUE(queue.set(1, 0.1));
  EXPECT_TRUE(queue.begin(2));
  EXPECT_TRUE(queue.set(2, 0.2));
  EXPECT_TRUE(queue.set(1, 0.3));
  EXPECT_TRUE(queue.end(1));
  EXPECT_TRUE(queue.set(3, 0.4));  // a value without a gesture passes too
  EXPECT_TRUE(queue.end(2));
  const std::vector<Seen> expected{{Kind::Begin, 1, 0}, {Kind::Set, 1, 0.1}, {Kind::Begin, 2, 0},
                                   {Kind::Set, 2, 0.2}, {Kind::Set, 1, 0.3}, {Kind::End, 1, 0},
                                   {Kind::Set, 3, 0.4}, {Kind::End, 2, 0}};
  EXPECT_EQ(drain_all(queue), expected);
  EXPECT_TRUE(queue.empty());
}

TEST(GestureQueue, UnbalancedCallsNeverReachTheHost) {
  GestureQueue queue;
  EXPECT_FALSE(queue.end(7));  // no Begin
  EXPECT_TRUE(queue.begin(7));
  EXPECT_FALSE(queue.begin(7));  // already in a gesture
  EXPECT_TRUE(queue.end(7));
  EXPECT_FALSE(queue.end(7));
  EXPECT_EQ(drain_all(queue), (std::vector<Seen>{{Kind::Begin, 7, 0}, {Kind::End, 7, 0}}));

  for (std::uint32_t id = 0; id < GestureQueue::kMaxOpenGestures; ++id) EXPECT_TRUE(queue.begin(id));
  EXPECT_FALSE(queue.begin(1000));
  queue.end_all();  // the window closed mid-drag
  const std::vector<Seen> seen = drain_all(queue);
  ASSERT_EQ(seen.size(), 2 * GestureQueue::kMaxOpenGestures);
  std::size_t ends = 0;
  for (const Seen& s : seen) ends += s.kind == Kind::End;
  EXPECT_EQ(ends, GestureQueue::kMaxOpenGestures);
  for (std::uint32_t id = 0; id < GestureQueue::kMaxOpenGestures; ++id) EXPECT_FALSE(queue.is_open(id));
}

TEST(GestureQueue, AConsumerThatStopsLeavesTheRestInOrder) {
  GestureQueue queue;
  for (int i = 0; i < 5; ++i) queue.set(1, i);
  int taken = 0;
  EXPECT_EQ(queue.drain([&](const ParamGesture&) { return ++taken <= 2; }), 2u);
  const std::vector<Seen> rest = drain_all(queue);
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest.front().value, 2.0);
}

TEST(GestureQueue, AFullQueueStillEndsEveryGestureOnItsLastValue) {
  GestureQueue queue;
  ASSERT_TRUE(queue.begin(1));
  std::size_t accepted = 0;
  double value = 0.0;
  while (queue.set(1, value)) {
    ++accepted;
    value += 1.0;
  }
  // The Begin and the gesture's reserve of two (a last Set and the End) stay free.
  EXPECT_EQ(accepted, GestureQueue::kCapacity - 3);
  EXPECT_FALSE(queue.set(1, 1e6));  // dropped, but remembered
  EXPECT_FALSE(queue.begin(2));     // no room for another gesture and its end
  EXPECT_FALSE(queue.end(2));       // so its End is dropped too
  EXPECT_TRUE(queue.end(1));

  const std::vector<Seen> seen = drain_all(queue);
  ASSERT_EQ(seen.size(), GestureQueue::kCapacity);
  EXPECT_EQ(seen[seen.size() - 2], (Seen{Kind::Set, 1, 1e6}));
  EXPECT_EQ(seen.back(), (Seen{Kind::End, 1, 0}));

  // Room again: a Set that then goes through makes the remembered one stale.
  ASSERT_TRUE(queue.begin(3));
  while (queue.set(3, 0.5)) {
  }
  drain_all(queue);
  EXPECT_TRUE(queue.set(3, 0.75));
  EXPECT_TRUE(queue.end(3));
  EXPECT_EQ(drain_all(queue), (std::vector<Seen>{{Kind::Set, 3, 0.75}, {Kind::End, 3, 0}}));
}

TEST(GestureQueue, OneProducerAndOneConsumerOnTwoThreads) {
  GestureQueue queue;
  constexpr int kGestures = 20000;
  std::vector<Seen> seen;
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    while (!done.load() || !queue.empty()) {
      queue.drain([&](const ParamGesture& g) {
        seen.push_back({g.kind, g.param_id, g.value});
        return true;
      });
    }
  });
  for (int i = 0; i < kGestures; ++i) {
    while (!queue.begin(1)) std::this_thread::yield();
    while (!queue.set(1, i)) std::this_thread::yield();
    queue.end(1);
  }
  done = true;
  consumer.join();
  ASSERT_EQ(seen.size(), std::size_t(3 * kGestures));
  for (int i = 0; i < kGestures; ++i) {
    EXPECT_EQ(seen[3 * i].kind, Kind::Begin);
    ASSERT_EQ(seen[3 * i + 1].value, double(i));
    EXPECT_EQ(seen[3 * i + 2].kind, Kind::End);
  }
}

}  // namespace
}  // namespace framework
