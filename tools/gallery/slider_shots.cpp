// The two sliders at both ends of their range, hovered, dragged, modulated
// and with coloured handles; the horizontal one disabled too.

#include "framework/params/float_param.h"
#include "palewick/widgets/sliders.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using framework::FloatParam;
using framework::FloatRange;
using palewick::ParamEdit;
using palewick::widgets::ModPageSlider;
using palewick::widgets::ParamSlider;
using test::move;
using test::press;

// Rounds the shown value to the nearest whole number by adding 0.5 and truncating: 4.6 becomes
// int(5.1) = 5; the 0..8 range keeps values non-negative, so truncation rounds correctly.
FloatParam footage(float value) {
  return FloatParam("Slider 8'", value, FloatRange::linear(0, 8), {.value_to_string = [](float v) {
                      return std::to_string(int(v + 0.5f));
                    }});
}

}  // namespace

std::vector<Shot> slider_shots() {
  std::vector<Shot> shots;
  // A tall, narrow canvas for the vertical slider; x 24 in the moves below is its horizontal
  // middle.
  const toolkit::Size area{48, 200};
  {
    auto p = footage(0);
    // The label text is fixed per shot and unrelated to the parameter's value.
    shots.push_back(shoot<ParamEdit>("minimum", ParamSlider(p).label("16'"), area));
    // Each shot is taken before the next set_plain_value, so the three show 0, 8 and 5.
    p.set_plain_value(8);
    shots.push_back(shoot<ParamEdit>("maximum", ParamSlider(p).label("8'"), area));
    p.set_plain_value(5);
    shots.push_back(shoot<ParamEdit>("hovered", ParamSlider(p).label("4'"), area, {move(24, 60)}));
  }
  {
    auto p = footage(3);
    // Drags from (24, 100) to (30, 80): 20 px up and 6 px right while held.
    shots.push_back(shoot<ParamEdit>("dragging", ParamSlider(p).label("IV"), area, {move(24, 100), press(), move(30, 80)}));
  }
  {
    auto p = footage(2);
    // The offset stays on p, so all three shots below show it over the value 2.
    p.set_modulation_offset(0.3f);
    shots.push_back(shoot<ParamEdit>("modulated", ParamSlider(p).label("~"), area));
    // Handle colours are RGBA; the light one matches the ivory used for the voice tabs.
    shots.push_back(shoot<ParamEdit>("light handle", ParamSlider(p).label("M").handle_color({0.93f, 0.92f, 0.89f, 1}), area));
    shots.push_back(shoot<ParamEdit>("dark handle", ParamSlider(p).label("M").handle_color({0.20f, 0.35f, 0.62f, 1}), area));
  }
  return shots;
}

std::vector<Shot> amount_slider_shots() {
  std::vector<Shot> shots;
  const toolkit::Size bar{160, 12};
  // Range -1..1, so 0 is the middle of the 160 px bar.
  FloatParam amount("Mod 1 Amt", 0.0f, FloatRange::linear(-1, 1));
  shots.push_back(shoot<ParamEdit>("amount 0", ModPageSlider(amount), bar));
  // Each value change comes after the shot before it, giving 0, -1, +1 and then 0.5 for the rest.
  amount.set_plain_value(-1);
  shots.push_back(shoot<ParamEdit>("amount -1", ModPageSlider(amount), bar));
  amount.set_plain_value(1);
  shots.push_back(shoot<ParamEdit>("amount +1", ModPageSlider(amount), bar));
  amount.set_plain_value(0.5f);
  shots.push_back(shoot<ParamEdit>("hovered", ModPageSlider(amount), bar, {move(100, 6)}));
  // The drag ends at y 20, below the 12 px bar, with x moved 10 px from the press.
  shots.push_back(shoot<ParamEdit>("dragging", ModPageSlider(amount), bar, {move(40, 6), press(), move(50, 20)}));
  // Disabled with the pointer over it, to show hover has no effect when disabled.
  shots.push_back(shoot<ParamEdit>("disabled", ModPageSlider(amount).disabled(), bar, {move(100, 6)}));
  return shots;
}

}  // namespace tolvanel::gallery
