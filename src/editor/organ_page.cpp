/*
 * Builds the organ page from the plugin's parameters. A main column holds the Continental's
 * sliders card or the Compact's voices card, above a fixed-height bottom row of vibrato, octave
 * and output cards. A fixed-width tone card for the current model sits to its right. Controls are
 * palewick widgets bound to a Param and typed on ParamEdit. Cards are assembled from the shared
 * card, group and caption helpers. Parts that depend on only a few parameters go through
 * shown_part, so a moved value rebuilds only the parts that list it.
 */
#include "src/editor/organ_page.h"

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "palewick/labels.h"
#include "palewick/metrics.h"
#include "palewick/styles.h"
#include "palewick/widgets/knob.h"
#include "palewick/widgets/segmented.h"
#include "palewick/widgets/sliders.h"
#include "palewick/widgets/toggles.h"
#include "palewick/widgets/tone_curves.h"
#include "src/editor/memo.h"
#include "src/editor/voicing_plots.h"
#include "src/params/tolvanel_params.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace tolvanel::editor {
namespace {

using palewick::ParamEdit;
using palewick::px;
using palewick::px10;
using palewick::px12;
using palewick::px6;
using palewick::px8;
using toolkit::Length;
using Row = toolkit::Row<ParamEdit>;
using Column = toolkit::Column<ParamEdit>;
using Container = toolkit::Container<ParamEdit>;

// Logical pixels that do not follow the UI scale.
constexpr float kCardGap = 3;
constexpr float kBottomRowHeight = 132;
constexpr float kVibratoWidth = 220;
constexpr float kOutputWidth = 212;
constexpr float kToneWidth = 320;

// A part of the page memoised on the parameters it shows: a knob that moves
// builds, lays out and draws again only the parts that show its parameter.
// `build` captures the parameters, which outlive the view.
template <class Build>
PageElement shown_part(std::initializer_list<const framework::Param*> shown, Build build) {
  // Each parameter adds its view key in list order, so the key changes when any listed parameter
  // does; a parameter the build reads but the list omits would leave the part stale.
  toolkit::ViewKey key;
  for (const framework::Param* param : shown) palewick::add_view_key(key, *param);
  return memo<ParamEdit>(key, std::move(build));
}

Row row(float spacing) {
  Row r;
  r.spacing(spacing);
  return r;
}

Column column(float spacing) {
  Column c;
  c.spacing(spacing);
  return c;
}

// Every knob of the page: 44 across, Geist 11 label, no modulation ring.
PageElement page_knob(const framework::Param& param, std::string label, bool disabled = false) {
  palewick::widgets::Knob knob(param);
  knob.diameter(44).text_size(11).label(std::move(label)).label_font(palewick::GEIST).accent(palewick::ACCENT);
  knob.disabled(disabled);
  return knob;
}

template <class... Knobs>
PageElement knob_row(Knobs... knobs) {
  Row r = row(0);
  (r.push(std::move(knobs)), ...);
  return r;
}

PageElement voice_tab(const framework::Param& param, std::string_view label, palewick::Color colour,
                      bool disabled = false) {
  palewick::widgets::VoiceTab tab(param, std::string(label), colour);
  tab.disabled(disabled);
  return tab;
}

// labels can be any range of string_view-convertible items: the octave card passes kOctaveLabels,
// the bass control a local three-entry array.
PageElement segmented(const framework::Param& param, const auto& labels, Length width) {
  std::vector<palewick::widgets::SegmentLabel> segments;
  for (std::string_view l : labels) segments.push_back(palewick::widgets::SegmentLabel::of_text(std::string(l)));
  palewick::widgets::Segmented control(param, std::move(segments), width);
  control.font(palewick::GEIST).text_size(11).accent(palewick::ACCENT);
  return control;
}

PageElement curves(std::vector<palewick::widgets::ToneCurve> c) {
  return palewick::widgets::ToneCurves<ParamEdit>(std::move(c));
}

std::array<float, 6> slider_values(const params::TolvanelParams& p) {
  std::array<float, 6> v{};
  // Slider values in parameter order: 0..3 are the footages and 4..5 the tone pair, the layout
  // registration_caption expects.
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = p.sliders[i].value();
  return v;
}

std::array<bool, 7> tabs_down(const params::TolvanelParams& p) {
  std::array<bool, 7> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = p.tabs[i].value();
  return t;
}

std::array<bool, 5> boosters_down(const params::TolvanelParams& p) {
  std::array<bool, 5> b{};
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = p.boosters[i].value();
  return b;
}

// Booster tab 5, MTB On.
bool mtb_on(const params::TolvanelParams& p) { return p.boosters[4].value(); }

// ---- Continental ----

PageElement continental_sliders_card(const params::TolvanelParams& p) {
  Column body = column(px12());
  body.push(caption_text(registration_caption(slider_values(p)), palewick::GEIST_MONO_MEDIUM, 20));
  // The footage sliders 0..3 take two portions of the width and the tone sliders 4..5 one, so each
  // slider gets about the same width.
  Row groups = row(px(28));
  groups.push(portion_box(2, labelled_group("Footage", slider_row(p, 0, 4, IVORY))));
  groups.push(portion_box(1, labelled_group("Tone", slider_row(p, 4, 6, REED_RED))));
  body.push(std::move(groups));
  return titled_card("Sliders", std::move(body));
}

PageElement continental_tone_card(const params::TolvanelParams& p) {
  Column body = column(px8());
  // Curves and knobs have separate keys: moving Edge (oct_tone) or Width (pulse) rebuilds the knob
  // row but not the curves.
  body.push(shown_part({&p.flute_hz, &p.reed_tilt, &p.low_cut, &p.sliders[4], &p.sliders[5]},
                       [&p] { return curves(continental_curves(p)); }));
  body.push(shown_part({&p.flute_hz, &p.reed_tilt, &p.oct_tone, &p.pulse, &p.low_cut}, [&p] {
    return knob_row(page_knob(p.flute_hz, "Flute"), page_knob(p.reed_tilt, "Reed"), page_knob(p.oct_tone, "Edge"),
                    page_knob(p.pulse, "Width"), page_knob(p.low_cut, "Low cut"));
  }));
  return titled_card("Tone", std::move(body));
}

// ---- Compact ----

PageElement compact_voices_card(const params::TolvanelParams& p) {
  // With MTB On the voice tabs are drawn disabled and the heading adds a note, because the
  // boosters then replace them.
  const bool resting = mtb_on(p);
  Column body = column(px12());
  body.push(caption_text(voicing_caption(tabs_down(p), boosters_down(p)), palewick::GEIST_MEDIUM, 14));

  Column voice_tabs = column(px12());
  Row heading = row(0);
  heading.align_items(toolkit::Alignment::Center);
  heading.push(Container(palewick::section_label<ParamEdit>("Voice tabs")));
  // Last in its row, so the heading's slots stay where they are.
  if (resting) heading.push(small_text("resting while MTB On is down"));
  voice_tabs.push(std::move(heading));
  Row tabs = row(px6());
  // Labels are taken by the same index as p.tabs, so kVoiceTabLabels must stay in the tabs'
  // parameter order.
  for (std::size_t i = 0; i < kVoiceTabLabels.size(); ++i) tabs.push(voice_tab(p.tabs[i], kVoiceTabLabels[i], IVORY, resting));
  voice_tabs.push(std::move(tabs));
  body.push(std::move(voice_tabs));

  Row lower = row(px(20));
  Row boosters = row(px6());
  for (std::size_t i = 0; i < kBoosterLabels.size(); ++i) {
    // The booster tabs, MTB On included, are never disabled.
    boosters.push(voice_tab(p.boosters[i], kBoosterLabels[i], BOOSTER_GREEN));
  }
  // The booster group takes five portions of the row and the manual bass two.
  lower.push(portion_box(5, labelled_group("Multi-Tone Booster", std::move(boosters))));
  Column bass = column(px8());
  bass.push(segmented(p.bass_level, std::array<std::string_view, 3>{"p", "mf", "f"}, Length::fixed(150)));
  bass.push(small_text("The tinted keys."));
  lower.push(portion_box(2, labelled_group("Manual bass", std::move(bass))));
  body.push(std::move(lower));
  return titled_card("Voices", std::move(body));
}

PageElement compact_tone_card(const params::TolvanelParams& p) {
  Column body = column(px8());
  body.push(palewick::section_label<ParamEdit>("Filter rows"));
  body.push(shown_part({&p.c_round}, [&p] { return curves(filter_row_curves(p)); }));
  body.push(palewick::section_label<ParamEdit>("Sharp voices"));
  body.push(shown_part({&p.c_sharp_shift}, [&p] { return curves(sharp_voice_curves(p)); }));
  body.push(shown_part({&p.c_round, &p.c_sharp_shift, &p.c_pulse, &p.c_mtb_sharp}, [&p] {
    return knob_row(page_knob(p.c_round, "Round"), page_knob(p.c_sharp_shift, "Sharp"), page_knob(p.c_pulse, "Width"),
                    page_knob(p.c_mtb_sharp, "Booster"));
  }));
  body.push(small_text("The mod wheel is the knee lever: it adds to Booster."));
  return titled_card("Tone", std::move(body));
}

// ---- Both models ----

PageElement vibrato_card(const params::TolvanelParams& p) {
  // Vibrato off disables the controls that shape it, but never the On tab, so it can be turned
  // back on.
  const bool off = !p.vib_on.value();
  Column body = column(0);
  // The Compact has only tabs (On, Fast, Heavy); the Continental has the On tab with Speed and
  // Depth knobs.
  if (p.is_compact()) {
    Row tabs = row(px6());
    tabs.push(voice_tab(p.vib_on, "On", IVORY));
    tabs.push(voice_tab(p.vib_fast, "Fast", IVORY, off));
    tabs.push(voice_tab(p.vib_heavy, "Heavy", IVORY, off));
    body.push(std::move(tabs));
  } else {
    Row controls = row(px10());
    controls.push(voice_tab(p.vib_on, "On", IVORY));
    controls.push(page_knob(p.vib_rate, "Speed", off));
    controls.push(page_knob(p.vib_depth, "Depth", off));
    body.push(std::move(controls));
  }
  return titled_card("Vibrato", std::move(body));
}

PageElement octave_card(const params::TolvanelParams& p) {
  // Read once and used for both the middle-C line and bass_range, so the two lines always agree.
  const std::int32_t octave = p.octave.value();
  Column body = column(px6());
  body.push(segmented(p.octave, kOctaveLabels, Length::fill()));
  body.push(small_text(middle_c_text(octave)));
  if (p.is_compact()) {
    BassRange bass = bass_range(octave);
    // The bass line takes the accent only when it warns that the bass lies below the keyboard.
    body.push(small_text(std::move(bass.text), bass.below_keyboard ? palewick::ACCENT : palewick::TEXT_MUTED));
  } else {
    body.push(small_text("CC 11 is the swell pedal."));
  }
  return titled_card("Octave", std::move(body));
}

PageElement output_card(const params::TolvanelParams& p) {
  Row knobs = row(px6());
  knobs.push(page_knob(p.tuning, "Tuning"));
  knobs.push(page_knob(p.click, "Click"));
  knobs.push(page_knob(p.gain, "Gain"));
  return titled_card("Output", std::move(knobs));
}

PageElement fixed_width(PageElement content, float width) {
  Container c(std::move(content));
  c.width(toolkit::px(width));
  return c;
}

}  // namespace

