/*
 * Builds one effect's editor panel: a display widget beside an XY pad column on top, and below it
 * a row of knobs, segmented selectors and model lists chosen by EffectKind. The per-kind helpers
 * make Element<ParamEdit> widgets, and `lift` maps them to PanelMessage so they can sit in
 * PanelMessage rows. Displays read values through `shown_value`, which prefers a modulated value
 * from the context's lookup when a knob has a target. Rate and time knobs swap to a knob on the
 * sync parameter whenever its division is non-zero. `effect_panel` assembles the parts, wrapping
 * each in `lazy` when the context carries a key.
 */
#include "palewick/panels/effect_panel.h"

#include <cmath>
#include <utility>

#include "fernhook/effects/tempo_sync.h"
#include "palewick/metrics.h"
#include "palewick/styles.h"
#include "palewick/widgets/chorus_view.h"
#include "palewick/widgets/delay_taps.h"
#include "palewick/widgets/drive_view.h"
#include "palewick/widgets/eq_curve.h"
#include "palewick/widgets/filter_view.h"
#include "palewick/widgets/flanger_view.h"
#include "palewick/widgets/reverb_echo.h"
#include "palewick/widgets/rotary_view.h"
#include "palewick/widgets/segmented.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/container.h"
#include "toolkit/widgets/flex_box.h"
#include "toolkit/widgets/lazy.h"
#include "toolkit/widgets/pick_list.h"
#include "toolkit/widgets/space.h"
#include "toolkit/widgets/text.h"

namespace palewick::panels {
namespace {

using fernhook::params::FxParams;
using toolkit::Element;
using toolkit::Length;
using Controls = std::vector<Element<PanelMessage>>;

// Gap between a rate knob and its Sync button column in `synced_rate_knob`.
constexpr float kSyncGap = 2;
constexpr float kSyncDrop = 11;  // the Sync button's top below the knob's
constexpr float kModelListWidth = 104;
// The choice index `sync_toggle_edit` writes when switching sync on from off.
constexpr std::uint8_t kQuarterDivision = 5;

// Every panel knob shares this diameter, caption size and accent; only the label and the bipolar
// flag vary.
widgets::Knob panel_knob(const framework::Param& param, std::string label, bool bipolar = false) {
  widgets::Knob knob(param);
  knob.diameter(kPanelKnobDiameter).text_size(CAPTION_SIZE).label(std::move(label)).accent(ACCENT).bipolar(bipolar);
  return knob;
}

// A knob with no modulation ring, its edits lifted straight to PanelMessage.
Element<PanelMessage> plain(const framework::Param& param, std::string label, bool bipolar = false) {
  return lift(Element<ParamEdit>(panel_knob(param, std::move(label), bipolar)));
}

// The knob of a modulation target, with its ring when the context makes rings.
Element<PanelMessage> ring_knob(const PanelContext& ctx, const framework::FloatParam& param, std::string label,
                                FxTarget target, bool bipolar = false) {
  widgets::Knob knob = panel_knob(param, std::move(label), bipolar);
  // Without a factory the knob is shown plain. Otherwise the factory gets the target and the fully
  // configured knob, and builds whatever element wraps it.
  if (!ctx.knob_factory) return lift(Element<ParamEdit>(std::move(knob)));
  return ctx.knob_factory(target, std::move(knob));
}

// The same for an effect knob, whose target the effect parameters know.
Element<PanelMessage> ring(const PanelContext& ctx, const FxParams& fx, const framework::FloatParam& param,
                           std::string label, bool bipolar = false) {
  return ring_knob(ctx, param, std::move(label), fx.knob_target(param), bipolar);
}

// synced_rate_knob for an effect's rate or time knob.
Element<PanelMessage> rate_knob(const PanelContext& ctx, const FxParams& fx, const framework::FloatParam& value,
                                const framework::Param& sync, std::string label) {
  return synced_rate_knob(ctx, value, sync, std::move(label), fx.knob_target(value));
}

// The value a knob shows, modulated when modulation reaches it.
float shown(const PanelContext& ctx, const FxParams& fx, const framework::FloatParam& param) {
  return shown_value(ctx, param, fx.knob_target(param));
}

// A fixed-width segmented choice wrapped by `panel_card`, so selectors get the card's padding
// while knobs do not.
Element<PanelMessage> selector(const framework::Param& param, std::vector<widgets::SegmentLabel> labels, float width) {
  widgets::Segmented control(param, std::move(labels), toolkit::px(width));
  control.text_size(CAPTION_SIZE).font(GEIST).accent(ACCENT);
  return panel_card(Element<ParamEdit>(std::move(control)));
}

Element<PanelMessage> selector(const framework::Param& param, std::initializer_list<const char*> labels, float width) {
  return selector(param, widgets::text_labels(labels), width);
}

// The indices 0 to count-1, used as pick list options: count 4 gives {0, 1, 2, 3}, and count 0
// gives an empty list.
std::vector<std::uint8_t> first_indices(std::uint8_t count) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t i = 0; i < count; ++i) out.push_back(i);
  return out;
}

