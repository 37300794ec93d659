/*
 * Loads the built Tolvanel.clap bundle, creates and activates one instance, and then drives it one
 * block at a time through its raw CLAP process call. Each call to process sorts the pending input
 * events, clears the output list, hands both to the plug-in with the two preallocated channel
 * buffers, and then empties the input list and advances the steady time by the frame count. Heap
 * calls are counted only around the plug-in's own process call.
 */
#include "session.h"

#include <stdexcept>

#include "counting_allocator.h"

namespace realtime {

// Any failure to load, create or activate throws. The plug-in is activated for blocks of 1 to
// max_block frames, and both channel buffers hold exactly max_block samples, so no block passed to
// process may be longer.
Session::Session(double rate, std::uint32_t max_block) : left_(max_block), right_(max_block) {
  library_ = tools::clap_host::Library::open(TOLVANEL_BUNDLE_DIR "/Tolvanel.clap");
  if (!library_) throw std::runtime_error("cannot load Tolvanel.clap");
  plugin_ = tools::clap_host::Plugin::create(library_, host_, "com.quillmere.tolvanel");
  if (!plugin_) throw std::runtime_error("cannot create the plug-in");
  infos_ = plugin_->param_infos();
  if (!plugin_->activate(rate, 1, max_block) || !plugin_->start_processing()) {
    throw std::runtime_error("cannot activate the plug-in");
  }
}

std::uint64_t Session::process(std::uint32_t frames, const clap_event_transport_t* transport) {
  in_.sort_by_time();
  out_.clear();
  float* channels[] = {left_.data(), right_.data()};
  clap_audio_buffer_t output{};
  output.data32 = channels;
  output.channel_count = 2;
  const clap_input_events_t input = in_.input();
  const clap_output_events_t output_events = out_.output();
  clap_process_t process{};
  process.steady_time = steady_time_;
  process.frames_count = frames;
  process.transport = transport;
  process.audio_outputs = &output;
  process.audio_outputs_count = 1;
  process.in_events = &input;
  process.out_events = &output_events;

  // Counting brackets only the plug-in's process call, so sorting events and building the process
  // structure stay out of the count.
  start_counting();
  plugin_->clap()->process(plugin_->clap(), &process);
  const std::uint64_t calls = stop_counting();
  steady_time_ += frames;
  in_.clear();
  return calls;
}

}  // namespace realtime
