// Cost of the organ engine at 48 kHz: per output sample for each model with 0, 1,
// 10 and all keys down, and the cost of building an engine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/per_sample.h"
#include "src/engine/organ_engine.h"

namespace {

using namespace tolvanel::engine;

constexpr float kRate = 48000.0f;

EngineSettings continental_settings() {
  EngineSettings s;
  ContinentalSettings c;
  c.sliders = {8, 8, 8, 8, 8, 8};
  s.organ.model = c;
  s.tone.pulse_width = 0.49f;
  s.tone.edge_ratio = 2.7f;
  s.vibrato = {4.5f, 6.8f, true};
  return s;
}

// The Compact's heaviest setting: every tab and every Booster switch on.
EngineSettings compact_settings() {
  EngineSettings s;
  CompactSettings c;
  c.tabs = {true, true, true, true, true, true, true};
  c.booster_16 = c.booster_8 = c.booster_4 = c.all_booster = c.mtb_on = true;
  c.knee_lever = 0.5f;
  s.organ.model = c;
  s.tone.pulse_width = 0.7f;
  s.tone.edge_ratio = 0.0f;
  s.vibrato = {5.9f, 17.6f, true};
  return s;
}

void render_with_keys(benchmark::State& state, bool compact) {
  const EngineSettings settings = compact ? compact_settings() : continental_settings();
  OrganEngine engine(kRate);
  const ClickParams click{0.4f, 0.0005f, 0.004f};
  const auto keys = static_cast<unsigned>(state.range(0));
  const unsigned upper = compact ? CompactOrgan::kUpperKeys : ContinentalOrgan::kKeys;
  for (unsigned k = 0; k < keys && k < upper; ++k) engine.key_down(compact, false, k, click, 1.0f);
  if (compact && keys > upper) {
    for (unsigned k = 0; k < CompactOrgan::kBassKeys; ++k) engine.key_down(true, true, k, click, 1.0f);
  }
  // Let the contacts settle and the gains glide in: the steady cost of held keys.
  for (int i = 0; i < 9600; ++i) engine.render_voice(settings, 1.0f);
  // One iteration is one output sample.
  for (auto _ : state) benchmark::DoNotOptimize(engine.render_voice(settings, 1.0f));
  const char* keys_text = keys == 0 ? "idle" : keys == 1 ? "one key" : keys == 10 ? "ten keys" : "all keys";
  bench::report_per_sample(state, 1, kRate,
                           std::string("organ ") + (compact ? "Compact" : "Continental") + " - " + keys_text);
}

void BM_Continental(benchmark::State& state) { render_with_keys(state, false); }
void BM_Compact(benchmark::State& state) { render_with_keys(state, true); }

// 0, 1, 10 and all keys (the Compact's "all" includes the 12 bass keys).
BENCHMARK(BM_Continental)->Arg(0)->Arg(1)->Arg(10)->Arg(61)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Compact)->Arg(0)->Arg(1)->Arg(10)->Arg(61)->Unit(benchmark::kNanosecond);

// Ten Continental keys pressed after a pause (Key Click 0.4, velocity 0.8, as
// on the default patch) on the contact kernels of one level (0 SSE2, 1 AVX2): the 64 samples of the call that presses them, or the 17 ms
// after it while their 40 contacts move. Manual timing: the pause between
// iterations is not counted.
void contacts_after_pause(benchmark::State& state, bool moving) {
  const auto level = fernhook::SimdLevel(state.range(0));
  if (!fernhook::simd_level_available(level)) {
    state.SkipWithError("the processor lacks this level");
    return;
  }
  OrganEngine engine(kRate);
  engine.continental().manual().set_simd_level(level);
  EngineSettings settings = continental_settings();
  settings.vibrato.on = false;
  const ClickParams click{0.4f, 0.0005f, 0.004f};
  constexpr unsigned kKeys[] = {12, 16, 19, 23, 24, 26, 28, 31, 35, 38};
  const int samples = moving ? int(0.017f * kRate) / 64 * 64 : 64;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    for (unsigned k : kKeys) engine.key_up(false, false, k, click);
    for (int i = 0; i < 4800; ++i) engine.render_voice(settings, 1.0f);
    for (unsigned k : kKeys) engine.key_down(false, false, k, click, 0.8f);
    if (moving) {
      for (int i = 0; i < 64; ++i) engine.render_voice(settings, 1.0f);
    }
    const Clock::time_point start = Clock::now();
    if (!moving) for (unsigned k : kKeys) engine.key_up(false, false, k, click);
    if (!moving) for (unsigned k : kKeys) engine.key_down(false, false, k, click, 0.8f);
    for (int i = 0; i < samples; ++i) benchmark::DoNotOptimize(engine.render_voice(settings, 1.0f));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const char* levels[] = {"SSE2", "AVX2"};
  bench::report_per_sample(state, samples, kRate,
                           std::string("organ Continental - ten keys ") + (moving ? "moving, the 17 ms after" : "pressed after a pause, their call") +
                               " (" + levels[state.range(0)] + ")");
}

