/*
 * Builds CLAP events by value and keeps them in EventList, which packs each event's bytes into one
 * growing buffer at 8-byte boundaries and records where each one begins. The builders fill a
 * header with the core event space and zero flags, then set the remaining fields. input() and
 * output() wrap the list in the plug-in-facing structs, whose callbacks below cast the context
 * pointer back to the list, so the plug-in reads from and pushes into the same storage the host
 * inspects.
 */
#include "tools/clap_host/events.h"

#include <algorithm>
#include <cstring>

namespace tools::clap_host {
namespace {

// Every ABI event is at most 8-byte aligned; keeping each stored event on an
// 8-byte boundary lets the plug-in read it in place.
constexpr size_t event_alignment = 8;

// Field order follows clap_event_header_t: size, time, space id, type, flags; flags are always
// zero here.
clap_event_header_t header_for(uint32_t size, uint32_t time, uint16_t type) {
  return clap_event_header_t{size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

clap_event_note_t note(uint16_t type, uint32_t time, int16_t key, double velocity, int16_t channel,
                       int32_t note_id, int16_t port) {
  clap_event_note_t event{};
  event.header = header_for(sizeof(event), time, type);
  event.note_id = note_id;
  event.port_index = port;
  event.channel = channel;
  event.key = key;
  event.velocity = velocity;
  return event;
}

// A value or modulation event that applies to the parameter as a whole: -1
// in every routing field means no particular note, port, channel or key.
template <class Event>
Event param_event(uint16_t type, uint32_t time, clap_id param_id, void* cookie) {
  Event event{};
  event.header = header_for(sizeof(event), time, type);
  event.param_id = param_id;
  event.cookie = cookie;
  event.note_id = -1;
  event.port_index = -1;
  event.channel = -1;
  event.key = -1;
  return event;
}

clap_event_param_gesture_t gesture(uint16_t type, uint32_t time, clap_id param_id) {
  clap_event_param_gesture_t event{};
  event.header = header_for(sizeof(event), time, type);
  event.param_id = param_id;
  return event;
}

// The context pointer is the EventList that made the view; these three functions are reached only
// through input() and output().
uint32_t CLAP_ABI input_size(const clap_input_events_t* list) {
  return static_cast<uint32_t>(static_cast<const EventList*>(list->ctx)->size());
}

const clap_event_header_t* CLAP_ABI input_get(const clap_input_events_t* list, uint32_t index) {
  return static_cast<const EventList*>(list->ctx)->get(index);
}

// A null event is refused rather than dereferenced; otherwise the size check in push decides.
bool CLAP_ABI output_try_push(const clap_output_events_t* list, const clap_event_header_t* event) {
  return event && static_cast<EventList*>(list->ctx)->push(*event);
}

}  // namespace

EventList::EventList(size_t reserve_bytes) {
  bytes_.reserve(reserve_bytes);
  // One offset slot per note-sized event the byte reserve could hold; larger events use up the
  // bytes sooner, and smaller ones may outgrow the offsets first.
  offsets_.reserve(reserve_bytes / sizeof(clap_event_note_t));
}

bool EventList::push(const clap_event_header_t& header) {
  if (header.size < sizeof(clap_event_header_t)) return false;
  // Rounds the end of the buffer up to a multiple of 8: with 21 bytes stored, (21 + 7) / 8 * 8
  // gives 24, and the resize zero-fills the padding. Growing the buffer can move it, so pointers
  // from get() are invalid after a push.
  const size_t offset = (bytes_.size() + event_alignment - 1) / event_alignment * event_alignment;
  bytes_.resize(offset + header.size);
  // header.size bytes are read from the header's address onward, so a header copied out of its
  // event would be read past its end.
  std::memcpy(bytes_.data() + offset, &header, header.size);
  offsets_.push_back(offset);
  return true;
}

void EventList::clear() {
  bytes_.clear();
  offsets_.clear();
}

const clap_event_header_t* EventList::get(size_t index) const {
  if (index >= offsets_.size()) return nullptr;
  return reinterpret_cast<const clap_event_header_t*>(bytes_.data() + offsets_[index]);
}

void EventList::sort_by_time() {
  // Only the offsets are reordered; the bytes stay where they are, and stable_sort keeps events
  // with equal times in push order.
  std::stable_sort(offsets_.begin(), offsets_.end(), [this](size_t a, size_t b) {
    return reinterpret_cast<const clap_event_header_t*>(bytes_.data() + a)->time <
           reinterpret_cast<const clap_event_header_t*>(bytes_.data() + b)->time;
  });
}

// An empty or one-element list counts as sorted.
bool EventList::is_sorted_by_time() const {
  for (size_t i = 1; i < size(); ++i)
    if (get(i)->time < get(i - 1)->time) return false;
  return true;
}

clap_input_events_t EventList::input() const {
  // The callback struct's context is non-const, so constness is cast away; the input callbacks
  // only read through it.
  return clap_input_events_t{const_cast<EventList*>(this), input_size, input_get};
}

clap_output_events_t EventList::output() { return clap_output_events_t{this, output_try_push}; }

clap_event_note_t note_on(uint32_t time, int16_t key, double velocity, int16_t channel,
                          int32_t note_id, int16_t port) {
  return note(CLAP_EVENT_NOTE_ON, time, key, velocity, channel, note_id, port);
}

clap_event_note_t note_off(uint32_t time, int16_t key, double velocity, int16_t channel,
                           int32_t note_id, int16_t port) {
  return note(CLAP_EVENT_NOTE_OFF, time, key, velocity, channel, note_id, port);
}

clap_event_note_t note_choke(uint32_t time, int16_t key, int16_t channel, int32_t note_id,
                             int16_t port) {
  // A choke carries no velocity, so zero is passed.
  return note(CLAP_EVENT_NOTE_CHOKE, time, key, 0.0, channel, note_id, port);
}

clap_event_midi_t midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port) {
  clap_event_midi_t event{};
  event.header = header_for(sizeof(event), time, CLAP_EVENT_MIDI);
  event.port_index = port;
  event.data[0] = status;
  event.data[1] = data1;
  event.data[2] = data2;
  return event;
}

clap_event_param_value_t param_value(uint32_t time, clap_id param_id, double value, void* cookie) {
  auto event =
      param_event<clap_event_param_value_t>(CLAP_EVENT_PARAM_VALUE, time, param_id, cookie);
  event.value = value;
  return event;
}

clap_event_param_mod_t param_mod(uint32_t time, clap_id param_id, double amount, void* cookie) {
  auto event = param_event<clap_event_param_mod_t>(CLAP_EVENT_PARAM_MOD, time, param_id, cookie);
  event.amount = amount;
  return event;
}

clap_event_param_gesture_t gesture_begin(uint32_t time, clap_id param_id) {
  return gesture(CLAP_EVENT_PARAM_GESTURE_BEGIN, time, param_id);
}

clap_event_param_gesture_t gesture_end(uint32_t time, clap_id param_id) {
  return gesture(CLAP_EVENT_PARAM_GESTURE_END, time, param_id);
}

clap_event_transport_t transport(double tempo_bpm, bool playing, uint32_t time) {
  clap_event_transport_t event{};
  event.header = header_for(sizeof(event), time, CLAP_EVENT_TRANSPORT);
  event.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
  if (playing) event.flags |= CLAP_TRANSPORT_IS_PLAYING;
  event.tempo = tempo_bpm;
  // Every other transport field stays zero from value-initialisation, so the song position is the
  // start; tempo and the 4/4 signature are the only values set.
  event.tsig_num = 4;
  event.tsig_denom = 4;
  return event;
}

}  // namespace tools::clap_host
