// The segmented control over a choice, an integer and a switch, with texts
// and waveform glyphs, at rest, hovered, after a press and modulated.

#include "framework/params/int_param.h"
#include "palewick/widgets/segmented.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {
namespace {

using palewick::ParamEdit;
using palewick::widgets::Segmented;
using palewick::widgets::text_labels;
using palewick::widgets::wave_labels;
using test::move;
using test::press;

// Builds an EnumParam with one variant per name, each name filling both members of its variant;
// index is passed through as the starting choice.
framework::EnumParam choice(const char* name, std::int32_t index, std::initializer_list<const char*> names) {
  std::vector<framework::ChoiceVariant> variants;
  for (const char* n : names) variants.push_back({n, n});
  return framework::EnumParam(name, index, std::move(variants));
}

}  // namespace

std::vector<Shot> segmented_shots() {
  std::vector<Shot> shots;
  // Most shots share this 300 by 28 canvas; the octave shots use 220 by 28 instead.
  const toolkit::Size area{300, 28};
  {
    auto bass = choice("Bass Level", 1, {"p", "mf", "f"});
    shots.push_back(shoot<ParamEdit>("rest", Segmented(bass, text_labels({"p", "mf", "f"}), toolkit::px(150)), area));
    // Each shot builds a new widget over the same bass parameter; y 14 is the middle of the 28 px
    // height and x 125 lies inside the 150 px widget width.
    shots.push_back(shoot<ParamEdit>("hovered", Segmented(bass, text_labels({"p", "mf", "f"}), toolkit::px(150)), area,
                                     {move(125, 14)}));
    // The pointer is moved over x 25, near the left end of the widget, before the press, so the
    // press lands there.
    shots.push_back(shoot<ParamEdit>("pressed \"p\"", Segmented(bass, text_labels({"p", "mf", "f"}), toolkit::px(150)),
                                     area, {move(25, 14), press()}));
  }
  {
    // Starts at the bottom of its -2..2 range, so the five labels below give one per whole value.
    framework::IntParam octave("Octave", -2, framework::IntRange{-2, 2});
    // A lambda rather than a shared value, so each Segmented gets its own label set; the labels
    // use the minus sign U+2212, not a hyphen.
    const auto labels = [] { return text_labels({"\u22122", "\u22121", "0", "+1", "+2"}); };
    shots.push_back(shoot<ParamEdit>("minimum", Segmented(octave, labels(), toolkit::Length::fill()), {220, 28}));
    // The "minimum" shot is taken before this change, so the two shots show opposite ends of the
    // range.
    octave.set_plain_value(2);
    shots.push_back(shoot<ParamEdit>("maximum", Segmented(octave, labels(), toolkit::Length::fill()), {220, 28}));
  }
  {
    // Starts at index 3, the last of the four variants, whose label "Notch" is the widest.
    auto mode = choice("Filter Mode", 3, {"lp", "hp", "bp", "notch"});
    shots.push_back(
        shoot<ParamEdit>("longest label", Segmented(mode, text_labels({"LP", "HP", "BP", "Notch"}), toolkit::px(180)), area));
    mode.set_plain_value(0);
    // The offset is set after moving to index 0, so the modulated shot shows the first variant
    // with 0.4 of offset on top.
    mode.set_modulation_offset(0.4f);
    shots.push_back(
        shoot<ParamEdit>("modulated", Segmented(mode, text_labels({"LP", "HP", "BP", "Notch"}), toolkit::px(180)), area));
  }
  {
    auto shape = choice("Chorus Shape", 0, {"sine", "tri"});
    // Two glyph labels, one per variant of the two-way choice.
    shots.push_back(shoot<ParamEdit>("waves", Segmented(shape, wave_labels({0, 1}), toolkit::px(84)), area));
    shots.push_back(
        shoot<ParamEdit>("waves, hovered", Segmented(shape, wave_labels({0, 1}), toolkit::px(84)), area, {move(60, 14)}));
  }
  {
    // A BoolParam starting true drives the same widget, with one label per state.
    framework::BoolParam brake("Rotary Brake", true);
    shots.push_back(shoot<ParamEdit>("switch", Segmented(brake, text_labels({"Run", "Brake"}), toolkit::px(110)), area));
  }
  return shots;
}

}  // namespace tolvanel::gallery