// The "Model" list of a type choice over its caption.
Element<PanelMessage> model_block(const framework::Param& type, std::uint8_t count, Color accent) {
  toolkit::Column<ParamEdit> column;
  column.spacing(px4()).align_items(toolkit::Alignment::Center);
  // The selection goes through `choice_or_first`, so a parameter index outside the first `count`
  // options shows option 0.
  column.push(styled_pick_list(first_indices(count), choice_or_first(type, count), accent, type, kModelListWidth));
  toolkit::Text<ParamEdit> caption("Model");
  caption.font(GEIST).size(CAPTION_SIZE).line_height(LINE_HEIGHT).color(TEXT_MUTED);
  column.push(std::move(caption));
  return lift(Element<ParamEdit>(std::move(column)));
}

// Each `*_controls` function returns controls in the left-to-right order `effect_panel` lays them
// out. Knobs made with `ring` or `rate_knob` can carry a modulation ring; `plain` ones never do.
Controls filter_controls(const FxParams& fx, const PanelContext& ctx) {
  Controls c;
  c.push_back(selector(fx.filter.mode, {"LP", "HP", "BP", "Notch"}, 180));
  c.push_back(ring(ctx, fx, fx.filter.cutoff, "Cutoff"));
  c.push_back(ring(ctx, fx, fx.filter.res, "Resonance"));
  return c;
}

Controls distortion_controls(const FxParams& fx, const PanelContext& ctx) {
  const auto& d = fx.dist;
  Controls c;
  c.push_back(ring(ctx, fx, d.drive, "Drive"));
  c.push_back(ring(ctx, fx, d.tone, "Tone"));
  c.push_back(selector(d.shape, {"Soft", "Hard", "Fold"}, 150));
  c.push_back(plain(d.bias, "Bias"));
  c.push_back(plain(d.lcut, "Low cut"));
  c.push_back(plain(d.pres, "Presence"));
  c.push_back(plain(d.xover, "Crossover"));
  c.push_back(plain(d.keep, "Low keep"));
  return c;
}

Controls chorus_controls(const FxParams& fx, const PanelContext& ctx) {
  const auto& ch = fx.chorus;
  Controls c;
  c.push_back(rate_knob(ctx, fx, ch.rate, ch.sync, "Rate"));
  c.push_back(ring(ctx, fx, ch.depth, "Depth"));
  c.push_back(plain(ch.delay, "Time"));
  c.push_back(selector(ch.voices, {"1", "2", "3", "4"}, 96));
  c.push_back(plain(ch.spread, "Spread"));
  // Two wave labels, matching the two-way `choice_or_first(ch.shape, 2)` the chorus display reads,
  // where index 1 means triangle.
  c.push_back(selector(ch.shape, widgets::wave_labels({0, 1}), 84));
  c.push_back(plain(ch.phase, "Phase"));
  c.push_back(plain(ch.tone, "Tone"));
  c.push_back(plain(ch.drift, "Drift"));
  return c;
}

