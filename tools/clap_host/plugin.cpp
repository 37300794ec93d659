/*
 * Drives one clap_plugin_t through the host-side lifecycle, with active_ and processing_ recording
 * which calls the plug-in has accepted: create and init, activate, start_processing, process, then
 * the same steps in reverse. Output audio lives in host-owned vectors built at activate. Each
 * process prefills them and hands the plug-in per-port clap_audio_buffer_t views, and output reads
 * back the last block. Extension helpers find the plug-in's extension through ExtensionIds and
 * answer empty when it is absent; state passes through MemoryOStream and MemoryIStream.
 */
#include "tools/clap_host/plugin.h"

#include <algorithm>
#include <cstring>

namespace tools::clap_host {
namespace {

void fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
}

}  // namespace

std::unique_ptr<Plugin> Plugin::create(std::shared_ptr<Library> library, Host& host,
                                       const std::string& plugin_id, std::string* error) {
  // A null library and a library without a plug-in factory get the same error.
  const clap_plugin_factory_t* factory = library ? library->plugin_factory() : nullptr;
  if (!factory) {
    fail(error, "the library offers no plug-in factory");
    return nullptr;
  }
  const clap_plugin_t* plugin = factory->create_plugin(factory, host.clap(), plugin_id.c_str());
  if (!plugin) {
    fail(error, "the factory created no plug-in for id " + plugin_id);
    return nullptr;
  }
  if (!plugin->init(plugin)) {
    // The plug-in was handed out by create_plugin, so it is destroyed even though its init failed.
    plugin->destroy(plugin);
    fail(error, "init of " + plugin_id + " failed");
    return nullptr;
  }
  // The Library reference moves into the Plugin and keeps the code loaded until the destructor's
  // destroy call has run.
  return std::unique_ptr<Plugin>(new Plugin(std::move(library), host, plugin));
}

Plugin::Plugin(std::shared_ptr<Library> library, Host& host, const clap_plugin_t* plugin)
    : library_(std::move(library)), host_(host), plugin_(plugin) {}

Plugin::~Plugin() {
  // Unwinds in reverse order. Each call returns at once when its state was never reached, so
  // destroying a plug-in that was only created makes just the destroy call.
  stop_processing();
  deactivate();
  plugin_->destroy(plugin_);
}

bool Plugin::set_output_ports(std::vector<uint32_t> channel_counts) {
  // buffers_ is built from the layout at activate and process keeps using it, so a change is only
  // accepted while inactive.
  if (active_) return false;
  output_ports_ = std::move(channel_counts);
  return true;
}

bool Plugin::activate(double sample_rate, uint32_t min_frames, uint32_t max_frames) {
  if (active_ || min_frames > max_frames) return false;

  // The buffers are the host's, made before the plug-in may ask for audio.
  channels_.clear();
  // Example: ports {2, 1} make three channels of max_frames zeros; port 0 points at channels 0 and
  // 1, and port 1 at channel 2.
  channel_ptrs_.assign(output_ports_.size(), {});
  buffers_.assign(output_ports_.size(), clap_audio_buffer_t{});
  for (uint32_t count : output_ports_)
    for (uint32_t c = 0; c < count; ++c) channels_.emplace_back(max_frames, 0.0f);
  size_t next = 0;
  for (size_t port = 0; port < output_ports_.size(); ++port) {
    for (uint32_t c = 0; c < output_ports_[port]; ++c)
      channel_ptrs_[port].push_back(channels_[next++].data());
    // A port with zero channels gets a null data32 rather than a pointer into an empty vector.
    buffers_[port].data32 = channel_ptrs_[port].empty() ? nullptr : channel_ptrs_[port].data();
    buffers_[port].channel_count = output_ports_[port];
  }

  // If the plug-in refuses, the buffers stay rebuilt but active_ stays false, so start_processing
  // and therefore process stay refused.
  if (!plugin_->activate(plugin_, sample_rate, min_frames, max_frames)) return false;
  active_ = true;
  sample_rate_ = sample_rate;
  max_frames_ = max_frames;
  // steady_time restarts at 0 with each activation.
  steady_time_ = 0;
  last_frames_ = 0;
  return true;
}

void Plugin::deactivate() {
  if (!active_) return;
  // A plug-in must leave processing before it is deactivated, so that happens first.
  stop_processing();
  plugin_->deactivate(plugin_);
  active_ = false;
}

bool Plugin::start_processing() {
  if (!active_ || processing_) return false;
  // Records the calling thread on host_ as the audio thread before the plug-in is called.
  host_.set_audio_thread(std::this_thread::get_id());
  // processing_ follows the plug-in's answer, so after a refused start process keeps answering
  // CLAP_PROCESS_ERROR.
  processing_ = plugin_->start_processing(plugin_);
  return processing_;
}

void Plugin::stop_processing() {
  if (!processing_) return;
  host_.set_audio_thread(std::this_thread::get_id());
  plugin_->stop_processing(plugin_);
  processing_ = false;
}

void Plugin::reset() {
  if (!active_) return;
  plugin_->reset(plugin_);
}

