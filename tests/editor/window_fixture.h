#pragma once
// The X server part of the editor tests: a private Xvfb per test process, a
// connection playing the host, and waits for what the editor's window thread
// does on its own time.

#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <functional>
#include <memory>
#include <thread>

#include "support/xvfb.h"

namespace tolvanel::test {

// The editor's background, WINDOW_BG.
inline constexpr std::uint32_t kWindowBackground = 0x08090A;

// Polls `done` until it holds or five seconds have passed; answers the last result.
inline bool eventually(const std::function<bool()>& done) {
  using namespace std::chrono_literals;
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Threads and open descriptors of this process, and its heap in use.
struct ProcessCounts {
  int threads = 0;
  int files = 0;
  std::size_t heap = 0;

  static int entries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
      while (readdir(d)) ++n;
      closedir(d);
    }
    return n;
  }
  static ProcessCounts now() {
    return {entries("/proc/self/task"), entries("/proc/self/fd"), mallinfo2().uordblks};
  }
};

class XServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = start_xvfb(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (const char* why = without_xvfb(server_)) GTEST_SKIP() << why;
    display = std::make_unique<HostDisplay>(server_->display());
    ASSERT_TRUE(display->ok());
    parent = display->make_parent();
  }

  // The size of the one window embedded in `in`, once it is w x h (else what it is after 5 s).
  HostDisplay::Geometry child_geometry(xcb_window_t in, int w, int h) {
    HostDisplay::Geometry g;
    eventually([&] {
      const auto kids = display->children(in);
      g = kids.size() == 1 ? display->geometry(kids[0]) : HostDisplay::Geometry{};
      return g.width == w && g.height == h;
    });
    return g;
  }

  // Whether the one window embedded in `in` shows `rgb` all over, once it has drawn.
  ::testing::AssertionResult shows_colour(xcb_window_t in, int w, int h, std::uint32_t rgb) {
    std::string why;
    const bool ok = eventually([&] {
      const auto kids = display->children(in);
      if (kids.size() != 1) {
        why = std::to_string(kids.size()) + " windows embedded";
        return false;
      }
      const std::vector<std::uint32_t> px = display->screenshot(kids[0], w, h);
      if (px.size() != std::size_t(w) * std::size_t(h)) {
        why = "no image of " + std::to_string(w) + "x" + std::to_string(h);
        return false;
      }
      for (std::size_t i = 0; i < px.size(); ++i) {
        if (!near_rgb(px[i], rgb)) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%zu, %zu) is #%06X", i % std::size_t(w), i / std::size_t(w), px[i]);
          why = text;
          return false;
        }
      }
      return true;
    });
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
  }

  // Whether the one window embedded in `in` shows the editor at w x h, once it
  // has drawn: the window's background down its left edge (the 3 px margin)
  // and the header, pages and keyboard drawn over the rest.
  ::testing::AssertionResult shows_editor(xcb_window_t in, int w, int h) {
    std::string why;
    const bool ok = eventually([&] {
      const auto kids = display->children(in);
      if (kids.size() != 1) {
        why = std::to_string(kids.size()) + " windows embedded";
        return false;
      }
      const std::vector<std::uint32_t> px = display->screenshot(kids[0], w, h);
      if (px.size() != std::size_t(w) * std::size_t(h)) {
        why = "no image of " + std::to_string(w) + "x" + std::to_string(h);
        return false;
      }
      std::size_t drawn = 0;
      for (std::size_t i = 0; i < px.size(); ++i) {
        if (i % std::size_t(w) == 0 && !near_rgb(px[i], kWindowBackground)) {
          why = "the left edge at y " + std::to_string(i / std::size_t(w)) + " is not the background";
          return false;
        }
        drawn += !near_rgb(px[i], kWindowBackground, 2);
      }
      why = std::to_string(drawn) + " pixels drawn over the background";
      return drawn > px.size() / 4;
    });
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
  }

  // Opens and closes the window 50 times, after two rounds that fill the
  // process-wide caches (fonts, cursors), while `block` (one audio block) runs
  // over and over on a thread of its own. Nothing may be left behind: no
  // thread, no descriptor, no heap; and the audio never stops meanwhile.
  void expect_openings_leak_nothing(const std::function<bool()>& open, const std::function<void()>& close,
                                    const std::function<void()>& block) {
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
      while (!stop.load()) {
        block();
        ++blocks;
      }
    });
    const auto run = [&] {
      for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(open());
        ASSERT_TRUE(shows_editor(parent, 1100, 700));
        close();
      }
      const ProcessCounts before = ProcessCounts::now();
      for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(open()) << "round " << i;
        close();
      }
      const ProcessCounts after = ProcessCounts::now();
      EXPECT_EQ(after.threads, before.threads);
      EXPECT_EQ(after.files, before.files);
      // A leak of even a kilobyte or two a round would show here.
      EXPECT_LT(after.heap, before.heap + 64 * 1024) << "heap " << before.heap << " -> " << after.heap;
      EXPECT_GT(blocks.load(), 50);
    };
    run();
    stop = true;
    audio.join();
    EXPECT_TRUE(display->children(parent).empty());
  }

  inline static Xvfb* server_ = nullptr;
  std::unique_ptr<HostDisplay> display;
  xcb_window_t parent = 0;
};

}  // namespace tolvanel::test