Controls flanger_controls(const FxParams& fx, const PanelContext& ctx) {
  const auto& f = fx.flanger;
  Controls c;
  c.push_back(rate_knob(ctx, fx, f.rate, f.sync, "Rate"));
  c.push_back(ring(ctx, fx, f.depth, "Depth"));
  c.push_back(plain(f.delay, "Time"));
  c.push_back(ring(ctx, fx, f.fb, "Feedback", true));
  c.push_back(selector(f.shape, widgets::wave_labels({0, 1}), 84));
  c.push_back(plain(f.phase, "Phase"));
  c.push_back(plain(f.damp, "Damp"));
  return c;
}

Controls delay_controls(const FxParams& fx, const PanelContext& ctx) {
  const auto& d = fx.delay;
  Controls c;
  // The delay offers four models and the reverb below three; the reverb count matches the
  // `choice_or_first(rv.type, 3)` its display uses.
  c.push_back(model_block(d.type, 4, ctx.accent));
  c.push_back(rate_knob(ctx, fx, d.time, d.sync, "Time"));
  c.push_back(ring(ctx, fx, d.fb, "Feedback"));
  c.push_back(plain(d.lcut, "Low Cut"));
  c.push_back(plain(d.hcut, "High Cut"));
  return c;
}

Controls reverb_controls(const FxParams& fx, const PanelContext& ctx) {
  const auto& rv = fx.reverb;
  Controls c;
  c.push_back(model_block(rv.type, 3, ctx.accent));
  c.push_back(ring(ctx, fx, rv.size, "Size"));
  c.push_back(ring(ctx, fx, rv.damp, "Damping"));
  c.push_back(plain(rv.width, "Width"));
  c.push_back(plain(rv.pre, "Pre-delay"));
  return c;
}

Controls eq_controls(const FxParams& fx, const PanelContext& ctx) {
  const auto& e = fx.eq;
  Controls c;
  c.push_back(plain(e.lcut, "Low cut"));
  c.push_back(plain(e.lfreq, "Low"));
  c.push_back(ring(ctx, fx, e.lgain, "Low gain"));
  c.push_back(ring(ctx, fx, e.mfreq, "Mid"));
  c.push_back(ring(ctx, fx, e.mgain, "Mid gain"));
  c.push_back(plain(e.mq, "Q"));
  c.push_back(plain(e.hfreq, "High"));
  c.push_back(ring(ctx, fx, e.hgain, "High gain"));
  c.push_back(plain(e.hcut, "High cut"));
  return c;
}

// The context is unused: rotary controls have no ring knobs and no rate knob, so there is neither
// modulation nor sync here.
Controls rotary_controls(const FxParams& fx, const PanelContext&) {
  const auto& r = fx.rotary;
  Controls c;
  c.push_back(selector(r.speed, {"Stop", "Slow", "Fast"}, 150));
  c.push_back(selector(r.brake, {"Run", "Brake"}, 110));
  c.push_back(plain(r.dist, "Distance"));
  c.push_back(plain(r.spread, "Spread"));
  c.push_back(plain(r.bal, "Balance", true));
  return c;
}

}  // namespace

// ---- Derived values ----------------------------------------------------------------

float shown_value(const framework::FloatParam& param, std::optional<float> modulated) {
  // A modulated value is mapped through `preview_plain` and then snapped by the parameter. Without
  // one, the parameter's own current value is shown.
  if (modulated) return param.snap(param.preview_plain(*modulated));
  return param.value();
}

float shown_value(const PanelContext& context, const framework::FloatParam& param, FxTarget target) {
  std::optional<float> modulated;
  // Looks up modulation only for a real target when a lookup exists; otherwise `modulated` stays
  // empty and the plain value is used.
  if (target != fernhook::effects::kNoTarget && context.lookup) modulated = context.lookup(target);
  return shown_value(param, modulated);
}

std::uint8_t sync_division(const framework::Param& sync) {
  // Turns the sync parameter's current normalized value into a choice index, then a division.
  // Everywhere in this file, 0 means unsynced.
  return std::uint8_t(division_of(index_of(sync, sync.normalized_value())));
}

