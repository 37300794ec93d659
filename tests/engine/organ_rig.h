#pragma once
// A small rig around one OrganEngine at 48 kHz: settings records that expose a
// single path cleanly, key presses and rendering into a buffer.

#include <vector>

#include "src/engine/organ_engine.h"

namespace tolvanel::engine::test {

inline constexpr float kRate = 48000.0f;

// Continental with only the given footage sliders into the plain reed path:
// no flute, no tilt, no low cut, no Edge filter, no sag.
inline EngineSettings plain_continental(std::array<float, 4> footages) {
  EngineSettings s;
  ContinentalSettings c;
  c.sliders = {footages[0], footages[1], footages[2], footages[3], 0.0f, 8.0f};
  c.tilt = 0.0f;
  c.low_cut_hz = 0.0f;
  c.key_count_amount = 0.0f;
  s.organ.model = c;
  s.tone.pulse_width = 0.49f;
  s.tone.edge_ratio = 0.0f;
  return s;
}

// Compact with no tab and no sag; callers set the voices they want.
inline EngineSettings bare_compact() {
  EngineSettings s;
  CompactSettings c;
  c.tabs = {};
  c.key_count_amount = 0.0f;
  s.organ.model = c;
  s.tone.pulse_width = 0.7f;
  s.tone.edge_ratio = 0.0f;
  s.vibrato = {4.9f, 8.8f, false};
  return s;
}

inline ContinentalSettings& continental_of(EngineSettings& s) {
  return std::get<ContinentalSettings>(s.organ.model);
}
inline CompactSettings& compact_of(EngineSettings& s) {
  return std::get<CompactSettings>(s.organ.model);
}

struct OrganRig {
  explicit OrganRig(EngineSettings s, float rate = kRate) : engine(rate), settings(s) {}

  OrganEngine engine;
  EngineSettings settings;
  ClickParams click{0.0f, 0.0005f, 0.004f};
  float expression = 1.0f;

  bool compact() const { return settings.organ.is_compact(); }
  void press(unsigned key, float velocity = 1.0f, bool bass = false) {
    engine.key_down(compact(), bass, key, click, velocity);
  }
  void release(unsigned key, bool bass = false) { engine.key_up(compact(), bass, key, click); }

  std::vector<float> render(double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * engine.sample_rate()));
    for (float& v : out) v = engine.render_voice(settings, expression);
    return out;
  }
  // Renders and throws away, to let contacts and smoothing settle.
  void run(double seconds) { render(seconds); }
};

}  // namespace tolvanel::engine::test
