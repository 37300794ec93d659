// Timestamped events exchanged with the host inside a process call (and in
// params flush): notes, parameter changes, transport, raw MIDI.
#pragma once

#include "framework/clap/abi/fixed_point.h"
#include "framework/clap/abi/id.h"
#include "framework/clap/abi/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

// Common prefix of every event. A reader dispatches on (space_id, type) and
// may step over events it does not know by their size.
typedef struct clap_event_header {
  uint32_t size;      // bytes of the whole event, header included
  uint32_t time;      // sample offset within the block
  uint16_t space_id;  // event space; the core events below live in space 0
  uint16_t type;      // event type within that space
  uint32_t flags;     // clap_event_flags
} clap_event_header_t;

static const CLAP_CONSTEXPR uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum clap_event_flags {
  // Played live by a performer rather than from a recorded sequence.
  CLAP_EVENT_IS_LIVE = 1 << 0,
  // The host should not record this event (for example a parameter change
  // that the plug-in derived from another one).
  CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// Event types of the core space.
enum {
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_NOTE_OFF = 1,
  CLAP_EVENT_NOTE_CHOKE = 2,  // stop at once, no release
  CLAP_EVENT_NOTE_END = 3,    // sent by the plug-in when a voice has died away
  CLAP_EVENT_NOTE_EXPRESSION = 4,
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
  CLAP_EVENT_MIDI_SYSEX = 11,
  CLAP_EVENT_MIDI2 = 12,
};

// Note on, off, choke and end. A field of -1 is a wildcard: note_id -1 means
// "any voice", key -1 "all keys", channel -1 "all channels".
typedef struct clap_event_note {
  clap_event_header_t header;
  int32_t note_id;     // host-assigned voice id, or -1
  int16_t port_index;  // note port, or -1
  int16_t channel;     // 0..15, or -1
  int16_t key;         // 0..127, or -1
  double velocity;     // 0..1
} clap_event_note_t;

// Per-note expressions and the units of their values.
enum {
  CLAP_NOTE_EXPRESSION_VOLUME = 0,      // linear gain, 0..4 (x1 is unity)
  CLAP_NOTE_EXPRESSION_PAN = 1,         // 0 left, 0.5 centre, 1 right
  CLAP_NOTE_EXPRESSION_TUNING = 2,      // semitones, -120..120
  CLAP_NOTE_EXPRESSION_VIBRATO = 3,     // 0..1
  CLAP_NOTE_EXPRESSION_EXPRESSION = 4,  // 0..1
  CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5,  // 0..1
  CLAP_NOTE_EXPRESSION_PRESSURE = 6,    // 0..1
};
typedef int32_t clap_note_expression;

typedef struct clap_event_note_expression {
  clap_event_header_t header;
  clap_note_expression expression_id;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
} clap_event_note_expression_t;

// A new plain value for a parameter, optionally scoped to one note, key,
// channel or port (-1 = all).
typedef struct clap_event_param_value {
  clap_event_header_t header;
  clap_id param_id;
  void* cookie;  // the cookie from clap_param_info, handed back for a fast lookup
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
} clap_event_param_value_t;

// A modulation offset added on top of the parameter's value, in plain units.
typedef struct clap_event_param_mod {
  clap_event_header_t header;
  clap_id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double amount;
} clap_event_param_mod_t;

// The start or end of a user's edit (a knob drag), for undo grouping and
// automation recording.
typedef struct clap_event_param_gesture {
  clap_event_header_t header;
  clap_id param_id;
} clap_event_param_gesture_t;

// Which parts of clap_event_transport are valid, and the play state.
enum clap_transport_flags {
  CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
  CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
  CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
  CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
  CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
  CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
  CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
  CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

// The song position and tempo, both in the process call and as an event when
// they change inside a block.
typedef struct clap_event_transport {
  clap_event_header_t header;
  uint32_t flags;  // clap_transport_flags

  clap_beattime song_pos_beats;
  clap_sectime song_pos_seconds;

  double tempo;      // beats per minute
  double tempo_inc;  // tempo change per sample, until the next transport event

  clap_beattime loop_start_beats;
  clap_beattime loop_end_beats;
  clap_sectime loop_start_seconds;
  clap_sectime loop_end_seconds;

  clap_beattime bar_start;  // start of the current bar
  int32_t bar_number;       // counted from 0 at the song start

  uint16_t tsig_num;    // time signature numerator
  uint16_t tsig_denom;  // time signature denominator
} clap_event_transport_t;

// One short MIDI 1.0 message (status and up to two data bytes).
typedef struct clap_event_midi {
  clap_event_header_t header;
  uint16_t port_index;
  uint8_t data[3];
} clap_event_midi_t;

// A system-exclusive message; the buffer belongs to the sender and is valid
// for the process call only.
typedef struct clap_event_midi_sysex {
  clap_event_header_t header;
  uint16_t port_index;
  const uint8_t* buffer;
  uint32_t size;
} clap_event_midi_sysex_t;

// One MIDI 2.0 universal packet of up to four words.
typedef struct clap_event_midi2 {
  clap_event_header_t header;
  uint16_t port_index;
  uint32_t data[4];
} clap_event_midi2_t;

// The host's sorted, read-only list of events for one block.
typedef struct clap_input_events {
  void* ctx;  // owned by the host

  uint32_t(CLAP_ABI* size)(const struct clap_input_events* list);

  // The event at index, or null when the index is out of range.
  const clap_event_header_t*(CLAP_ABI* get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

// The host's list for events the plug-in emits. Events must be pushed in time
// order; the host copies each one. Answers false when the event cannot be
// taken (a full queue).
typedef struct clap_output_events {
  void* ctx;  // owned by the host

  bool(CLAP_ABI* try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

#ifdef __cplusplus
}
#endif
