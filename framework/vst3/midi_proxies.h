#pragma once
// A VST 3 plug-in receives MIDI controllers only as parameter changes, through
// parameters that it names for each controller (IMidiMapping). These are the
// hidden stand-ins for the controllers the instrument reacts to. Their ids have
// the top bit set, which no hashed parameter id has, and they take no part in
// the parameter map or the saved state.

#include <array>
#include <cstdint>
#include <optional>

#include "framework/core/process.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace framework::vst3 {

struct MidiProxy {
  std::int16_t controller;  // a MIDI controller number, or kAfterTouch / kPitchBend
  const char* title;
  double default_value;     // normalized
};

inline constexpr std::uint32_t kMidiProxyIdBit = 0x80000000u;

// The expression pedal rests fully open and the bender in the middle, as the
// controller state starts.
inline constexpr std::array<MidiProxy, 8> kMidiProxies = {{
    {Steinberg::Vst::kCtrlModWheel, "MIDI CC 1", 0.0},
    {Steinberg::Vst::kCtrlBreath, "MIDI CC 2", 0.0},
    {Steinberg::Vst::kCtrlExpression, "MIDI CC 11", 1.0},
    {Steinberg::Vst::kCtrlSustainOnOff, "MIDI CC 64", 0.0},
    {Steinberg::Vst::kCtrlAllSoundsOff, "MIDI CC 120", 0.0},
    {Steinberg::Vst::kCtrlAllNotesOff, "MIDI CC 123", 0.0},
    {Steinberg::Vst::kAfterTouch, "MIDI Channel Pressure", 0.0},
    {Steinberg::Vst::kPitchBend, "MIDI Pitch Bend", 0.5},
}};

constexpr std::uint32_t midi_proxy_id(const MidiProxy& proxy) {
  return kMidiProxyIdBit | static_cast<std::uint16_t>(proxy.controller);
}

// The index in kMidiProxies of a controller number or of a parameter id.
constexpr std::optional<std::size_t> midi_proxy_of_controller(std::int32_t controller) {
  for (std::size_t i = 0; i < kMidiProxies.size(); ++i) {
    if (kMidiProxies[i].controller == controller) return i;
  }
  return std::nullopt;
}
constexpr std::optional<std::size_t> midi_proxy_of_id(std::uint32_t id) {
  if ((id & kMidiProxyIdBit) == 0 || (id & ~kMidiProxyIdBit) > 0xFFFFu) return std::nullopt;
  return midi_proxy_of_controller(static_cast<std::int32_t>(id & ~kMidiProxyIdBit));
}

// The event a proxy's value at `timing` stands for.
constexpr NoteEvent midi_proxy_event(const MidiProxy& proxy, std::uint32_t timing, float value) {
  NoteEvent event;
  event.timing = timing;
  event.value = value;
  switch (proxy.controller) {
    case Steinberg::Vst::kAfterTouch: event.type = NoteEvent::Type::MidiChannelPressure; break;
    case Steinberg::Vst::kPitchBend: event.type = NoteEvent::Type::MidiPitchBend; break;
    default:
      event.type = NoteEvent::Type::MidiCC;
      event.cc = static_cast<std::uint8_t>(proxy.controller);
      break;
  }
  return event;
}

}  // namespace framework::vst3
