#pragma once
// Which key a MIDI note holds, and the rule that turns a note into a key.

#include <cstdint>
#include <optional>

namespace tolvanel {

// The key one MIDI note holds: the model it was pressed on, the manual, the key.
struct NoteRoute {
  static constexpr std::uint8_t kFree = 2;

  std::uint8_t model_tag = kFree;  // 0 Continental, 1 Compact, 2 free
  std::uint8_t bass = 0;           // 1 on the Compact's manual bass
  std::uint64_t key = 0;           // 0..60 Continental, 0..48 Compact upper, 0..11 Compact bass

  bool in_use() const { return model_tag != kFree; }
  bool same_key(const NoteRoute& other) const {
    return model_tag == other.model_tag && bass == other.bass && key == other.key;
  }
};

struct KeyAddress {
  bool bass = false;
  std::uint64_t key = 0;
};

// The key of `note` at `octave` (clamped to -2..2): the Continental's 61 keys
// from index 0; on the Compact the 12 bass keys, then the 49 upper keys.
inline std::optional<KeyAddress> note_to_key(bool compact, std::uint8_t note, std::int32_t octave) {
  if (note >= 128) return std::nullopt;
  const std::int32_t shift = 12 * (octave < -2 ? -2 : (octave > 2 ? 2 : octave));
  const std::int32_t index = std::int32_t(note) + shift - 36;
  if (compact) {
    if (index >= 0 && index <= 11) return KeyAddress{true, std::uint64_t(index)};
    const std::int32_t upper = std::int32_t(note) + shift - 48;
    if (upper >= 0 && upper <= 48) return KeyAddress{false, std::uint64_t(upper)};
    return std::nullopt;
  }
  if (index >= 0 && index <= 60) return KeyAddress{false, std::uint64_t(index)};
  return std::nullopt;
}

}  // namespace tolvanel
