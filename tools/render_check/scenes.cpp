/*
 * Builds the fixed list of scenes that the render check plays. A local Builder holds one Scene and
 * offers chainable calls that append timed actions: parameter sets, paired note on/off events,
 * controller moves and preset loads. Its helper calls expand into many such actions. all_scenes
 * makes one Builder per scene, chains calls onto it, then moves the finished Scene into the
 * result. Actions stay in the order they were appended and are never sorted, so a later call may
 * carry an earlier time.
 */
#include "tools/render_check/scenes.h"

#include <fmt/format.h>

#include <initializer_list>

#include "fernhook/presets/factory.h"
#include "tools/render/phrase.h"

namespace tools::render_check {
namespace {

using Kind = Action::Kind;

// After add moves the scene out, a Builder's scene is left moved-from and should not be added
// again.
struct Builder {
  Scene scene;

  // The default rate of 48000 and length of 10 s match the defaults in Scene.
  Builder(std::string name, double rate = 48000.0, double length = 10.0) {
    scene.name = std::move(name);
    scene.rate = rate;
    scene.length = length;
  }
  Builder& set(double time, std::string id, float plain) {
    // The braces follow Action's field order (kind, time, number, value, id); number is 0 because
    // a Param action is keyed by id.
    scene.actions.push_back({Kind::Param, time, 0, plain, std::move(id)});
    return *this;
  }
  // A time of 0 makes the value part of the state the scene starts from.
  Builder& set(std::string id, float plain) { return set(0.0, std::move(id), plain); }
  // Each note appends both events, with the release at start + length; note(40, 9.5, 0.6) releases
  // at 10.1 s.
  Builder& note(int key, double start, double length, float velocity = 0.8f) {
    scene.actions.push_back({Kind::NoteOn, start, key, velocity, {}});
    scene.actions.push_back({Kind::NoteOff, start + length, key, 0.0f, {}});
    return *this;
  }
  Builder& chord(std::initializer_list<int> keys, double start, double length, float velocity = 0.8f) {
    for (const int key : keys) note(key, start, length, velocity);
    return *this;
  }
  Builder& keys(int first, int count, double start, double length) {
    // The velocity cycles through five steps by k % 5: 0.5, 0.625, 0.75, 0.875, 1.0. For example,
    // k = 3 gives 0.5 + 0.5 * 3 / 4 = 0.875.
    for (int k = 0; k < count; ++k) note(first + k, start, length, 0.5f + 0.5f * float(k % 5) / 4.0f);
    return *this;
  }
  Builder& controller(double time, int number, float value) {
    scene.actions.push_back({Kind::Controller, time, number, value, {}});
    return *this;
  }
  Builder& preset(double time, int number) {
    scene.actions.push_back({Kind::Preset, time, number, 0.0f, {}});
    return *this;
  }
  // The built-in phrase of chords and a run, shifted by `offset` seconds.
  Builder& demo(double offset = 0.0) {
    // The phrase's velocity is narrowed to float for Action::value.
    for (const auto& n : tools::render::demo_phrase()) note(n.key, offset + n.start, n.length, float(n.velocity));
    return *this;
  }
  // An effect switched on at Mix 0.5.
  Builder& effect(const char* kind) {
    set(fmt::format("fx_{}_on", kind), 1.0f);
    // The ids are built from kind, so effect("delay") sets fx_delay_on and then fx_delay_mix.
    return set(fmt::format("fx_{}_mix", kind), 0.5f);
  }
  // Sets model to 1 and switches on all seven tab_ ids and all five mtb_ ids at time 0.
  Builder& compact_full() {
    set("model", 1.0f);
    for (int t = 1; t <= 7; ++t) set(fmt::format("tab_{}", t), 1.0f);
    for (int b = 1; b <= 5; ++b) set(fmt::format("mtb_{}", b), 1.0f);
    return *this;
  }
  Builder& every_effect() {
    // Enables eight effect kinds, then sets several of their settings away from their starting
    // values.
    for (const char* kind : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) effect(kind);
    set("fx_reverb_type", 1.0f);
    set("fx_reverb_size", 1.0f);
    set("fx_chorus_voices", 3.0f);
    set("fx_delay_type", 3.0f);
    set("fx_eq_lgain", 3.0f);
    set("fx_eq_mgain", -3.0f);
    return set("fx_eq_hgain", 2.0f);
  }
};

}  // namespace

std::vector<Scene> all_scenes() {
  std::vector<Scene> out;
  // The scene is moved, not copied, so each Builder is added once.
  const auto add = [&](Builder& b) { out.push_back(std::move(b.scene)); };

  // Five rates give names such as "default-44100", each playing the demo phrase for 9 s.
  for (const double rate : {48000.0, 44100.0, 96000.0, 22050.0, 8000.0}) {
    Builder b(fmt::format("default-{}", int(rate)), rate, 9.0);
    b.demo();
    add(b);
  }

  {
    // Notes after long silences: the Edge filters rest and wake, with a
    // vibrato bending the pitch and the tone settings changing in the pauses.
    Builder b("continental-pauses", 48000.0, 12.0);
    b.set("oct_tone", 0.6f).set("vib_on", 1.0f).set("vib_depth", 40.0f).set("vib_rate", 7.0f);
    b.chord({36, 48, 55}, 0.0, 0.5);
    b.set(1.2, "pulse", 0.3f).set(1.9, "oct_tone", 1.5f);
    b.chord({24, 60, 79}, 2.6, 0.4);
    b.set(4.0, "tuning", 445.0f).set(4.5, "oct_tone", 2.7f).set(5.0, "vib_on", 0.0f);
    // keys(30, 10, 6.2, 0.3) plays keys 30 to 39 together at 6.2 s, releasing at 6.5 s.
    b.keys(30, 10, 6.2, 0.3);
    b.set(7.0, "vib_on", 1.0f).set(7.1, "oct_tone", 40.0f);
    b.note(40, 9.5, 0.6).note(90, 9.7, 0.3);
    add(b);
  }
  {
    Builder b("continental-full", 48000.0, 8.0);
    // Sets slider_1 through slider_6 to 8.
    for (int s = 1; s <= 6; ++s) b.set(fmt::format("slider_{}", s), 8.0f);
    b.set("oct_tone", 12.0f).set("flute_hz", 600.0f).set("reed_tilt", 1.0f).set("low_cut", 300.0f);
    b.set("click", 1.0f).set("vib_on", 1.0f);
    // All 61 keys from 36 to 96 sound together for the first 2 s.
    b.keys(36, 61, 0.0, 2.0);
    b.set(1.0, "slider_4", 0.0f).set(1.5, "flute_hz", 3000.0f).set(2.5, "low_cut", 20.0f);
    b.demo(3.0);
    add(b);
  }
  {
    Builder b("continental-plain", 48000.0, 7.0);
    b.set("oct_tone", 0.0f).set("click", 0.6f).set("vib_on", 0.0f).set("pulse", 0.2f);
    b.demo();
    b.set(2.0, "pulse", 0.8f).set(4.0, "oct_tone", 5.0f);
    add(b);
  }
  {
    Builder b("compact-full", 48000.0, 8.0);
    b.compact_full().set("vib_on", 1.0f).set("vib_fast", 1.0f).set("vib_heavy", 1.0f);
    b.chord({60, 64, 67, 72}, 0.0, 3.0).chord({36, 43}, 0.0, 3.0);
    // Adds 21 events on controller 1 from 0.5 s to 2.5 s in 0.1 s steps, with values from 0 to 1
    // in 0.05 steps.
    for (int i = 0; i <= 20; ++i) b.controller(0.5 + 0.1 * i, 1, float(i) / 20.0f);
    b.set(3.5, "mtb_5", 0.0f).set(3.5, "bass_level", 0.0f);
    b.demo(4.0);
    add(b);
  }
  {
    Builder b("compact-tabs", 48000.0, 8.0);
    b.set("model", 1.0f).set("click", 0.8f).set("vib_on", 1.0f);
    b.chord({48, 60, 67, 84, 96}, 0.0, 6.0).note(38, 0.0, 6.0);
    // Each tab changes at 0.7·t s to t % 2, so odd tabs turn on and even tabs turn off; tab_7
    // turns on at 4.9 s.
    for (int t = 1; t <= 7; ++t) b.set(0.7 * t, fmt::format("tab_{}", t), float(t % 2));
    b.set(2.0, "c_pulse", 0.4f).set(3.0, "c_round", 2.0f).set(4.0, "c_sharp_shift", 1.6f);
    b.set(5.0, "mtb_5", 1.0f).set(5.0, "mtb_2", 1.0f).set(5.5, "c_mtb_sharp", 0.7f);
    b.controller(1.0, 11, 0.3f).controller(3.0, 11, 1.0f);
    add(b);
  }
  {
    Builder b("model-switch", 48000.0, 7.0);
    // The same chord is played before and after model changes at 1.0 s. The first chord ends at
    // 1.5 s, and the second starts at 1.6 s.
    b.chord({48, 55, 64}, 0.0, 1.5).set(1.0, "model", 1.0f).chord({48, 55, 64}, 1.6, 1.5);
    b.set(3.5, "model", 0.0f).demo(3.6);
    add(b);
  }
  // Each rate gets every effect plus the full compact setup, with 61 keys held for 3 s.
  for (const double rate : {48000.0, 44100.0, 96000.0}) {
    Builder b(fmt::format("worst-{}", int(rate)), rate, 6.0);
    b.compact_full().every_effect();
    b.keys(36, 61, 0.2, 3.0);
    add(b);
  }

  // One scene per factory preset, named with two zero-padded digits such as "preset-03". The
  // preset loads at 0 s and the phrase starts 0.05 s later.
  for (int p = 0; p < int(fernhook::presets::kFactoryPresetCount); ++p) {
    Builder b(fmt::format("preset-{:02}", p), 48000.0, 10.0);
    b.preset(0.0, p).demo(0.05);
    add(b);
  }

  {
    Builder b("fx-filter", 48000.0, 9.0);
    b.effect("filter").set("fx_filter_res", 0.8f).demo();
    // The filter mode steps to 1, 2 and 3 at 2, 4 and 6 s.
    for (int m = 1; m <= 3; ++m) b.set(2.0 * m, "fx_filter_mode", float(m));
    b.set(1.0, "fx_filter_cutoff", 300.0f).set(3.0, "fx_filter_cutoff", 9000.0f);
    add(b);
  }
  {
    Builder b("fx-dist", 48000.0, 9.0);
    b.effect("dist").set("fx_dist_drive", 8.0f).set("fx_dist_pres", 5.0f).set("fx_dist_bias", 0.3f).demo();
    b.set(2.0, "fx_dist_shape", 1.0f).set(4.0, "fx_dist_shape", 2.0f).set(5.0, "fx_dist_keep", 0.6f);
    b.set(6.0, "fx_dist_pres", 0.0f).set(6.5, "fx_dist_drive", 20.0f);
    add(b);
  }
  {
    Builder b("fx-chorus", 48000.0, 9.0);
    b.effect("chorus").set("fx_chorus_drift", 0.7f).set("fx_chorus_tone", 6000.0f).demo();
    // The voice count steps to 1, 2 and 3 at 1.5, 3.0 and 4.5 s, then drops to 0 at 6.0 s.
    for (int v = 1; v <= 3; ++v) b.set(1.5 * v, "fx_chorus_voices", float(v));
    b.set(3.0, "fx_chorus_shape", 1.0f).set(6.0, "fx_chorus_voices", 0.0f).set(6.5, "fx_chorus_tone", 20000.0f);
    add(b);
  }
  {
    Builder b("fx-flanger", 48000.0, 9.0);
    b.effect("flanger").set("fx_flanger_fb", 0.7f).set("fx_flanger_damp", 5000.0f).demo();
    b.set(3.0, "fx_flanger_shape", 1.0f).set(5.0, "fx_flanger_fb", -0.6f).set(6.0, "fx_flanger_damp", 20000.0f);
    add(b);
  }
  {
    Builder b("fx-delay", 48000.0, 12.0);
    b.effect("delay").set("fx_delay_fb", 0.6f).set("fx_delay_time", 0.25f).demo();
    // The delay type steps to 1, 2 and 3 at 2, 4 and 6 s, and returns to 0 at 8 s.
    for (int t = 1; t <= 3; ++t) b.set(2.0 * t, "fx_delay_type", float(t));
    b.set(7.0, "fx_delay_time", 0.8f).set(7.5, "fx_delay_lcut", 400.0f).set(8.0, "fx_delay_type", 0.0f);
    b.set(9.0, "fx_delay_sync", 6.0f);
    add(b);
  }
  {
    Builder b("fx-reverb", 48000.0, 12.0);
    b.effect("reverb").set("fx_reverb_size", 0.8f).demo();
    b.set(2.0, "fx_reverb_type", 1.0f).set(4.0, "fx_reverb_type", 2.0f).set(5.0, "fx_reverb_pre", 0.1f);
    b.set(6.0, "fx_reverb_damp", 0.9f).set(7.0, "fx_reverb_type", 0.0f).set(7.5, "fx_reverb_width", 0.2f);
    b.set(8.0, "fx_reverb_size", 0.1f);
    add(b);
  }
  {
    Builder b("fx-eq", 48000.0, 9.0);
    b.effect("eq").set("fx_eq_lcut", 80.0f).set("fx_eq_lgain", 6.0f).set("fx_eq_mgain", -8.0f).demo();
    b.set(2.0, "fx_eq_hgain", 9.0f).set(3.0, "fx_eq_hcut", 8000.0f).set(4.0, "fx_eq_lgain", 0.0f);
    b.set(5.0, "fx_eq_mfreq", 3000.0f).set(5.5, "fx_eq_mq", 4.0f);
    add(b);
  }
  {
    Builder b("fx-rotary", 48000.0, 12.0);
    b.effect("rotary").set("fx_rotary_mix", 1.0f).demo();
    b.set(1.0, "fx_rotary_speed", 2.0f).set(4.0, "fx_rotary_speed", 0.0f).set(6.0, "fx_rotary_speed", 2.0f);
    b.set(7.0, "fx_rotary_brake", 1.0f).set(8.0, "fx_rotary_brake", 0.0f).set(8.5, "fx_rotary_spread", 120.0f);
    add(b);
  }
  {
    Builder b("modulation-and-order", 48000.0, 9.0);
    b.effect("filter").effect("rotary").effect("delay");
    b.set("mod_src_1", 6.0f).set("mod_dst_1", 3.0f).set("mod_amt_1", 0.8f);   // mod wheel -> filter cutoff
    b.set("mod_src_2", 11.0f).set("mod_dst_2", 1.0f).set("mod_amt_2", 1.0f);  // pedal -> rotary speed
    b.demo();
    // Adds 31 events on controller 1 from 0 to 6 s. The value i % 10 / 9 ramps from 0 to 1 over
    // ten steps and then restarts: i = 9 gives 1.0, and i = 10 gives 0.
    for (int i = 0; i <= 30; ++i) b.controller(0.2 * i, 1, float(i % 10) / 9.0f);
    // Controller 64 goes to 1 at 2 s and back to 0 at 4 s.
    b.controller(2.0, 64, 1.0f).controller(4.0, 64, 0.0f);
    // Both effect-kind parameters change at the same time, at 5 s, while the phrase is still
    // sounding.
    b.set(5.0, "fx_kind_1", 7.0f).set(5.0, "fx_kind_8", 0.0f);
    add(b);
  }
  return out;
}

}  // namespace tools::render_check