float display_rate_hz(std::uint8_t division, float shown_rate_hz) {
  // Converts the division to a rate at the panel tempo. When that yields no value, the free
  // (possibly modulated) rate passed in is shown instead.
  return fernhook::effects::sync_rate_hz(division, kPanelTempo).value_or(shown_rate_hz);
}

std::uint8_t choice_or_first(const framework::Param& choice, std::uint8_t count) {
  const std::int32_t index = index_of(choice, choice.normalized_value());
  // Any index outside 0..count-1, negative ones included, falls back to 0: index 5 with count 4
  // gives 0.
  return index >= 0 && index < count ? std::uint8_t(index) : 0;
}

// ---- Building blocks -----------------------------------------------------------------

Element<PanelMessage> lift(Element<ParamEdit> element) {
  // Wraps every ParamEdit the element emits in a PanelMessage.
  return std::move(element).map([](ParamEdit e) { return PanelMessage{e}; });
}

Element<PanelMessage> panel_card(Element<ParamEdit> element) {
  toolkit::Container<ParamEdit> card{std::move(element)};
  card.padding(toolkit::Padding(10, 0));
  return lift(Element<ParamEdit>(std::move(card)));
}

ParamEdit sync_toggle_edit(const framework::Param& sync) {
  const bool on = sync_division(sync) != 0;
  // Toggles the sync parameter: when synced it writes index 0, and otherwise kQuarterDivision, as
  // a single set_once edit.
  return ParamEdit::set_once(ParamRef::of(sync), normalized_of(sync, on ? 0 : kQuarterDivision));
}

Element<ParamEdit> sync_toggle(const framework::Param& sync) {
  // `on` is captured by value into the look, so the button shows the sync state as of when it was
  // built.
  const bool on = sync_division(sync) != 0;
  toolkit::Text<ParamEdit> text("Sync");
  text.font(GEIST_MONO).size(9.5f).line_height(LINE_HEIGHT);
  toolkit::Button<ParamEdit> button{Element<ParamEdit>(std::move(text))};
  button.padding(toolkit::Padding(2, 4))
      .on_press(sync_toggle_edit(sync))
      .look([on](toolkit::ButtonStatus s) { return sync_button_style(s, on); });
  // The button sits in a 2-px padded container styled as a tab track.
  toolkit::Container<ParamEdit> track{Element<ParamEdit>(std::move(button))};
  track.padding(2).look(tab_track_style());
  return track;
}

Element<PanelMessage> synced_rate_knob(const PanelContext& context, const framework::FloatParam& value,
                                       const framework::Param& sync, std::string label, FxTarget target) {
  toolkit::Row<PanelMessage> row;
  row.spacing(kSyncGap);
  // While synced, the knob edits the sync parameter itself under the rate's label, with no ring
  // and no modulation target. When unsynced, it is the ring knob on the free value.
  if (sync_division(sync) != 0) row.push(plain(sync, std::move(label)));
  else row.push(ring_knob(context, value, std::move(label), target));
  toolkit::Column<PanelMessage> button;
  // The spacer pushes the Sync button kSyncDrop px below the knob's top.
  button.push(toolkit::Space<PanelMessage>(Length::shrink(), toolkit::px(kSyncDrop)));
  button.push(lift(sync_toggle(sync)));
  row.push(std::move(button));
  return row;
}

Element<ParamEdit> styled_pick_list(std::vector<std::uint8_t> options, std::uint8_t selected, Color accent,
                                    const framework::Param& choice, float width, ChoiceLabel label) {
  if (!label) {
    // By default, option i is labelled with the parameter's text for plain_min + i. The lambda
    // holds `choice` by reference and moves into the list, so the parameter must outlive the list.
    label = [&choice](std::uint8_t i) { return choice.text_of(choice.plain_min() + float(i), false); };
  }
  // The edit builder is made once and copied into the select callback.
  const ChoiceEdit edit = choice_edit(choice);
  toolkit::PickList<std::uint8_t, ParamEdit> list(
      std::move(options), selected, [edit](std::uint8_t i) { return edit(i); },
      [label = std::move(label)](const std::uint8_t& i) { return label(i); });
  list.width(toolkit::px(width))
      .padding(toolkit::Padding(2, 6))
      .text_size(CAPTION_SIZE)
      .font(GEIST)
      .look([accent](toolkit::PickListStatus s) { return pick_list_style(s, accent); })
      .menu_look(menu_style());
  return list;
}

