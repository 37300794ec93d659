#pragma once
// Shared vocabulary of the effects rack: the effect kinds, the chain order word,
// modulation targets, and the choice lists the effects read from their settings.

#include <array>
#include <cstddef>
#include <cstdint>

namespace fernhook::effects {

// One stereo sample pair, the unit every effect processes.
struct Stereo {
  float left = 0.0f;
  float right = 0.0f;
};

// The most samples a run through the chain holds (FxChain::process_block).
inline constexpr std::size_t kMaxRun = 64;

// One byte selecting an effect. The numeric values are stored in the chain-order
// slots and in presets, so they never change.
enum class EffectKind : std::uint8_t {
  Filter = 0,
  Distortion = 1,
  Chorus = 2,
  Flanger = 3,
  Delay = 4,
  Reverb = 5,
  Eq = 6,
  Rotary = 7,
};
inline constexpr std::size_t kEffectCount = 8;

// The chain order: eight EffectKind bytes, position 0 in the lowest byte.
struct FxOrder {
  std::uint64_t packed = 0x0507040302060100ull;  // Filter, Dist, EQ, Chorus, Flanger, Delay, Rotary, Reverb

  constexpr EffectKind at(std::size_t position) const {
    return static_cast<EffectKind>((packed >> (8 * position)) & 0xFF);
  }
  constexpr void set(std::size_t position, EffectKind kind) {
    const std::uint64_t shift = 8 * position;
    packed = (packed & ~(0xFFull << shift)) | (std::uint64_t(kind) << shift);
  }
  constexpr bool operator==(const FxOrder&) const = default;

  // The order stored in the eight chain-order slots, slot 1 first: a value v in
  // 1..8 names kind v - 1; the first slot naming a kind wins; other values are
  // ignored; kinds no slot names follow in kind order.
  static constexpr FxOrder from_slots(const std::array<std::int32_t, 8>& values) {
    FxOrder order{0};
    std::uint8_t seen = 0;
    std::size_t count = 0;
    const auto append = [&](std::uint8_t kind) {
      order.set(count++, static_cast<EffectKind>(kind));
      seen = std::uint8_t(seen | (1u << kind));
    };
    for (const std::int32_t v : values) {
      if (v >= 1 && v <= 8 && (seen & (1u << (v - 1))) == 0) append(std::uint8_t(v - 1));
    }
    for (std::uint8_t kind = 0; kind < 8; ++kind) {
      if ((seen & (1u << kind)) == 0) append(kind);
    }
    return order;
  }
};
inline constexpr FxOrder kDefaultFxOrder{0x0507040302060100ull};
inline constexpr FxOrder kIdentityFxOrder{0x0706050403020100ull};

// Index of a modulatable effect knob (modulation destination code minus 3).
using FxTarget = std::uint8_t;
inline constexpr FxTarget kNoTarget = 255;
inline constexpr std::size_t kFxTargetCount = 23;

enum class FilterMode : std::uint8_t { Lowpass = 0, Highpass = 1, Bandpass = 2, Notch = 3 };
enum class DistShape : std::uint8_t { Soft = 0, Hard = 1, Fold = 2 };
enum class LfoShape : std::uint8_t { Sine = 0, Triangle = 1 };
enum class DelayType : std::uint8_t { Digital = 0, PingPong = 1, Tape = 2, Bbd = 3 };
enum class ReverbType : std::uint8_t { Room = 0, Hall = 1, Plate = 2 };
enum class RotarySpeed : std::uint8_t { Stop = 0, Slow = 1, Fast = 2 };

// Tempo-sync divisions; index 0 means free-running.
enum class SyncDivision : std::uint8_t {
  Off = 0, Whole4 = 1, Whole2 = 2, Whole = 3, Half = 4, Quarter = 5, QuarterTriplet = 6,
  EighthDotted = 7, Eighth = 8, EighthTriplet = 9, Sixteenth = 10, SixteenthTriplet = 11,
  ThirtySecond = 12,
};
inline constexpr std::size_t kSyncDivisionCount = 13;

}  // namespace fernhook::effects
