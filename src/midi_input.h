#pragma once
// The MIDI controller state: what note and controller events leave behind
// between samples (mod wheel, expression, sustain pedal and its latch, pitch
// bend, pressure, breath) and the notes whose release the pedal holds back.
// Each event turns into a short, lazily walked sequence of key actions.

#include <array>
#include <cstdint>

#include "framework/core/process.h"

namespace tolvanel {

// A set of the 128 MIDI notes: word 0 holds notes 0..63, word 1 notes 64..127.
struct NoteSet {
  std::array<std::uint64_t, 2> words{};

  void insert(std::uint8_t note) { words[note >> 6] |= 1ull << (note & 63); }
  void erase(std::uint8_t note) { words[note >> 6] &= ~(1ull << (note & 63)); }
  bool contains(std::uint8_t note) const { return (words[note >> 6] >> (note & 63)) & 1; }
  bool empty() const { return words[0] == 0 && words[1] == 0; }
  void clear() { words = {}; }
  // Removes and answers the lowest note; the set must not be empty.
  std::uint8_t pop_lowest();
  void insert_range(std::uint8_t first, std::uint8_t last);
};

enum class KeyActionKind : std::uint8_t { KeyDown = 0, KeyUp = 1, Choke = 2, PedalChange = 3, None = 255 };

struct KeyAction {
  KeyActionKind kind = KeyActionKind::None;
  std::uint8_t note = 0;  // for a pedal change: the pedal state 0 or 1
  float velocity = 0.0f;  // key down only
};

// The key actions of one event, yielded one at a time by next().
class KeyActions {
 public:
  static KeyActions none() { return single(KeyActionKind::None, 0, 0.0f); }
  static KeyActions single(KeyActionKind kind, std::uint8_t note, float velocity);
  static KeyActions release_range(std::uint8_t first, std::uint8_t last);
  static KeyActions choke_range(std::uint8_t first, std::uint8_t last);
  static KeyActions pedal_release(NoteSet held);

  // The next action, or one of kind None when there is none left (and ever after).
  KeyAction next();

 private:
  enum class Variant : std::uint8_t { Single, ReleaseRange, ChokeRange, PedalRelease };

  Variant variant_ = Variant::Single;
  KeyActionKind kind_ = KeyActionKind::None;  // Single
  std::uint8_t note_ = 0;                     // Single
  float velocity_ = 0.0f;                     // Single
  bool done_ = false;                         // ranges
  std::uint8_t first_ = 0;                    // ranges
  std::uint8_t last_ = 0;                     // ranges
  bool pedal_pending_ = false;                // pedal release
  NoteSet held_;                              // pedal release
};

class MidiInputState {
 public:
  MidiInputState() = default;

  // Empties the held notes and puts the pedal and its latch up; the controller
  // values and the pedal mode stay.
  void clear();
  KeyActions handle_event(const framework::NoteEvent& event);
  // A note-off of first..last: held back while the pedal is down and holds notes.
  KeyActions hold_range(std::uint8_t first, std::uint8_t last);

  NoteSet sustained;
  float pitch_bend = 0.0f;
  float mod_wheel = 0.0f;
  float pressure = 0.0f;
  float breath = 0.0f;
  float expression = 1.0f;
  std::uint8_t pedal_down = 0;
  std::uint8_t pedal_latch = 0;
  std::uint8_t pedal_holds = 1;
};

}  // namespace tolvanel