// ---- The panel -------------------------------------------------------------------------

Element<ParamEdit> effect_display(EffectKind kind, const FxParams& fx, const PanelContext& ctx) {
  // Each case copies current values into a fresh view. Parameters that can be modulation targets
  // are read through `shown`, and the rest are read with value().
  switch (kind) {
    case EffectKind::Filter: {
      widgets::FilterView view(fx.filter.cutoff, fx.filter.res, ctx.accent);
      view.cutoff_hz = shown(ctx, fx, fx.filter.cutoff);
      view.resonance = shown(ctx, fx, fx.filter.res);
      view.mode = choice_or_first(fx.filter.mode, 4);
      return view;
    }
    case EffectKind::Distortion: {
      const auto& d = fx.dist;
      widgets::DriveView view(ctx.accent);
      view.drive = shown(ctx, fx, d.drive);
      view.tone = shown(ctx, fx, d.tone);
      view.bias = d.bias.value();
      view.low_cut_hz = d.lcut.value();
      view.presence_db = d.pres.value();
      view.crossover_hz = d.xover.value();
      view.keep = d.keep.value();
      view.shape = choice_or_first(d.shape, 3);
      return view;
    }
    case EffectKind::Delay: {
      const auto& d = fx.delay;
      widgets::DelayTapsView view(d.lcut, d.hcut, ctx.accent);
      // When the delay time is synced at the panel tempo, that time wins and `echo_params` is left
      // unset. Only a free time gives the view the time and feedback parameters.
      const std::optional<float> synced = d.synced_time(kPanelTempo);
      view.time_s = synced.value_or(shown(ctx, fx, d.time));
      view.feedback = shown(ctx, fx, d.fb);
      if (!synced) view.echo_params = widgets::DelayEchoParams{&d.time, &d.fb};
      return view;
    }
    case EffectKind::Chorus: {
      const auto& c = fx.chorus;
      widgets::ChorusView view(ctx.accent, CYAN);
      if (ctx.display_clock) view.clock(ctx.display_clock);
      view.rate_hz = display_rate_hz(sync_division(c.sync), shown(ctx, fx, c.rate));
      view.depth_ms = shown(ctx, fx, c.depth);
      view.delay_ms = c.delay.value();
      view.spread = c.spread.value();
      // The phase in degrees becomes a fraction of a cycle: 180 gives 0.5.
      view.phase = c.phase.value() / 360.0f;
      view.tone_hz = c.tone.value();
      view.drift = c.drift.value();
      // The voices index is used as is, without the clamp `choice_or_first` applies.
      view.voices = std::uint8_t(index_of(c.voices, c.voices.normalized_value()));
      view.triangle = choice_or_first(c.shape, 2) == 1;
      return view;
    }
    case EffectKind::Flanger: {
      const auto& f = fx.flanger;
      widgets::FlangerView view(ctx.accent, CYAN);
      if (ctx.display_clock) view.clock(ctx.display_clock);
      view.rate_hz = display_rate_hz(sync_division(f.sync), shown(ctx, fx, f.rate));
      view.depth_ms = shown(ctx, fx, f.depth);
      view.delay_ms = f.delay.value();
      view.feedback = shown(ctx, fx, f.fb);
      view.mix = shown(ctx, fx, f.mix);
      view.phase = f.phase.value() / 360.0f;
      view.damp_hz = f.damp.value();
      view.triangle = choice_or_first(f.shape, 2) == 1;
      return view;
    }
    case EffectKind::Reverb: {
      const auto& rv = fx.reverb;
      widgets::ReverbEchoView view(&rv.pre, ctx.accent, CYAN);
      view.size = shown(ctx, fx, rv.size);
      view.damping = shown(ctx, fx, rv.damp);
      view.stereo_width = rv.width.value();
      view.predelay_s = rv.pre.value();
      view.reverb_type = choice_or_first(rv.type, 3);
      return view;
    }
    case EffectKind::Eq: return widgets::EqCurveView(fx.eq, ctx.accent);
    case EffectKind::Rotary: {
      const auto& r = fx.rotary;
      widgets::RotaryView view(&r.dist, &r.spread, ctx.accent);
      view.distance = r.dist.value();
      view.spread_deg = r.spread.value();
      // Live rotor data takes precedence. Otherwise the last known horn and drum phases are used,
      // and when neither exists the view gets no rotor input.
      if (ctx.live_rotors) view.live_rotors = ctx.live_rotors;
      else if (ctx.rotor.known) view.rotor_phases = {{ctx.rotor.horn, ctx.rotor.drum}};
      return view;
    }
  }
  // A kind outside the listed cases is drawn as the Filter display.
  return effect_display(EffectKind::Filter, fx, ctx);  // a kind past the eight
}

