// The reverb echo display: the settings its tails are keyed by, the tail
// against the reverb's own processing of an impulse, the bar geometry, the
// worker that keeps the computation off the window thread, the pre-delay
// handle's gestures, and a few pixels.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "fernhook/effects/reverb.h"
#include "fernhook/params/fx.h"
#include "palewick/widgets/reverb_echo.h"
#include "support.h"
#include "support/canvas.h"

namespace palewick::widgets {
namespace fx = fernhook::effects;
namespace {

using tolvanel::test::LeafHarness;
using tolvanel::test::move;
using tolvanel::test::press;
using tolvanel::test::release;

const toolkit::Rectangle kBounds{0, 0, 416, 216};
const toolkit::Rectangle kPlot{8, 8, 400, 200};  // 480 bins over 400 columns

TEST(ReverbTailKey, QuantisesToTheCacheSteps) {
  struct Case {
    const char* name;
    float size, damping, width, predelay_s;
    std::uint8_t type;
    ReverbTailKey key;
  };
  const Case cases[] = {
      {"typical", 0.5f, 0.25f, 1, 0.02f, 1, {100, 50, 200, 20, 1}},
      {"to the nearest step", 0.0026f, 0.0074f, 0.9976f, 0.0106f, 2, {1, 1, 200, 11, 2}},
      {"just under half a step", 0.0024f, 0.0124f, 0, 0.0104f, 0, {0, 2, 0, 10, 0}},
      {"out of range and NaN", -1, 2, NAN, 0.4f, 7, {0, 200, 0, 250, 0}},
      {"negative and NaN pre-delay", 0, 0, 0, -0.1f, 0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reverb_tail_key(c.size, c.damping, c.width, c.predelay_s, c.type), c.key) << c.name;
  }
  EXPECT_EQ(reverb_tail_key(0.5f, 0.5f, 1, NAN, 0).predelay_q, 0u);
}

TEST(ReverbTail, IsTheReverbsOwnEchoOfAnImpulse) {
  // The pre-delay in seconds as the parameter holds it, between the key's milliseconds.
  const struct Case {
    const char* name;
    ReverbTailKey key;
    float predelay_s;
  } cases[] = {{"room", {120, 100, 200, 10, 0}, 0.0104f},
               {"hall, narrowed", {160, 60, 100, 40, 1}, 0.0398f},
               {"plate, mono", {200, 0, 0, 0, 2}, 0}};
  for (const Case& c : cases) {
    const ReverbTail tail = reverb_tail(c.key, c.predelay_s);
    // What the effect plays at Mix 1 for one click, at the display's 24 kHz.
    fx::ReverbFx reverb(24000);
    reverb.set_predelay(c.predelay_s);
    fx::FxSettings s = fx::kInitFxSettings;
    s.reverb_size = float(c.key.size_q) / 200;
    s.reverb_damp = float(c.key.damp_q) / 200;
    s.reverb_width = float(c.key.width_q) / 200;
    s.reverb_type = c.key.type;
    s.reverb_mix = 1;
    std::array<StereoPeak, REVERB_TAIL_BINS> heard{};
    for (std::size_t n = 0; n < 48000; ++n) {
      const float x = n == 0 ? 1.0f : 0.0f;
      const fx::Stereo y = reverb.process({x, x}, s);
      StereoPeak& p = heard[n / 100];
      p.left = std::max(p.left, std::abs(y.left));
      p.right = std::max(p.right, std::abs(y.right));
    }
    const float loudest = reverb_loudest(tail);
    ASSERT_GT(loudest, 0) << c.name;
    for (std::size_t b = 0; b < REVERB_TAIL_BINS; ++b) {
      ASSERT_NEAR(tail.peaks[b].left, heard[b].left, 1e-6f * loudest) << c.name << ", bin " << b;
      ASSERT_NEAR(tail.peaks[b].right, heard[b].right, 1e-6f * loudest) << c.name << ", bin " << b;
    }
    // Nothing before the pre-delay has passed; the echo starts right after it.
    const std::size_t first = std::size_t(c.predelay_s * 24000) / 100;
    for (std::size_t b = 0; b + 1 < first; ++b) EXPECT_EQ(tail.peaks[b].left, 0.0f) << c.name;
    if (c.key.width_q == 0) {
      for (const StereoPeak& p : tail.peaks) ASSERT_EQ(p.left, p.right) << c.name;
    }
  }
}

TEST(ReverbEchoGeometry, BarsAndThePredelay) {
  EXPECT_FLOAT_EQ(reverb_bar_level(0.5f, 0.5f), 1);
  EXPECT_NEAR(reverb_bar_level(0.5f * std::pow(10.0f, -27.0f / 20), 0.5f), 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(reverb_bar_level(1e-4f, 0.5f), 0);  // 74 dB down
  EXPECT_FLOAT_EQ(reverb_bar_level(0, 0.5f), 0);
  EXPECT_FLOAT_EQ(reverb_bar_level(0.1f, 0), 0);  // a silent tail
  EXPECT_EQ(reverb_column_bin(0, 400), 0u);
  EXPECT_EQ(reverb_column_bin(399, 400), 478u);
  EXPECT_EQ(reverb_column_bin(5, 1), 479u);  // held to the last bin

  EXPECT_EQ(reverb_predelay_point(kPlot, 0.25f), (toolkit::Point{8 + 50, 108}));  // an eighth of two seconds
  EXPECT_EQ(reverb_predelay_point(kPlot, 5).x, kPlot.right());
  EXPECT_EQ(reverb_predelay_point(kPlot, NAN).x, kPlot.x);
  EXPECT_FLOAT_EQ(reverb_predelay_at(kPlot, 8 + 20), 0.1f);
  EXPECT_FLOAT_EQ(reverb_predelay_at(kPlot, 0), 0);

  // One column per pixel, each bar up to half the plot less the text bands.
  ReverbTail tail;
  tail.peaks[0] = {1, 0.5f};
  tail.peaks[240] = {1e-6f, 1};
  const std::vector<toolkit::Point> left = reverb_bar_outline(kPlot, tail, false);
  const std::vector<toolkit::Point> right = reverb_bar_outline(kPlot, tail, true);
  ASSERT_EQ(left.size(), 800u);
  EXPECT_EQ(left[0], (toolkit::Point{8, 108 - 84}));
  EXPECT_EQ(left[1], (toolkit::Point{9, 108 - 84}));
  EXPECT_NEAR(right[0].y, 108 + 84 * (1 - 6.0206f / 54), 1e-3f);
  EXPECT_EQ(left[2 * 200].y, 108);  // 120 dB down: no bar
  EXPECT_EQ(right[2 * 200].y, 108 + 84);
}

TEST(ReverbTailWorker, WorksOffTheThreadNewestRequestNext) {
  ReverbTailWorker worker;
  EXPECT_FALSE(worker.busy());
  const ReverbTailKey a{100, 100, 200, 0, 0}, b{150, 100, 200, 0, 1}, c{50, 0, 200, 0, 2};
  worker.request(a, 0);
  worker.request(b, 0);
  worker.request(c, 0);  // replaces b if b had not started
  worker.wait_idle();
  ASSERT_TRUE(worker.busy());  // finished, not yet taken
  const std::optional<ReverbTail> tail = worker.take();
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->key, c);
  EXPECT_EQ(tail->peaks, reverb_tail(c, 0).peaks);
  EXPECT_FALSE(worker.take());
  EXPECT_FALSE(worker.busy());

  ReverbTailWorker dropped;
  dropped.request(b, 0);  // and gone at once: the tail in progress is abandoned, not waited for
}

struct ReverbFixture : ::testing::Test {
  fernhook::params::ReverbParams params{fx::kInitFxSettings};
  ReverbEchoView view(float size, float predelay_s, bool with_handle = true) {
    ReverbEchoView v(with_handle ? &params.pre : nullptr);
    v.size = size;
    v.predelay_s = predelay_s;
    return v;
  }
  static std::size_t bar_shapes(const toolkit::render::DisplayList& list) {
    return tolvanel::test::count_of<toolkit::render::cmd::Geometry>(list);
  }
};

TEST_F(ReverbFixture, DrawsTheLastTailWhileTheNextIsWorkedOut) {
  LeafHarness<ParamEdit> h(view(0.5f, 0.02f, false), kBounds);
  const std::size_t bare = bar_shapes(h.draw());  // asks for the tail, draws none yet
  auto& s = h.state<ReverbEchoState>();
  s.worker.wait_idle();
  const std::size_t with_bars = bar_shapes(h.draw());
  EXPECT_GT(with_bars, bare);
  ASSERT_TRUE(s.shown);
  const ReverbTailKey first = s.shown->key;

  // Settings that round to the same steps keep the tail; new ones draw the old
  // tail until the new one is ready, and each draw meanwhile asks for a timed
  // frame, so the new tail shows with no event to bring one.
  std::vector<toolkit::Instant> asked;
  h.rebuild(view(0.5012f, 0.0204f, false));
  (void)h.draw(&asked);
  EXPECT_FALSE(s.worker.busy());
  EXPECT_TRUE(asked.empty());
  h.rebuild(view(0.8f, 0.02f, false));
  const toolkit::Instant before = std::chrono::steady_clock::now();
  EXPECT_EQ(bar_shapes(h.draw(&asked)), with_bars);
  EXPECT_EQ(s.shown->key, first);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_GT(asked[0], before);
  EXPECT_LT(asked[0], before + std::chrono::milliseconds(100));
  s.worker.wait_idle();
  asked.clear();
  (void)h.draw(&asked);
  EXPECT_EQ(s.shown->key.size_q, 160u);
  EXPECT_TRUE(asked.empty()) << "no more frames once the tail is shown";

  // Back to the shown settings before the new tail is done: that tail is
  // dropped when it comes, and the frames stop.
  h.rebuild(view(0.3f, 0.02f, false));
  (void)h.draw();
  h.rebuild(view(0.8f, 0.02f, false));
  (void)h.draw();
  s.worker.wait_idle();
  asked.clear();
  (void)h.draw(&asked);
  EXPECT_EQ(s.shown->key.size_q, 160u);
  EXPECT_FALSE(s.worker.busy());
  EXPECT_TRUE(asked.empty());
}

TEST_F(ReverbFixture, TheHandleDragsAndResetsThePredelay) {
  params.pre.set_plain_value(0.05f);
  const toolkit::Point handle = reverb_predelay_point(kPlot, 0.05f);
  LeafHarness<ParamEdit> drag(view(0.5f, 0.05f), kBounds);
  drag.send(move(handle.x + 4, handle.y - 3));
  EXPECT_EQ(drag.interaction(), toolkit::Interaction::Grab);
  EXPECT_TRUE(drag.send(press()).captured);
  EXPECT_EQ(drag.interaction(), toolkit::Interaction::Grabbing);
  drag.send(move(8 + 20, 40));  // 0.1 s, whatever the height
  drag.send(release());
  ASSERT_EQ(tags(drag.messages), "BSE");
  EXPECT_EQ(drag.messages[1].param.param, &params.pre);
  EXPECT_NEAR(params.pre.preview_plain(drag.messages[1].normalized), 0.1f, 1e-4f);

  LeafHarness<ParamEdit> reset(view(0.5f, 0.05f), kBounds);
  reset.send(move(handle.x, handle.y));
  reset.send(press());
  reset.send(release());
  reset.send(press());
  reset.send(release());
  ASSERT_EQ(tags(reset.messages), "BEBSE");  // a press that did not move, then the reset to 0
  EXPECT_EQ(reset.messages[3].normalized, 0.0f);
}

TEST_F(ReverbFixture, WithoutTheParameterTheLineHasNoHandleAndTakesNoInput) {
  LeafHarness<ParamEdit> h(view(0.5f, 0.05f, false), kBounds);
  const toolkit::Point handle = reverb_predelay_point(kPlot, 0.05f);
  h.send(move(handle.x, handle.y));
  EXPECT_FALSE(h.send(press()).captured);
  EXPECT_TRUE(h.messages.empty());
  EXPECT_EQ(h.interaction(), toolkit::Interaction::None);
  EXPECT_EQ(tolvanel::test::count_of<toolkit::render::cmd::Quad>(h.draw()),
            tolvanel::test::count_of<toolkit::render::cmd::Quad>(LeafHarness<ParamEdit>(view(0.5f, 0.05f), kBounds).draw()) - 1);
}

TEST_F(ReverbFixture, PixelsOfTheBarsAndTheHandle) {
  LeafHarness<ParamEdit> h(view(0.7f, 0.1f), kBounds);
  (void)h.draw();
  h.state<ReverbEchoState>().worker.wait_idle();
  tolvanel::test::Canvas canvas(int(kBounds.width), int(kBounds.height));
  canvas.paint(h.draw());
  const toolkit::Point handle = reverb_predelay_point(kPlot, 0.1f);
  EXPECT_TRUE(tolvanel::test::near(canvas.at(int(handle.x), int(handle.y)), {0xFF, 0x8A, 0x3D}));
  // Just after the pre-delay the tail is loud: amber above the centre line, cyan below.
  const int x = int(handle.x) + 20;
  EXPECT_GT(canvas.at(x, int(handle.y) - 20).r, 180);
  EXPECT_GT(canvas.at(x, int(handle.y) + 20).b, 150);
  EXPECT_LT(canvas.at(x, int(handle.y) + 20).r, 80);
  // Before it, nothing: the screen.
  EXPECT_LT(tolvanel::test::luma(canvas.at(int(handle.x) - 10, int(handle.y) - 20)), 30);
}

}  // namespace
}  // namespace palewick::widgets
