// Voice tabs and LED toggles: off and on, hovered, held, disabled.

#include "framework/params/int_param.h"
#include "palewick/widgets/toggles.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::LedToggle;
using palewick::widgets::VoiceTab;
using test::move;
using test::press;

// Light tab colour, the same RGBA as the slider's light handle.
constexpr palewick::Color kIvory{0.93f, 0.92f, 0.89f, 1};
constexpr palewick::Color kBooster{0.30f, 0.62f, 0.38f, 1};

}  // namespace

std::vector<Shot> toggle_shots() {
  std::vector<Shot> shots;
  const toolkit::Size area{80, 110};
  // These two parameters are shared by most of the shots below; none of those shots press, so
  // their values stay as set here.
  framework::BoolParam off("Tab", false), on("Tab", true);
  shots.push_back(shoot<ParamEdit>("off", VoiceTab(off, "Oboe 8'", kIvory), area));
  // A newline in the text gives a two-line label.
  shots.push_back(shoot<ParamEdit>("on", VoiceTab(on, "Strings 16'\nFlute 8'", kIvory), area));
  shots.push_back(shoot<ParamEdit>("off, hovered", VoiceTab(off, "Trumpet 8'", kIvory), area, {move(20, 30)}));
  shots.push_back(shoot<ParamEdit>("on, hovered", VoiceTab(on, "Piccolo 4'", kIvory), area, {move(20, 30)}));
  // Disabled with the pointer over it, so hover on a disabled tab is shown.
  shots.push_back(shoot<ParamEdit>("disabled", VoiceTab(off, "Fast", kIvory).disabled(), area, {move(20, 30)}));
  shots.push_back(shoot<ParamEdit>("disabled, on", VoiceTab(on, "Heavy", kIvory).disabled(), area));
  // The booster tabs differ from the others only in their green colour.
  shots.push_back(shoot<ParamEdit>("booster", VoiceTab(on, "All\nBooster", kBooster), area));
  shots.push_back(shoot<ParamEdit>("booster off", VoiceTab(off, "MTB\nOn", kBooster), area));
  {
    // A fresh parameter for the press, so whatever the press does to its value stays out of the
    // shared off and on.
    framework::BoolParam tab("Tab", false);
    shots.push_back(shoot<ParamEdit>("pressed on", VoiceTab(tab, "Bass 16'", kIvory), area, {move(20, 30), press()}));
  }
  return shots;
}

std::vector<Shot> led_toggle_shots() {
  std::vector<Shot> shots;
  framework::BoolParam off("On", false), on("On", true);
  const toolkit::Size pill{60, 23};
  // LED colour given as a hex RGB value.
  const palewick::Color green = palewick::Color::from_hex(0x5ECE6D);
  shots.push_back(shoot<ParamEdit>("LED off", LedToggle(off, "On", green), pill));
  shots.push_back(shoot<ParamEdit>("LED on", LedToggle(on, "On", green), pill));
  shots.push_back(shoot<ParamEdit>("LED hovered", LedToggle(off, "On", green), pill, {move(10, 10)}));
  {
    // Starts on; pressing it is what the caption calls turned off.
    framework::BoolParam fx("Delay On", true);
    shots.push_back(shoot<ParamEdit>("held, turned off", LedToggle(fx, "On", green), pill, {move(10, 10), press()}));
  }
  // The compact variants use the accent colour instead of the green.
  shots.push_back(shoot<ParamEdit>("compact off", LedToggle(off, "On", palewick::ACCENT).compact(), pill));
  shots.push_back(shoot<ParamEdit>("compact on", LedToggle(on, "On", palewick::ACCENT).compact(), pill));
  return shots;
}

}  // namespace tolvanel::gallery
