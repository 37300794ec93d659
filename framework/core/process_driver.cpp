#include "framework/core/process_driver.h"

#include "framework/params/param.h"

namespace framework {

ProcessDriver::ProcessDriver(Plugin& plugin, std::size_t event_capacity) : plugin_(plugin) {
  events_.resize(event_capacity > 0 ? event_capacity : 1);
}

void ProcessDriver::begin(float* const* channels, std::uint32_t channel_count, std::uint32_t samples,
                          Transport transport) {
  channels_ = channel_count > 0 ? channels : nullptr;
  channel_count_ = channels_ != nullptr ? channel_count : 0;
  samples_ = samples;
  start_ = 0;
  ran_ = false;
  event_count_ = 0;
  transport_ = transport;
  status_ = ProcessStatus::Normal;
}

std::uint32_t ProcessDriver::clamp_time(std::uint32_t time) const {
  // An event at or past the end of the block still applies, on its last sample:
  // a lost note-off would leave a key stuck. Out-of-order events apply where
  // the block has got to.
  if (samples_ > 0 && time >= samples_) time = samples_ - 1;
  if (samples_ == 0) time = 0;
  return time < start_ ? start_ : time;
}

void ProcessDriver::run(std::uint32_t time) {
  AudioBuffer buffer{channels_, channel_count_, time - start_, start_};
  ProcessContext context(std::span<const NoteEvent>(events_.data(), event_count_), transport_);
  status_ = plugin_.process(buffer, context);
  ran_ = true;
  event_count_ = 0;
  start_ = time;
}

void ProcessDriver::note(NoteEvent event) {
  const std::uint32_t time = clamp_time(event.timing);
  if (event_count_ == events_.size()) run_until(time, true);
  event.timing = time - start_;
  events_[event_count_++] = event;
}

void ProcessDriver::param_value(std::uint32_t time, Param& param, float normalized, float sample_rate) {
  run_until(clamp_time(time), false);
  if (param.set_normalized_value(normalized)) param.update_smoother(sample_rate, false);
}

void ProcessDriver::param_modulation(std::uint32_t time, Param& param, float offset, float sample_rate) {
  run_until(clamp_time(time), false);
  param.set_modulation_offset(offset);
  param.update_smoother(sample_rate, false);
}

void ProcessDriver::set_tempo(std::uint32_t time, double tempo) {
  run_until(clamp_time(time), false);
  transport_.tempo = tempo;
}

ProcessStatus ProcessDriver::end() {
  // A block of zero samples still reaches the plug-in once, so its events apply.
  run_until(samples_, !ran_ || event_count_ > 0);
  return status_;
}

}  // namespace framework
