// Event lists for the process and flush calls, and builders for the events a
// test or tool sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/clap/abi/all.h"

namespace tools::clap_host {

// An ordered list of CLAP events of any type, each stored by value. It serves
// both directions: as the host's input list (input()) and as the list that
// captures what the plug-in pushes (output()). Storage is reserved up front so
// that pushing during a process call does not allocate until the reserve is
// used up.
class EventList {
 public:
  explicit EventList(size_t reserve_bytes = 16 * 1024);

  // Copies header.size bytes starting at the header, so the header must be
  // the first member of a complete event. Answers false for a size smaller
  // than the header.
  bool push(const clap_event_header_t& header);
  template <class Event>
  bool push(const Event& event) {
    return push(event.header);
  }

  size_t size() const { return offsets_.size(); }
  bool empty() const { return offsets_.empty(); }
  void clear();

  // The event at index, or null.
  const clap_event_header_t* get(size_t index) const;

  // The event at index as Event when it is a core event of that type, or null.
  template <class Event>
  const Event* get_as(size_t index, uint16_t type) const {
    const clap_event_header_t* header = get(index);
    if (!header || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != type ||
        header->size < sizeof(Event))
      return nullptr;
    return reinterpret_cast<const Event*>(header);
  }

  // Puts the events in time order; events at the same time keep their order.
  void sort_by_time();
  bool is_sorted_by_time() const;

  // Views for the plug-in. They point at this list and must not outlive it.
  clap_input_events_t input() const;
  clap_output_events_t output();

 private:
  std::vector<std::byte> bytes_;
  std::vector<size_t> offsets_;
};

// Core events with every routing field set to a concrete port and channel.
// note_id -1 lets the plug-in treat the note by key alone.
clap_event_note_t note_on(uint32_t time, int16_t key, double velocity = 1.0, int16_t channel = 0,
                          int32_t note_id = -1, int16_t port = 0);
clap_event_note_t note_off(uint32_t time, int16_t key, double velocity = 0.0, int16_t channel = 0,
                           int32_t note_id = -1, int16_t port = 0);
clap_event_note_t note_choke(uint32_t time, int16_t key, int16_t channel = 0, int32_t note_id = -1,
                             int16_t port = 0);
clap_event_midi_t midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2,
                       uint16_t port = 0);
clap_event_param_value_t param_value(uint32_t time, clap_id param_id, double value,
                                     void* cookie = nullptr);
clap_event_param_mod_t param_mod(uint32_t time, clap_id param_id, double amount,
                                 void* cookie = nullptr);
clap_event_param_gesture_t gesture_begin(uint32_t time, clap_id param_id);
clap_event_param_gesture_t gesture_end(uint32_t time, clap_id param_id);

// A playing transport at the song start in 4/4 with the given tempo, as the
// process call's transport or, with a time, as a transport event in the list.
clap_event_transport_t transport(double tempo_bpm, bool playing = true, uint32_t time = 0);

}  // namespace tools::clap_host
