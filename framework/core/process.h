#pragma once
// What the audio thread hands the plug-in: the output buffer, the block's note
// and MIDI events with their sample offsets, and the transport.

#include <cstdint>
#include <optional>
#include <span>

namespace framework {

enum class ProcessStatus : std::uint8_t {
  Error,
  Normal,     // the host may stop calling process once the output is silent
  KeepAlive,  // keep calling process even while the output is silent
};

enum class ProcessMode : std::uint8_t { Realtime, Buffered, Offline };

struct BufferConfig {
  float sample_rate = 44100.0f;
  std::uint32_t min_buffer_size = 1;
  std::uint32_t max_buffer_size = 4096;
  ProcessMode mode = ProcessMode::Realtime;
};

struct AudioIOLayout {
  std::uint32_t main_input_channels = 0;
  std::uint32_t main_output_channels = 2;
};

// One note or MIDI event. `note` is -1 when the host addressed all keys (or a
// key outside 0..127); channel and voice id are kept but the instrument ignores them.
struct NoteEvent {
  enum class Type : std::uint8_t {
    NoteOn,
    NoteOff,
    Choke,
    MidiChannelPressure,
    MidiPitchBend,
    MidiCC,
  };

  Type type = Type::NoteOn;
  std::uint32_t timing = 0;  // sample offset from the start of the buffer handed to process
  std::int16_t note = -1;
  std::uint8_t channel = 0;
  std::uint8_t cc = 0;       // controller number of a MidiCC
  std::int32_t voice_id = -1;
  float velocity = 0.0f;     // note-on and note-off, 0..1
  float value = 0.0f;        // pressure 0..1, pitch bend 0..1 (0.5 centre), CC 0..1

  bool has_note() const { return note >= 0 && note < 128; }
};

// The output of one (sub-)block: `channel_count` channels of `samples` samples.
struct AudioBuffer {
  float* const* channels = nullptr;
  std::uint32_t channel_count = 0;
  std::uint32_t samples = 0;
  std::uint32_t offset = 0;  // first sample of this sub-block within the channels

  float* channel(std::uint32_t c) const { return channels[c] + offset; }
};

struct Transport {
  std::optional<double> tempo;  // beats per minute
};

// The events of one (sub-)block, in time order, consumed front to back.
class ProcessContext {
 public:
  ProcessContext(std::span<const NoteEvent> events, Transport transport) : events_(events), transport_(transport) {}

  const Transport& transport() const { return transport_; }

  // The next event, if its timing is at most `sample`.
  const NoteEvent* next_event_until(std::uint32_t sample) {
    if (next_ < events_.size() && events_[next_].timing <= sample) return &events_[next_++];
    return nullptr;
  }
  // The next event whatever its timing.
  const NoteEvent* next_event() { return next_ < events_.size() ? &events_[next_++] : nullptr; }
  // The timing of the next event, or the largest timing when none is left:
  // the samples before it can run without looking at the queue.
  std::uint32_t next_timing() const { return next_ < events_.size() ? events_[next_].timing : UINT32_MAX; }

 private:
  std::span<const NoteEvent> events_;
  std::size_t next_ = 0;
  Transport transport_;
};

}  // namespace framework
