// The argument of one process call and what the plug-in answers.
#pragma once

#include "framework/clap/abi/audio_buffer.h"
#include "framework/clap/abi/events.h"
#include "framework/clap/abi/macros.h"

#ifdef __cplusplus
extern "C" {
#endif

// Process results.
enum {
  // Processing failed; the output buffers are to be discarded.
  CLAP_PROCESS_ERROR = 0,
  // Keep calling process, whatever the input.
  CLAP_PROCESS_CONTINUE = 1,
  // Keep calling while the input is not silent.
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  // Keep calling until the plug-in's tail (see the tail extension) has ended.
  CLAP_PROCESS_TAIL = 3,
  // Nothing to do until a new event arrives or the input changes.
  CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

typedef struct clap_process {
  // A sample counter that keeps increasing while processing runs, or -1 when
  // the host has none.
  int64_t steady_time;

  uint32_t frames_count;  // samples in every buffer of this call

  // Position and tempo at the block start, or null (for example while the
  // host is not playing a timeline, or in a free-running render).
  const clap_event_transport_t* transport;

  // One buffer per port, in the order of the audio-ports extension. Inputs
  // and outputs may share memory when processing in place.
  const clap_audio_buffer_t* audio_inputs;
  clap_audio_buffer_t* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;

  const clap_input_events_t* in_events;    // sorted by time
  const clap_output_events_t* out_events;  // must be filled in time order
} clap_process_t;

#ifdef __cplusplus
}
#endif
