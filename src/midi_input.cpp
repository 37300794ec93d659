/*
 * Turns host note and controller events into controller values and key actions. handle_event
 * updates MidiInputState and returns a KeyActions walker, which the caller drains with next()
 * until it yields kind None, so ranges and pedal releases come out one note at a time. Note-offs
 * pass through hold_range, which parks notes in sustained while the pedal holds them, and lifting
 * the pedal returns those notes as key-ups.
 */
#include "src/midi_input.h"

#include <cmath>

namespace tolvanel {
namespace {

// Clamps into lo..hi; NaN becomes lo.
float clamp_value(float v, float lo, float hi) {
  // Written as !(v >= lo) so that a NaN fails the compare and lands on lo; a NaN mod wheel, for
  // example, reads 0.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

}  // namespace

std::uint8_t NoteSet::pop_lowest() {
  // The low word is used whenever it has a bit set; with both words at 0 the ctz call has no
  // defined result, hence the non-empty rule.
  const int word = words[0] != 0 ? 0 : 1;
  const int bit = __builtin_ctzll(words[word]);
  // x & (x - 1) clears the lowest set bit, which is the note just found.
  words[word] &= words[word] - 1;
  return std::uint8_t(word * 64 + bit);
}

void NoteSet::insert_range(std::uint8_t first, std::uint8_t last) {
  // Counting in an int with n < 128 stops at note 127 even when last is as high as 255; first >
  // last inserts nothing.
  for (int n = first; n <= last && n < 128; ++n) insert(std::uint8_t(n));
}

KeyActions KeyActions::single(KeyActionKind kind, std::uint8_t note, float velocity) {
  KeyActions a;
  a.variant_ = Variant::Single;
  a.kind_ = kind;
  a.note_ = note;
  a.velocity_ = velocity;
  return a;
}

KeyActions KeyActions::release_range(std::uint8_t first, std::uint8_t last) {
  KeyActions a;
  a.variant_ = Variant::ReleaseRange;
  a.first_ = first;
  a.last_ = last;
  return a;
}

KeyActions KeyActions::choke_range(std::uint8_t first, std::uint8_t last) {
  KeyActions a = release_range(first, last);
  a.variant_ = Variant::ChokeRange;
  return a;
}

KeyActions KeyActions::pedal_release(NoteSet held) {
  KeyActions a;
  a.variant_ = Variant::PedalRelease;
  a.pedal_pending_ = true;
  a.held_ = held;
  return a;
}

KeyAction KeyActions::next() {
  switch (variant_) {
    case Variant::Single: {
      const KeyAction action{kind_, note_, velocity_};
      kind_ = KeyActionKind::None;
      return action;
    }
    case Variant::ReleaseRange:
    case Variant::ChokeRange: {
      if (done_ || first_ > last_) return {};
      const KeyAction action{variant_ == Variant::ReleaseRange ? KeyActionKind::KeyUp : KeyActionKind::Choke, first_,
                             0.0f};
      // At 255 the increment would wrap first_ to 0 and restart the walk, so done_ ends it there;
      // a 0..127 range yields 128 actions, then None.
      if (first_ == 255) done_ = true;
      ++first_;
      return action;
    }
    case Variant::PedalRelease:
      if (pedal_pending_) {
        pedal_pending_ = false;
        // The pedal-up change, with note 0, goes out before the key-ups, which follow lowest note
        // first.
        return {KeyActionKind::PedalChange, 0, 0.0f};
      }
      if (held_.empty()) return {};
      return {KeyActionKind::KeyUp, held_.pop_lowest(), 0.0f};
  }
  return {};
}

void MidiInputState::clear() {
  sustained.clear();
  pedal_down = 0;
  pedal_latch = 0;
}

KeyActions MidiInputState::hold_range(std::uint8_t first, std::uint8_t last) {
  // Otherwise the range turns straight into key-ups, as for a note-off with the pedal up.
  if (pedal_down == 1 && pedal_holds != 0) {
    sustained.insert_range(first, last);
    return KeyActions::none();
  }
  return KeyActions::release_range(first, last);
}

KeyActions MidiInputState::handle_event(const framework::NoteEvent& event) {
  using Type = framework::NoteEvent::Type;
  const bool has_note = event.has_note();
  const auto note = std::uint8_t(event.note);
  switch (event.type) {
    case Type::NoteOn:
      if (!has_note) return KeyActions::none();
      if (event.velocity > 0.0f) {
        // This keeps a later pedal lift from sending a key-up for a key that is held again.
        sustained.erase(note);
        return KeyActions::single(KeyActionKind::KeyDown, note, event.velocity);
      }
      return hold_range(note, note);  // velocity 0 (or NaN) is a note-off
    case Type::NoteOff:
      return has_note ? hold_range(note, note) : hold_range(0, 127);
    case Type::Choke:
      if (has_note) {
        sustained.erase(note);
        return KeyActions::choke_range(note, note);
      }
      sustained.clear();
      return KeyActions::choke_range(0, 127);
    case Type::MidiChannelPressure:
      pressure = clamp_value(event.value, 0.0f, 1.0f);
      return KeyActions::none();
    case Type::MidiPitchBend:
      // Maps the event's 0..1 value to -1..1: 0.5 gives 0 and 0.75 gives 0.5.
      pitch_bend = clamp_value(2.0f * event.value - 1.0f, -1.0f, 1.0f);
      return KeyActions::none();
    case Type::MidiCC:
      switch (event.cc) {
        case 1:
          mod_wheel = clamp_value(event.value, 0.0f, 1.0f);
          return KeyActions::none();
        case 2:
          breath = clamp_value(event.value, 0.0f, 1.0f);
          return KeyActions::none();
        case 11:
          expression = clamp_value(event.value, 0.0f, 1.0f);
          return KeyActions::none();
        case 64: {
          const bool press = event.value >= 0.5f;  // NaN is no press
          // With the pedal up, a press toggles pedal_latch, marks the pedal down and reports 1,
          // and a lift only reports 0. With it down, a press reports 1 again, and a lift puts it
          // up and releases every held note.
          if (pedal_down == 0) {
            if (press) {
              pedal_latch ^= 1;
              pedal_down = 1;
              return KeyActions::single(KeyActionKind::PedalChange, 1, 0.0f);
            }
            return KeyActions::single(KeyActionKind::PedalChange, 0, 0.0f);
          }
          if (press) return KeyActions::single(KeyActionKind::PedalChange, 1, 0.0f);
          pedal_down = 0;
          const NoteSet held = sustained;
          sustained.clear();
          return KeyActions::pedal_release(held);
        }
        case 120:
          // Held notes are forgotten first, so that no later pedal lift repeats key-ups for these
          // notes.
          sustained.clear();
          return KeyActions::choke_range(0, 127);
        case 123:
          sustained.clear();
          return KeyActions::release_range(0, 127);
        default:
          return KeyActions::none();
      }
  }
  return KeyActions::none();
}

}  // namespace tolvanel
