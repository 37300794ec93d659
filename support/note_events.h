#pragma once
// Note and controller events as a host sends them, for tests that drive the
// plug-in's process loop.

#include <cstdint>

#include "framework/core/process.h"

namespace tolvanel::test {

inline framework::NoteEvent note_on(std::int16_t note, std::uint32_t time = 0, float velocity = 0.8f) {
  framework::NoteEvent e;
  e.type = framework::NoteEvent::Type::NoteOn;
  e.note = note;
  e.velocity = velocity;
  e.timing = time;
  return e;
}

inline framework::NoteEvent note_off(std::int16_t note, std::uint32_t time = 0) {
  framework::NoteEvent e = note_on(note, time, 0.0f);
  e.type = framework::NoteEvent::Type::NoteOff;
  return e;
}

inline framework::NoteEvent cc(std::uint8_t number, float value, std::uint32_t time = 0) {
  framework::NoteEvent e;
  e.type = framework::NoteEvent::Type::MidiCC;
  e.cc = number;
  e.value = value;
  e.timing = time;
  return e;
}

}  // namespace tolvanel::test