// A title row over the content padded by px8(), all inside the panel look.
PageElement titled_card(std::string title, PageElement content) {
  Row title_row;
  title_row.push(palewick::body_label<ParamEdit>(std::move(title)));
  Container inner(std::move(content));
  inner.padding(toolkit::Padding(px8()));
  Column card = column(0);
  card.push(palewick::card_title<ParamEdit>(std::move(title_row)));
  card.push(std::move(inner));
  Container panel(std::move(card));
  panel.look(palewick::panel_style());
  return panel;
}

PageElement labelled_group(std::string title, PageElement content) {
  Column group = column(px8());
  group.push(palewick::section_label<ParamEdit>(std::move(title)));
  group.push(std::move(content));
  return group;
}

// portion(n) shares the row's width by weight: in the sliders card, 2 and 1 give two thirds and
// one third.
PageElement portion_box(std::uint16_t n, PageElement content) {
  Container box(std::move(content));
  box.width(Length::portion(n)).height(Length::fill());
  return box;
}

// A warning swaps the colours: the text goes muted and the hint takes the accent; otherwise the
// text is accented and the hint muted.
PageElement caption_text(const Caption& caption, toolkit::Font font, float size) {
  toolkit::Text<ParamEdit> text(caption.text);
  text.font(font).size(size).line_height(palewick::LINE_HEIGHT);
  text.color(caption.warning ? palewick::TEXT_MUTED : palewick::ACCENT);
  toolkit::Text<ParamEdit> hint{std::string(caption.hint)};
  hint.font(palewick::GEIST).size(11).line_height(palewick::LINE_HEIGHT);
  hint.color(caption.warning ? palewick::ACCENT : palewick::TEXT_MUTED);
  Column lines = column(2);
  lines.push(std::move(text));
  lines.push(std::move(hint));
  Container well(std::move(lines));
  well.padding(toolkit::Padding(5, 8)).look(palewick::well_style());
  return well;
}

