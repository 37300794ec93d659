#pragma once
// The built plug-in's editor while its host processes nothing, the same in
// both formats: many hosts stop calling process when the transport stops, so
// the editor then learns of changes only from its own refresh. What its own
// edits show at once, what a host's change brings to the reverb display, and
// the keys the open preset browser keeps with the pointer away. Each format's
// fixture opens the editor and says how its host reads and sets parameters,
// runs its UI thread and passes keys on.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "editor/window_fixture.h"

namespace tolvanel::test {

// What a format's host side can do while it processes nothing.
class StoppedHostTest : public XServerTest {
 protected:
  enum class Key { Down, Escape };

  // Opens the editor in the test's parent window; false when it did not.
  virtual bool open_editor() = 0;
  // A parameter's value as the host reads it, in the host's own units (only compared).
  virtual double host_value(std::string_view id) = 0;
  // The host sets a parameter (automation, a control surface) at a normalized value.
  virtual void host_sets(std::string_view id, double normalized) = 0;
  // Lets the host's UI thread do what the plug-in asked of it (a flush, the run loop).
  virtual void idle() {}

  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped()) return;
    if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  }

  void open(const char* page = "0") {
    setenv("SYNTH_PAGE", page, 1);
    ASSERT_TRUE(open_editor());
    unsetenv("SYNTH_PAGE");
    ASSERT_TRUE(shows_editor(parent, 1100, 700));
  }

  // Polls `done` for up to five seconds, running the host's UI thread in between.
  bool until(const std::function<bool()>& done) {
    return eventually([&] {
      idle();
      return done();
    });
  }
  // A key from the X server, to whichever window has the keyboard.
  int press_x_key(Key key) const { return xdotool(key == Key::Down ? "key Down" : "key Escape"); }
  // Time for the window thread to handle a click (it runs at 60 frames a second).
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

  static int luma(std::uint32_t rgb) {
    return int((rgb >> 16 & 0xFF) * 3 + (rgb >> 8 & 0xFF) * 6 + (rgb & 0xFF)) / 10;
  }
  // The Compact's manual bass over a light key: the accent at 0.28.
  static bool bass_zone(std::uint32_t rgb) { return int(rgb >> 16 & 0xFF) > 150 && int(rgb >> 16 & 0xFF) > int(rgb & 0xFF) + 25; }
  // A bar of the reverb display's left channel: the accent at 0.85 over the screen.
  static bool left_bar(std::uint32_t rgb) { return int(rgb >> 16 & 0xFF) > 170 && int(rgb & 0xFF) < 100; }

  // The model switch: with nothing processed the keyboard takes the
  // Compact's colours (light naturals) and its manual bass at once.
  void model_switch_repaints_the_keyboard() {
    open();
    ASSERT_TRUE(until([&] { return luma(pixel(parent, kKeyC4)) < 90; })) << "the Continental's dark naturals";
    EXPECT_FALSE(bass_zone(pixel(parent, kKeyC2)));
    ASSERT_EQ(click(kCompact), 0);
    EXPECT_TRUE(until([&] { return luma(pixel(parent, kKeyC4)) > 150; })) << "no Compact colours";
    EXPECT_TRUE(until([&] { return bass_zone(pixel(parent, kKeyC2)); })) << "no manual bass";
    EXPECT_FALSE(bass_zone(pixel(parent, kKeyC4)));
  }

  // A footage drag marks the preset edited; a preset loaded from the browser
  // leaves no old mark, so the browser opens on it and Escape goes back to it.
  void footage_drag_marks_the_preset_edited_and_a_load_clears_it() {
    open();
    ASSERT_EQ(accent_pixels_in_bar(), 0);
    ASSERT_EQ(xdotool("mousemove " + std::to_string(kSlider8Handle.x) + " " + std::to_string(kSlider8Handle.y) +
                      " mousedown 1 mousemove " + std::to_string(kSlider8Lower.x) + " " +
                      std::to_string(kSlider8Lower.y) + " mouseup 1"),
              0);
    ASSERT_TRUE(until([&] { return accent_pixels_in_bar() > 0; })) << "the bar shows no edited mark";

    const double edited = host_value("preset");
    ASSERT_EQ(click(kPresetName), 0);
    ASSERT_TRUE(until([&] { return browser_shown(); }));
    ASSERT_EQ(press_x_key(Key::Down), 0);
    ASSERT_TRUE(until([&] { return host_value("preset") != edited; })) << "stepping loaded nothing";
    const double loaded = host_value("preset");
    ASSERT_EQ(xdotool("key Return"), 0);
    ASSERT_TRUE(until([&] { return !browser_shown(); }));
    EXPECT_TRUE(until([&] { return accent_pixels_in_bar() == 0; })) << "the old edited mark stays";

    ASSERT_EQ(click(kPresetName), 0);
    ASSERT_TRUE(until([&] { return browser_shown(); }));
    ASSERT_EQ(press_x_key(Key::Down), 0);
    ASSERT_TRUE(until([&] { return host_value("preset") != loaded; }));
    ASSERT_EQ(press_x_key(Key::Escape), 0);
    EXPECT_TRUE(until([&] { return !browser_shown() && host_value("preset") == loaded; }))
        << "Escape did not go back to the preset the browser opened on";
  }

  // The reverb display shows its first tail, and the tail of a host's new
  // settings, with no audio and no pointer to bring a frame.
  void reverb_display_follows_a_host_change() {
    ASSERT_EQ(move_to(kOffTheEditor), 0);
    open("1");  // the effects page, the Reverb panel selected
    // The display spans 352..789 across, its centre line at 333.5; the
    // factory Room's tail is loud at a quarter second and gone by 1.5 s.
    constexpr ScreenPoint early{410, 300}, late{690, 320};
    ASSERT_TRUE(until([&] { return left_bar(pixel(parent, early)); })) << "the display shows no tail";
    ASSERT_FALSE(left_bar(pixel(parent, late)));
    host_sets("fx_reverb_type", 0.5);  // Hall
    host_sets("fx_reverb_size", 1.0);
    EXPECT_TRUE(until([&] { return left_bar(pixel(parent, late)); })) << "the display kept the old tail";
  }

  // While the browser is open the editor keeps the keyboard after a click on
  // a type chip, a character chip or a list row, with the pointer off its
  // window: the arrows audition and Escape goes back. `send` hands a key
  // over as the format's host does and answers whether the editor took it.
  void browser_keeps_the_keys(const std::function<bool(Key)>& send) {
    open();
    struct Case {
      const char* what;
      ScreenPoint click;
    } cases[] = {{"a type chip", kTypeChipAll}, {"a character chip", kTagChipBright}, {"a list row", kFirstListRow}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const double opening = host_value("preset");
      ASSERT_EQ(click(kPresetName), 0);
      ASSERT_TRUE(until([&] { return browser_shown(); }));
      ASSERT_EQ(click(c.click), 0);
      settle();
      ASSERT_EQ(move_to(kOffTheEditor), 0);
      settle();
      const double clicked = host_value("preset");
      EXPECT_TRUE(send(Key::Down));
      ASSERT_TRUE(until([&] { return host_value("preset") != clicked; })) << "the arrow did not reach the browser";
      EXPECT_TRUE(send(Key::Escape));
      ASSERT_TRUE(until([&] { return !browser_shown() && host_value("preset") == opening; }))
          << "Escape did not reach the browser";
    }
  }
};

}  // namespace tolvanel::test
