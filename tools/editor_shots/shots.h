#pragma once
// What the screenshot programs share: writing a part of a window's pixels as
// a PNG, and the effects page's shots.

#include <xcb/xcb.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/xvfb.h"
#include "tools/clap_host/clap_host.h"

namespace tools::editor_shots {

// Writes the part (x0, y0, w, h) of an image `width` wide, each pixel as a
// block of `magnify` x `magnify`, for a close look at small details.
bool write_png(const std::vector<std::uint32_t>& px, int width, int x0, int y0, int w, int h, int magnify,
               const std::string& path);

// A state document with the model ("continental", "compact") and the zoom,
// framed as the CLAP state is.
std::vector<std::uint8_t> editor_state(const char* model, float zoom);

// The effects in the rack's default order, top row first, by the names the
// programs give them.
inline constexpr const char* kEffectRows[8] = {"filter", "distortion", "eq",     "chorus",
                                               "flanger", "delay",     "rotary", "reverb"};

// At 100%: the effects page's Chain card has its rows 30 high and 3 apart,
// the first centred at y 140, their names from x 82.
inline constexpr int kFirstRowY = 140;
inline constexpr int kRowPitch = 33;
inline constexpr int kRowNameX = 120;

// The point of a window at `zoom` that lies at (x, y) at 100%, as xdotool
// takes it: "x y".
std::string window_point(int x, int y, float zoom);

// Where a click selects the effect of the rack row at `position` (0 at the
// top): its name, at `zoom`.
std::string effect_row_point(int position, float zoom);

// Creates the plug-in's editor embedded in `parent` and answers its size.
void open_editor(clap_host::Plugin& plugin, xcb_window_t parent, std::uint32_t& width, std::uint32_t& height);

// The effects page at 100% and 125%, played with xdotool: each effect
// selected in turn, a row dragged and held over another, a source chip held
// over a knob. Adds the shots it means to take to `expected` and answers how
// many it wrote; nothing without xdotool.
int fx_page_shots(const std::shared_ptr<clap_host::Library>& library, tolvanel::test::HostDisplay& display,
                  xcb_window_t parent, const std::string& x_display, const std::filesystem::path& out,
                  int& expected);

}  // namespace tools::editor_shots