void BM_NotesAfterPause(benchmark::State& state) { contacts_after_pause(state, false); }
void BM_ContactsMoving(benchmark::State& state) { contacts_after_pause(state, true); }
BENCHMARK(BM_NotesAfterPause)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContactsMoving)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The manual alone: its 40 contacts' steps and cell writes over the 17 ms
// after the press, at each instruction set.
void BM_ManualMoving(benchmark::State& state) {
  const auto level = fernhook::SimdLevel(state.range(0));
  if (!fernhook::simd_level_available(level)) {
    state.SkipWithError("the processor lacks this level");
    return;
  }
  OrganEngine engine(kRate);
  Manual& manual = engine.continental().manual();
  manual.set_simd_level(level);
  const ClickParams click{0.4f, 0.0005f, 0.004f};
  constexpr unsigned kKeys[] = {12, 16, 19, 23, 24, 26, 28, 31, 35, 38};
  const int samples = int(0.017f * kRate) / 64 * 64;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    for (unsigned k : kKeys) manual.key_up(k, click);
    for (int i = 0; i < 2400; ++i) manual.step_contacts(1.0f / kRate);
    for (unsigned k : kKeys) manual.key_down(k, click, 0.8f);
    for (int i = 0; i < 64; ++i) manual.step_contacts(1.0f / kRate);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < samples; ++i) manual.step_contacts(1.0f / kRate);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  const char* levels[] = {"SSE2", "AVX2"};
  bench::report_per_sample(state, samples, kRate,
                           std::string("Continental manual - 40 contacts moving (") + levels[state.range(0)] + ")");
}
BENCHMARK(BM_ManualMoving)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Construction(benchmark::State& state) {
  for (auto _ : state) {
    OrganEngine engine(kRate);
    benchmark::DoNotOptimize(&engine);
  }
  state.SetLabel("organ engine construction at 48 kHz");
}
BENCHMARK(BM_Construction)->Unit(benchmark::kMillisecond);

}  // namespace

// The first heard sample after a silence, when the resting Edge filters catch
// up on what they missed: the burst a note start after a pause pays at most.
void BM_ToneBankWake(benchmark::State& state) {
  const float edge = float(state.range(0)) / 10.0f;
  fernhook::synthesis::ToneGenerator tones(fernhook::synthesis::kToneGeneratorConfig, OrganEngine::kToneSeed, kRate);
  tones.set_edge(edge);
  tones.set_duty(0.49f, 0.0f);
  float vibrato = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 24000; ++i) tones.tick(vibrato += 1e-7f);
    state.ResumeTiming();
    tones.tick(vibrato);
    benchmark::DoNotOptimize(tones.values()[1]);
  }
  state.SetLabel("tone bank: first heard sample after a pause, Edge " + std::to_string(edge).substr(0, 3));
}
BENCHMARK(BM_ToneBankWake)->Arg(27)->Arg(6)->Unit(benchmark::kMicrosecond);

// The tone bank alone, 64 samples an iteration, at each instruction set: idle
// with Edge on (nobody reads), the tones ten held keys read (13 .. 87) with
// Edge on, and every tone read as raw pulses (the Compact, Edge off).
void BM_ToneBank(benchmark::State& state) {
  using fernhook::SimdLevel;
  const auto mode = state.range(0);
  const auto level = SimdLevel(state.range(1));
  if (!fernhook::simd_level_available(level)) {
    state.SkipWithError("instruction set not available here");
    return;
  }
  fernhook::synthesis::ToneGenerator tones(fernhook::synthesis::kToneGeneratorConfig, OrganEngine::kToneSeed, kRate);
  tones.set_simd_level(level);
  tones.set_duty(0.49f, 0.0f);
  tones.set_edge(mode == 2 ? 0.0f : 2.7f);
  float vibrato = 0.0f;
  const auto play = [&] {
    for (int i = 0; i < 64; ++i) {
      tones.tick(vibrato += 1e-7f);
      if (mode == 1) benchmark::DoNotOptimize(tones.values(13, 87)[40]);
      if (mode == 2) benchmark::DoNotOptimize(tones.values()[40]);
    }
  };
  for (int i = 0; i < 100; ++i) play();
  for (auto _ : state) play();
  const char* modes[] = {"idle, Edge 2.7", "ten keys' tones, Edge 2.7", "every tone, raw pulses"};
  const char* levels[] = {"SSE2", "AVX2"};
  bench::report_per_sample(state, 64, kRate,
                           std::string("tone bank: ") + modes[mode] + ", " + levels[state.range(1)]);
}
BENCHMARK(BM_ToneBank)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kNanosecond);

namespace {

// The Compact's six round circuits stepped side by side, on each instruction
// set the processor runs (0 SSE2, 1 AVX2): one iteration is one sample. The
// step is bound by its chain of dependent operations, which the lanes do not
// shorten.
void BM_RoundBank(benchmark::State& state) {
  const auto level = fernhook::SimdLevel(state.range(0));
  if (!fernhook::simd_level_available(level)) {
    state.SkipWithError("not on this processor");
    return;
  }
  std::array<RcNetwork<3>, 6> circuits;
  RcBank<3, 6> bank;
  bank.set_simd_level(level);
  for (std::size_t i = 0; i < circuits.size(); ++i) {
    circuits[i].fs = kRate;
    wire_round_circuit(circuits[i], i, 0.52f);
    circuits[i].update();
    bank.load(i, circuits[i]);
  }
  RcBank<3, 6>::Samples x{0.1f, -0.2f, 0.3f, 0.05f, -0.1f, 0.2f}, out{};
  for (auto _ : state) {
    bank.tick(x, out);
    x[0] = -x[0];
    benchmark::DoNotOptimize(out);
  }
  static constexpr const char* kNames[] = {"SSE2", "AVX2"};
  state.SetLabel(std::string("round circuits, ") + kNames[state.range(0)]);
}
BENCHMARK(BM_RoundBank)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
