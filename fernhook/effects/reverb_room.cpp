// g++ warns that eight-float vectors passed by value change the ABI without
// AVX; none is passed by value here (the eight-lane helpers are always
// inlined).
#pragma GCC diagnostic ignored "-Wpsabi"

#include "fernhook/effects/reverb_room.h"

#include <algorithm>

#include "fernhook/effects/numeric.h"
#include "fernhook/effects/run_lanes.h"

namespace fernhook::effects {

namespace {

// The parallel-comb room's tunings; the right channel runs 23 samples longer
// so the two channels decorrelate.
constexpr std::array<float, 8> kRoomLoopsLeft = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<float, 8> kRoomLoopsRight = {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640};
constexpr std::array<float, 4> kRoomAllpassesLeft = {556, 441, 341, 225};
constexpr std::array<float, 4> kRoomAllpassesRight = {579, 464, 364, 248};
constexpr float kRoomAllpassCoef = 0.5f;

// Constants of the loudness normalisation.
constexpr float kRoomLoudness = 0.0637f;

std::array<FeedbackDelay, 8> feedback_delays(const std::array<float, 8>& lengths, float rate) {
  return make_array<8>([&](std::size_t i) {
    const std::size_t d = room_delay(lengths[i], rate);
    return FeedbackDelay{DelayLine(reverb_ring_length(d)), d, 0.0f};
  });
}

std::array<RoomAllpass, 4> room_allpasses(const std::array<float, 4>& lengths, float rate) {
  return make_array<4>([&](std::size_t i) {
    const std::size_t d = room_delay(lengths[i], rate);
    return RoomAllpass{DelayLine(reverb_ring_length(d)), d};
  });
}

// The Room's series allpass, as diffuse().
template <typename T>
[[gnu::always_inline]] inline T room_allpass(T s, T r, T& w) {
  w = normal_or_zero(s + kRoomAllpassCoef * r);
  return r - s;
}

[[gnu::always_inline]] inline void room_allpass_run(RoomAllpass& ap, float* s, std::size_t n, std::uint32_t* marks) {
  allpass_run(ap.line, ap.delay, s, n, marks,
              [](auto x, auto r, auto& w) __attribute__((always_inline)) { return room_allpass(x, r, w); });
}

// One sample of eight Room loops side by side, with their damping poles z,
// blends e and gains g: the damping states stepped with what the loops read,
// y, and the loops' common input x; answers what goes back into the loops.
[[gnu::always_inline]] inline Float8 room_loops_step(Float8 z, Float8 e, Float8 g, Float8& state, Float8 y, float x) {
  state = normal_or_zero(z * state + (1.0f - z) * y);
  return normal_or_zero(x + g * (e * y + (1.0f - e) * state));
}

}  // namespace

RoomBank::RoomBank(float rate)
    : NetworkSteps(kNetworkKernels<RoomBank>),
      loops_left(feedback_delays(kRoomLoopsLeft, rate)),
      loops_right(feedback_delays(kRoomLoopsRight, rate)),
      allpasses_left(room_allpasses(kRoomAllpassesLeft, rate)),
      allpasses_right(room_allpasses(kRoomAllpassesRight, rate)) {
  stillness.take_rings(*this);
  std::size_t shortest = kMaxRun;
  for (const auto* loops : {&loops_left, &loops_right}) {
    for (const FeedbackDelay& fd : *loops) shortest = std::min(shortest, fd.delay);
  }
  for (const auto* aps : {&allpasses_left, &allpasses_right}) {
    for (const RoomAllpass& ap : *aps) shortest = std::min(shortest, ap.delay);
  }
  run_limit = run_limit_of(shortest);
}

void RoomBank::set_gains(float seconds, float damping, float rate) {
  for (std::size_t k = 0; k < 8; ++k) {
    loop_gains[k] = loop_gains_for(loops_left[k].delay, seconds, damping, rate);
    loop_gains[8 + k] = loop_gains_for(loops_right[k].delay, seconds, damping, rate);
  }
  for (std::size_t k = 0; k < 16; ++k) {
    lanes.gain[k] = loop_gains[k].gain;
    lanes.blend[k] = loop_gains[k].blend;
    lanes.damping[k] = loop_gains[k].damping;
  }
  output_gain = normalised_gain(loop_gains.data(), 8, kRoomLoudness, false, rate);
}

[[gnu::always_inline]] inline Stereo RoomBank::step(float a, float b) {
  if (stillness.at_rest(a, b)) return {};
  // Both channels' loops hear the same mono input; the spread of their
  // lengths makes the two tails differ. The sixteen loops are read, then
  // stepped side by side in the operations of one loop's step (lanes 0..7
  // the left loops, 8..15 the right), then written.
  const float x = (a + b) * 0.5f;
  std::array<float, 16> y;
  std::array<float, 16> state;
  for (std::size_t k = 0; k < 8; ++k) {
    y[k] = loops_left[k].line.read(loops_left[k].delay);
    y[8 + k] = loops_right[k].line.read(loops_right[k].delay);
    state[k] = loops_left[k].damping_state;
    state[8 + k] = loops_right[k].damping_state;
  }
  Float8 state_left = load<Float8>(state.data());
  Float8 state_right = load<Float8>(state.data() + 8);
  const Float8 w_left = room_loops_step(load<Float8>(lanes.damping.data()), load<Float8>(lanes.blend.data()),
                                        load<Float8>(lanes.gain.data()), state_left, load<Float8>(y.data()), x);
  const Float8 w_right =
      room_loops_step(load<Float8>(lanes.damping.data() + 8), load<Float8>(lanes.blend.data() + 8),
                      load<Float8>(lanes.gain.data() + 8), state_right, load<Float8>(y.data() + 8), x);
  // The bits of everything stored, ORed: 0 for zeros only (flushed values are
  // +0 or normal).
  const std::uint32_t touched = or_lanes(Int8(w_left) | Int8(w_right) | Int8(state_left) | Int8(state_right));
  for (std::size_t k = 0; k < 8; ++k) {
    loops_left[k].damping_state = state_left[k];
    loops_right[k].damping_state = state_right[k];
    loops_left[k].line.write(w_left[k]);
    loops_right[k].line.write(w_right[k]);
  }
  float stored = touched != 0 ? 1.0f : 0.0f;
  float left = 0.0f;
  float right = 0.0f;
  for (std::size_t k = 0; k < 8; ++k) {
    left += y[k];
    right += y[8 + k];
  }
  const auto allpass = [&stored](RoomAllpass& ap, float s) {
    float w;
    const float out = room_allpass(s, ap.line.read(ap.delay), w);
    ap.line.write(w);
    stored += std::fabs(w);
    return out;
  };
  for (RoomAllpass& ap : allpasses_left) left = allpass(ap, left);
  for (RoomAllpass& ap : allpasses_right) right = allpass(ap, right);
  stillness.note(stored);
  return {left * output_gain, right * output_gain};
}

void RoomBank::process_run(const float* a, const float* b, float* left, float* right, std::size_t n) {
  run_in_pieces(*this, a, b, left, right, n);
}

[[gnu::always_inline]] inline void RoomBank::piece(const float* a, const float* b, float* left, float* right,
                                                   std::size_t n) {
  alignas(32) std::array<float, kMaxRun> x;
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    store(x.data() + i, (load<T>(a + i) + load<T>(b + i)) * 0.5f);
  });
  // Every loop's reads of the piece lie behind its writes: they are taken
  // first, and summed for the two sides.
  alignas(32) float runs[16][kMaxRun];
  std::array<const float*, 16> y;
  for (std::size_t k = 0; k < 8; ++k) {
    y[k] = loops_left[k].line.run_reads(loops_left[k].delay, n, runs[k]);
    y[8 + k] = loops_right[k].line.run_reads(loops_right[k].delay, n, runs[8 + k]);
  }
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    T l{};
    T r{};
    for (std::size_t k = 0; k < 8; ++k) {
      l += load<T>(y[k] + i);
      r += load<T>(y[8 + k] + i);
    }
    store(left + i, l);
    store(right + i, r);
  });

  // The loops step sample by sample, side by side; what they read turns
  // into what they store in place.
  alignas(32) float lanes16[kMaxRun][16];
  runs_to_lanes<16>(y, lanes16, n);
  Float8 state_left;
  Float8 state_right;
  for (std::size_t k = 0; k < 8; ++k) {
    state_left[k] = loops_left[k].damping_state;
    state_right[k] = loops_right[k].damping_state;
  }
  const Float8 z_left = load<Float8>(lanes.damping.data());
  const Float8 z_right = load<Float8>(lanes.damping.data() + 8);
  const Float8 e_left = load<Float8>(lanes.blend.data());
  const Float8 e_right = load<Float8>(lanes.blend.data() + 8);
  const Float8 g_left = load<Float8>(lanes.gain.data());
  const Float8 g_right = load<Float8>(lanes.gain.data() + 8);
  // What each sample stored, side by side (ORed across the lanes only where
  // the stillness count asks), and run by run.
  std::array<Int8, kMaxRun> lane_marks;
  std::array<std::uint32_t, kMaxRun> marks{};
  for (std::size_t i = 0; i < n; ++i) {
    const Float8 w_left = room_loops_step(z_left, e_left, g_left, state_left, load<Float8>(lanes16[i]), x[i]);
    const Float8 w_right = room_loops_step(z_right, e_right, g_right, state_right, load<Float8>(lanes16[i] + 8), x[i]);
    store(lanes16[i], w_left);
    store(lanes16[i] + 8, w_right);
    lane_marks[i] = Int8(w_left) | Int8(w_right) | Int8(state_left) | Int8(state_right);
  }
  for (std::size_t k = 0; k < 8; ++k) {
    loops_left[k].damping_state = state_left[k];
    loops_right[k].damping_state = state_right[k];
  }
  std::array<float*, 16> w;
  for (std::size_t k = 0; k < 16; ++k) w[k] = runs[k];
  lanes_to_runs<16>(lanes16, w, n);
  for (std::size_t k = 0; k < 8; ++k) {
    loops_left[k].line.write_run(w[k], n);
    loops_right[k].line.write_run(w[8 + k], n);
  }

  for (RoomAllpass& ap : allpasses_left) room_allpass_run(ap, left, n, marks.data());
  for (RoomAllpass& ap : allpasses_right) room_allpass_run(ap, right, n, marks.data());
  over_run<Float8>(n, [&](auto lane, std::size_t i) __attribute__((always_inline)) {
    using T = decltype(lane);
    store(left + i, load<T>(left + i) * output_gain);
    store(right + i, load<T>(right + i) * output_gain);
  });
  stillness.note_run(n, [&](std::size_t i) { return marks[i] != 0 || or_lanes(lane_marks[i]) != 0; });
}

void RoomBank::clear() {
  each_ring([](DelayLine& l) { l.clear(); });
  clear_states();
}

void RoomBank::clear_states() {
  for (auto* loops : {&loops_left, &loops_right}) {
    for (FeedbackDelay& fd : *loops) fd.damping_state = 0.0f;
  }
  stillness.still = stillness.needed;
}

}  // namespace fernhook::effects