PageElement slider_row(const params::TolvanelParams& p, std::size_t first, std::size_t end, palewick::Color handle) {
  Row sliders = row(px8());
  // Shows sliders first..end-1 and stops at the end of p.sliders whatever end is: (0, 4) gives
  // 16', 8', 4' and IV.
  for (std::size_t i = first; i < end && i < p.sliders.size(); ++i) {
    palewick::widgets::ParamSlider slider(p.sliders[i]);
    slider.label(std::string(kFootageLabels[i]))
        .label_font(palewick::GEIST)
        .width(Length::fixed(48))
        .height(Length::fill())
        .accent(palewick::ACCENT)
        .handle_color(handle)
        .text_size(11);
    sliders.push(std::move(slider));
  }
  return Container(std::move(sliders));
}

PageElement small_text(std::string text, palewick::Color colour) {
  toolkit::Text<ParamEdit> t(std::move(text));
  t.font(palewick::GEIST).size(11).line_height(palewick::LINE_HEIGHT).color(colour);
  return t;
}

PageElement organ_page(const params::TolvanelParams& p) {
  const bool compact = p.is_compact();
  Row bottom = row(kCardGap);
  bottom.width(Length::shrink()).height(toolkit::px(kBottomRowHeight));
  // The vibrato and octave keys include p.model because both cards change their layout with the
  // model.
  bottom.push(shown_part({&p.model, &p.vib_on, &p.vib_fast, &p.vib_heavy, &p.vib_rate, &p.vib_depth},
                         [&p] { return fixed_width(vibrato_card(p), kVibratoWidth); }));
  bottom.push(shown_part({&p.model, &p.octave}, [&p] { return octave_card(p); }));
  bottom.push(shown_part({&p.tuning, &p.click, &p.gain}, [&p] { return fixed_width(output_card(p), kOutputWidth); }));

  Column main = column(kCardGap);
  main.width(Length::fill()).height(Length::fill());
  if (compact) {
    // The Compact card is keyed on the seven tabs, five boosters and bass level it shows; the
    // Continental card is keyed on its six sliders.
    main.push(shown_part({&p.tabs[0], &p.tabs[1], &p.tabs[2], &p.tabs[3], &p.tabs[4], &p.tabs[5], &p.tabs[6],
                          &p.boosters[0], &p.boosters[1], &p.boosters[2], &p.boosters[3], &p.boosters[4],
                          &p.bass_level},
                         [&p] { return compact_voices_card(p); }));
  } else {
    main.push(shown_part({&p.sliders[0], &p.sliders[1], &p.sliders[2], &p.sliders[3], &p.sliders[4], &p.sliders[5]},
                         [&p] { return continental_sliders_card(p); }));
  }
  main.push(std::move(bottom));

  Row page = row(kCardGap);
  page.width(Length::shrink()).height(Length::fill());
  page.push(std::move(main));
  // The tone card is not keyed as a whole; its curves and knob rows are memoised inside it.
  page.push(fixed_width(compact ? compact_tone_card(p) : continental_tone_card(p), kToneWidth));
  return page;
}

}  // namespace tolvanel::editor
