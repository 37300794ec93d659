#pragma once
// The X server part of the editor tests: a private Xvfb per test process, a
// connection playing the host, and waits for what the editor's window thread
// does on its own time.

#include <xcb/xcb.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <memory>
#include <thread>

#include "support/process.h"
#include "support/xvfb.h"

namespace tolvanel::test {

// The editor's background, WINDOW_BG, and its accent, ACCENT.
inline constexpr std::uint32_t kWindowBackground = 0x08090A;
inline constexpr std::uint32_t kAccent = 0xFF8A3D;

// Places in the main window at zoom 1.0, where the tests click: the header
// row is 52 high and ends 16 px from the right edge; its right end holds the
// page tabs (744..894), the scope (906..1018) and the zoom list (1030..1084,
// 30.3 high, centred). The zoom menu opens under the list with 30.3 px rows
// inside a 1 px border. The keyboard spans 3..1097 over 641..697 with 36
// white keys.
struct ScreenPoint {
  int x, y;
};
inline constexpr ScreenPoint kFxTab{856, 26};
inline constexpr ScreenPoint kZoomList{1057, 26};
inline constexpr ScreenPoint kZoomMenu125{1050, 41 + 1 + 4 * 30 + 15};  // the fifth row
inline constexpr ScreenPoint kKeyC4{443, 690};                          // the lower half of the C4 key
// A row of the body that the organ page's first card covers and that the
// effects page leaves as background (between its modulation strip and its chain).
inline constexpr ScreenPoint kPageProbe{500, 92};
// The header's model switch: its "Compact" segment.
inline constexpr ScreenPoint kCompact{392, 26};
// The preset bar spans 457..717 of the header (its name button 491..683, its
// text from 497, centred at 26); the page starts at (3, 55), where the
// Continental's 8' slider has its handle at (91, 193) and its track runs down to 475.
inline constexpr ScreenPoint kPresetName{540, 26};
inline constexpr int kNameButtonLeft = 491, kNameButtonRight = 683, kBarTop = 12, kBarBottom = 40;
inline constexpr ScreenPoint kSlider8Handle{91, 193};
inline constexpr ScreenPoint kSlider8Lower{91, 320};
// The open browser: the gap between its two panels (its Type panel is 176
// wide), which the organ page's first card covers; the "All" type chip, the
// "Bright" character chip and the list's first row.
inline constexpr ScreenPoint kBrowserGap{180, 300};
inline constexpr ScreenPoint kTypeChipAll{60, 100};
inline constexpr ScreenPoint kTagChipBright{277, 136};
inline constexpr ScreenPoint kFirstListRow{300, 170};
// The lower half of C2's key, within the Compact's manual bass (36..47 at Octave 0).
inline constexpr ScreenPoint kKeyC2{18, 690};
// Off the editor, over the rest of the host's 1400 x 900 window.
inline constexpr ScreenPoint kOffTheEditor{1250, 800};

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
      const ProcessCounts before = ProcessCounts::settled();
      for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(open()) << "round " << i;
        close();
      }
      const ProcessCounts after = ProcessCounts::settled();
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

  // Runs xdotool on the test's server, as a user's pointer: "mousemove 443 690 mousedown 1".
  int xdotool(const std::string& args) const {
    const std::string command = "DISPLAY=" + server_->display() + " xdotool " + args + " >/dev/null 2>&1";
    return std::system(command.c_str());
  }
  int click(ScreenPoint p) const {
    return xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
  }
  int press_at(ScreenPoint p) const {
    return xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " mousedown 1");
  }
  int release_button() const { return xdotool("mouseup 1"); }

  int move_to(ScreenPoint p) const { return xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y)); }

  // Pixels of the accent colour over the preset bar's name button of the
  // editor embedded in `parent` at zoom 1.0: the "*" of an edited preset is
  // the only accent there.
  int accent_pixels_in_bar() {
    const auto kids = display->children(parent);
    if (kids.size() != 1) return -1;
    const std::vector<std::uint32_t> px = display->screenshot(kids[0], 1100, 700);
    if (px.size() != 1100u * 700u) return -1;
    int n = 0;
    for (int y = kBarTop; y < kBarBottom; ++y) {
      for (int x = kNameButtonLeft; x < kNameButtonRight; ++x) {
        n += near_rgb(px[std::size_t(y) * 1100 + std::size_t(x)], kAccent, 40);
      }
    }
    return n;
  }
  bool browser_shown() { return near_rgb(pixel(parent, kBrowserGap), kWindowBackground); }

  // The colour of one pixel of the window embedded in `in`, 0xFF000000 when none can be read.
  std::uint32_t pixel(xcb_window_t in, ScreenPoint p) {
    const auto kids = display->children(in);
    if (kids.size() != 1) return 0xFF000000u;
    std::vector<std::uint32_t> px;
    if (auto* img = xcb_get_image_reply(display->connection(),
                                        xcb_get_image(display->connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, kids[0],
                                                      std::int16_t(p.x), std::int16_t(p.y), 1, 1, ~0u),
                                        nullptr)) {
      const std::uint8_t* d = xcb_get_image_data(img);
      const std::uint32_t rgb = std::uint32_t(d[0]) | std::uint32_t(d[1]) << 8 | std::uint32_t(d[2]) << 16;
      free(img);
      return rgb;
    }
    return 0xFF000000u;
  }

  inline static Xvfb* server_ = nullptr;
  std::unique_ptr<HostDisplay> display;
  xcb_window_t parent = 0;
};

}  // namespace tolvanel::test