clap_process_status Plugin::process(uint32_t frames, const EventList& in, EventList& out,
                                    const clap_event_transport_t* transport) {
  // A block of 0 frames passes. A longer block than max_frames would run past the channel vectors
  // that activate sized.
  if (!processing_ || frames > max_frames_) return CLAP_PROCESS_ERROR;
  host_.set_audio_thread(std::this_thread::get_id());

  // Only the first frames samples of each channel are filled; output exposes exactly that many
  // through last_frames_.
  for (std::vector<float>& channel : channels_) std::fill_n(channel.begin(), frames, output_fill_);
  // Cleared each block, since the plug-in may have set bits in the previous one.
  for (clap_audio_buffer_t& buffer : buffers_) buffer.constant_mask = 0;

  // block points at these locals, so they are valid only until this function returns.
  const clap_input_events_t in_events = in.input();
  const clap_output_events_t out_events = out.output();
  clap_process_t block{};
  block.steady_time = steady_time_;
  block.frames_count = frames;
  block.transport = transport;
  block.audio_outputs = buffers_.empty() ? nullptr : buffers_.data();
  block.audio_outputs_count = static_cast<uint32_t>(buffers_.size());
  block.in_events = &in_events;
  block.out_events = &out_events;

  const clap_process_status status = plugin_->process(plugin_, &block);
  // Advances whatever status the plug-in answered. Example: blocks of 256 and then 128 frames see
  // steady times 0 and 256 and leave 384.
  steady_time_ += frames;
  last_frames_ = frames;
  return status;
}

clap_process_status Plugin::process(uint32_t frames) {
  // idle_out_ is cleared so that it holds only this block's events; idle_in_ is passed unchanged.
  idle_out_.clear();
  return process(frames, idle_in_, idle_out_);
}

std::span<const float> Plugin::output(uint32_t port, uint32_t channel) const {
  // An out-of-range port or channel gives an empty span. Before any block last_frames_ is 0, so
  // the span is empty then as well.
  if (port >= buffers_.size() || channel >= buffers_[port].channel_count) return {};
  return {buffers_[port].data32[channel], last_frames_};
}

bool Plugin::run_main_thread_callback() {
  if (!host_.take_callback_request()) return false;
  plugin_->on_main_thread(plugin_);
  return true;
}

void Plugin::fire_timers() {
  const auto* timers = extension<clap_plugin_timer_support_t>();
  if (!timers) return;
  // Each recorded timer fires once per call, and no elapsed time is checked.
  for (const Timer& timer : host_.calls().timers) timers->on_timer(plugin_, timer.id);
}

const void* Plugin::extension(const char* id) const { return plugin_->get_extension(plugin_, id); }

std::vector<clap_param_info_t> Plugin::param_infos() const {
  std::vector<clap_param_info_t> infos;
  const auto* params = extension<clap_plugin_params_t>();
  if (!params) return infos;
  const uint32_t count = params->count(plugin_);
  for (uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    // An index whose get_info fails is skipped, so infos may be shorter than count and its
    // positions need not match the plug-in's indices.
    if (params->get_info(plugin_, i, &info)) infos.push_back(info);
  }
  return infos;
}

std::optional<double> Plugin::param_value(clap_id param_id) const {
  const auto* params = extension<clap_plugin_params_t>();
  double value = 0.0;
  if (!params || !params->get_value(plugin_, param_id, &value)) return std::nullopt;
  return value;
}

std::optional<std::string> Plugin::value_to_text(clap_id param_id, double value) const {
  const auto* params = extension<clap_plugin_params_t>();
  // Zeroed so that a plug-in that reports success without writing anything gives an empty string.
  char text[CLAP_NAME_SIZE] = {};
  if (!params || !params->value_to_text(plugin_, param_id, value, text, sizeof(text)))
    return std::nullopt;
  // A plug-in that fills the buffer to the brim without a terminator must
  // not make us read past it.
  return std::string(text, strnlen(text, sizeof(text)));
}

std::optional<double> Plugin::text_to_value(clap_id param_id, const std::string& text) const {
  const auto* params = extension<clap_plugin_params_t>();
  double value = 0.0;
  if (!params || !params->text_to_value(plugin_, param_id, text.c_str(), &value))
    return std::nullopt;
  return value;
}

bool Plugin::flush_params(const EventList& in, EventList& out) {
  const auto* params = extension<clap_plugin_params_t>();
  if (!params || processing_) return false;
  const clap_input_events_t in_events = in.input();
  const clap_output_events_t out_events = out.output();
  params->flush(plugin_, &in_events, &out_events);
  return true;
}

std::optional<std::vector<uint8_t>> Plugin::save_state(const WriteOptions& options) const {
  const auto* state = extension<clap_plugin_state_t>();
  if (!state) return std::nullopt;
  MemoryOStream stream(options);
  // A failed save discards whatever bytes were written.
  if (!state->save(plugin_, stream.clap())) return std::nullopt;
  return stream.take_bytes();
}

bool Plugin::load_state(std::span<const uint8_t> bytes, const ReadOptions& options) {
  const auto* state = extension<clap_plugin_state_t>();
  if (!state) return false;
  // The stream reads the span in place, and the span outlives this call.
  MemoryIStream stream(bytes, options);
  return state->load(plugin_, stream.clap());
}

}  // namespace tools::clap_host