Controls effect_controls(EffectKind kind, const FxParams& fx, const PanelContext& ctx) {
  switch (kind) {
    case EffectKind::Filter: return filter_controls(fx, ctx);
    case EffectKind::Distortion: return distortion_controls(fx, ctx);
    case EffectKind::Chorus: return chorus_controls(fx, ctx);
    case EffectKind::Flanger: return flanger_controls(fx, ctx);
    case EffectKind::Delay: return delay_controls(fx, ctx);
    case EffectKind::Reverb: return reverb_controls(fx, ctx);
    case EffectKind::Eq: return eq_controls(fx, ctx);
    case EffectKind::Rotary: return rotary_controls(fx, ctx);
  }
  // An unknown kind gets no controls, and the controls row then holds only its trailing spacer.
  return {};
}

Element<PanelMessage> effect_panel(EffectKind kind, const FxParams& fx, const PanelContext& ctx) {
  // Under the panel's key, each part is kept as it was while the key stays.
  const auto part = [&ctx](Element<PanelMessage> e) {
    return ctx.key ? Element<PanelMessage>(toolkit::lazy(*ctx.key, std::move(e))) : std::move(e);
  };
  // The display fills the space it is given, so it takes what the XY pad column leaves in the top
  // row.
  toolkit::Container<ParamEdit> display{effect_display(kind, fx, ctx)};
  display.width(Length::fill()).height(Length::fill());

  toolkit::Row<PanelMessage> top;
  top.spacing(px12()).align_items(toolkit::Alignment::Start).width(Length::fill()).height(Length::fill());
  top.push(part(lift(Element<ParamEdit>(std::move(display)))));
  top.push(part(lift(xy_pad_column(fx, kind, ctx.lookup, ctx.accent))));

  // Evenly spread, with half a gap at each end.
  toolkit::Row<PanelMessage> controls;
  controls.spacing(0).align_items(toolkit::Alignment::Start).width(Length::fill());
  bool first = true;
  for (Element<PanelMessage>& control : effect_controls(kind, fx, ctx)) {
    // Spacer portions run 1, 2, 2, …, and the trailing one below is 1. With 3 controls and 120 px
    // spare, the portions total 6, giving 20 px at each end and 40 px between controls.
    controls.push(toolkit::Space<PanelMessage>(Length::portion(first ? 1 : 2), Length::shrink()));
    controls.push(std::move(control));
    first = false;
  }
  controls.push(toolkit::Space<PanelMessage>(Length::portion(1), Length::shrink()));

  toolkit::Column<PanelMessage> column;
  column.spacing(px12()).width(Length::fill()).height(Length::fill());
  column.push(std::move(top));
  // The whole controls row is one lazy part, while the top row holds two: the display and the XY
  // pad column.
  column.push(part(Element<PanelMessage>(std::move(controls))));
  return column;
}

}  // namespace palewick::panels
