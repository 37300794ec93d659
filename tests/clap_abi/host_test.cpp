// The host loader against a tiny fake .clap: load, create, activate, process,
// state through awkward streams, and unload; plus the host object's own
// extension switches and thread bookkeeping.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

// Must equal `plugin_id` and `gain_id` in `fake_plugin.cpp`.
constexpr char fake_id[] = "test.fake-gain";
constexpr clap_id gain_id = 1;

// Uses EXPECT rather than ASSERT so that it still returns a pointer; callers assert on it
// themselves.
std::shared_ptr<Library> open_fake() {
  std::string error;
  auto library = Library::open(FAKE_CLAP_PATH, &error);
  EXPECT_TRUE(library) << error;
  return library;
}

bool has_log_line(const Host& host, const std::string& text) {
  // Takes its own copy of the host's recorded log and looks for a line exactly equal to `text`.
  const auto log = host.calls().log;
  return std::any_of(log.begin(), log.end(), [&](const LogLine& l) { return l.message == text; });
}

TEST(ClapHostLibrary, ListsAndCreatesOnlyTheOfferedPlugin) {
  auto library = open_fake();
  ASSERT_TRUE(library);
  const auto descriptors = library->descriptors();
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_STREQ(descriptors[0]->id, fake_id);

  Host host;
  std::string error;
  // "test.fake" is only a prefix of the offered id, so creation must fail, and the error must name
  // the id that was asked for.
  EXPECT_FALSE(Plugin::create(library, host, "test.fake", &error));
  EXPECT_NE(error.find("test.fake"), std::string::npos);

  auto plugin = Plugin::create(library, host, fake_id, &error);
  ASSERT_TRUE(plugin) << error;
  EXPECT_TRUE(has_log_line(host, "init"));
  ASSERT_EQ(plugin->param_infos().size(), 1u);
  EXPECT_STREQ(plugin->param_infos()[0].module, "Main");
  EXPECT_EQ(plugin->value_to_text(gain_id, 0.25), "0.25");
  EXPECT_EQ(plugin->text_to_value(gain_id, "0.75"), 0.75);
  // Id 2 is unknown to the fake, whose `text_to_value` then returns false, so no value comes back.
  EXPECT_FALSE(plugin->text_to_value(gain_id + 1, "0.75"));
}

TEST(ClapHostLibrary, ReportsWhyALibraryCannotBeUsed) {
  std::string error;
  EXPECT_FALSE(Library::open("/nonexistent/none.clap", &error));
  EXPECT_NE(error.find("cannot load"), std::string::npos);
  // A real shared library that is no plug-in.
  EXPECT_FALSE(Library::open("libm.so.6", &error));
  EXPECT_NE(error.find("no clap_entry"), std::string::npos);
}

TEST(ClapHostLibrary, UnloadsWhenThePluginAndLibraryAreGone) {
  {
    auto library = open_fake();
    Host host;
    auto plugin = Plugin::create(library, host, fake_id);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->activate(48000, 1, 64));
    ASSERT_TRUE(plugin->start_processing());
    library.reset();  // the plug-in alone keeps the code loaded
    EXPECT_EQ(plugin->process(64), CLAP_PROCESS_CONTINUE);
    // Destroying a processing instance unwinds it first.
  }
#if !defined(__SANITIZE_ADDRESS__)  // there libraries stay mapped on purpose
  // With `RTLD_NOLOAD`, `dlopen` returns null only when the library is no longer mapped, which
  // shows that releasing the plug-in and the library unloaded the code.
  EXPECT_EQ(dlopen(FAKE_CLAP_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
#endif
}

TEST(ClapHostPlugin, ProcessesEventsAtTheirOffsetsAndCapturesOutput) {
  auto library = open_fake();
  Host host;
  auto plugin = Plugin::create(library, host, fake_id);
  ASSERT_TRUE(plugin);
  // A process call before activation must be refused by the host wrapper with an error, without
  // calling the plug-in.
  EXPECT_EQ(plugin->process(16), CLAP_PROCESS_ERROR)
      << "process before activation reached the plug-in";
  ASSERT_TRUE(plugin->activate(48000, 1, 128));
  // The fake's `activate` asked for exactly one callback: the first run delivers it and the second
  // finds nothing pending.
  EXPECT_TRUE(plugin->run_main_thread_callback());
  EXPECT_FALSE(plugin->run_main_thread_callback());
  EXPECT_TRUE(has_log_line(host, "main thread callback"));
  ASSERT_TRUE(plugin->start_processing());

  EventList in, out;
  // Pushed at times 64, 10 and 100, so the list starts out of order; sorting gives 10, 64, 100,
  // and the fake needs time order to place the gain change.
  in.push(param_value(64, gain_id, 0.25));
  in.push(note_on(10, 60, 0.8));
  in.push(note_off(100, 60));
  EXPECT_FALSE(in.is_sorted_by_time());
  in.sort_by_time();
  ASSERT_TRUE(in.is_sorted_by_time());

  const clap_event_transport_t at_120 = transport(120.0);
  EXPECT_EQ(plugin->process(128, in, out, &at_120), CLAP_PROCESS_CONTINUE);
  // 129 frames exceeds the 128-frame maximum given to `activate`, so the block must be refused.
  EXPECT_EQ(plugin->process(129), CLAP_PROCESS_ERROR) << "a block longer than max_frames";

  for (uint32_t channel = 0; channel < 2; ++channel) {
    const auto samples = plugin->output(0, channel);
    ASSERT_EQ(samples.size(), 128u);
    // Frame 63 still carries the default 0.5, and frames 64 onward carry the 0.25 set by the event
    // at time 64; this holds on both channels of port 0.
    EXPECT_EQ(samples[63], 0.5f);
    EXPECT_EQ(samples[64], 0.25f);
    EXPECT_EQ(samples[127], 0.25f);
  }
  // Only the two note events are echoed; the parameter event is consumed.
  ASSERT_EQ(out.size(), 2u);
  const auto* on = out.get_as<clap_event_note_t>(0, CLAP_EVENT_NOTE_ON);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->header.time, 10u);
  EXPECT_EQ(on->key, 60);
  EXPECT_DOUBLE_EQ(on->velocity, 0.8);
  EXPECT_TRUE(out.get_as<clap_event_note_t>(1, CLAP_EVENT_NOTE_OFF));
  EXPECT_FALSE(out.get_as<clap_event_note_t>(1, CLAP_EVENT_NOTE_ON));
  EXPECT_EQ(plugin->param_value(gain_id), 0.25);

  // The output layout may change only while inactive.
  EXPECT_FALSE(plugin->set_output_ports({1})) << "layout changed while active";
}

TEST(ClapHostPlugin, PresentsEveryOutputLayout) {
  auto library = open_fake();
  Host host;
  // No ports at all, one port with zero channels, mono, stereo, and a stereo port followed by a
  // mono one.
  const std::vector<std::vector<uint32_t>> layouts = {{}, {0}, {1}, {2}, {2, 1}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(testing::PrintToString(layout));
    auto plugin = Plugin::create(library, host, fake_id);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->set_output_ports(layout));
    // The buffers are pre-filled with -1, so finding only 0.5 afterwards shows that the plug-in
    // wrote every sample of every channel.
    plugin->set_output_fill(-1.0f);
    ASSERT_TRUE(plugin->activate(44100, 1, 32));
    ASSERT_TRUE(plugin->start_processing());
    EXPECT_EQ(plugin->process(32), CLAP_PROCESS_CONTINUE);
    // A zero-frame block in between must also succeed.
    EXPECT_EQ(plugin->process(0), CLAP_PROCESS_CONTINUE);
    ASSERT_EQ(plugin->process(32), CLAP_PROCESS_CONTINUE);
    for (uint32_t port = 0; port < layout.size(); ++port)
      for (uint32_t channel = 0; channel < layout[port]; ++channel) {
        const auto samples = plugin->output(port, channel);
        ASSERT_EQ(samples.size(), 32u);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return s == 0.5f; }));
      }
    // A port index one past the last one yields no samples rather than failing.
    EXPECT_TRUE(plugin->output(static_cast<uint32_t>(layout.size()), 0).empty());
  }
}

TEST(ClapHostPlugin, StateSurvivesAwkwardStreamsAndFailsOnBrokenOnes) {
  auto library = open_fake();
  Host host;
  auto source = Plugin::create(library, host, fake_id);
  auto target = Plugin::create(library, host, fake_id);
  ASSERT_TRUE(source && target);

  EventList in, out;
  in.push(param_value(0, gain_id, 0.125));
  // Flushing sets the gain to 0.125 without activation; `params_flush` in the fake applies the
  // event directly.
  ASSERT_TRUE(source->flush_params(in, out));

  WriteOptions chunks_of_3;
  chunks_of_3.max_chunk = 3;
  // Writes capped at 3 bytes take the fake's save loop through 3 + 3 + 2 bytes; the 1-byte reads
  // below take eight calls.
  const auto saved = source->save_state(chunks_of_3);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), sizeof(double));
  ReadOptions single_bytes;
  single_bytes.max_chunk = 1;
  ASSERT_TRUE(target->load_state(*saved, single_bytes));
  EXPECT_EQ(target->param_value(gain_id), 0.125);

  WriteOptions error_after_5, full_at_once;
  // One stream fails once 5 of the 8 bytes are written; the other returns 0 at the first write,
  // which the fake also treats as failure.
  error_after_5.fail_after = 5;
  full_at_once.fail_after = 0;
  full_at_once.fail_with_zero = true;
  EXPECT_FALSE(source->save_state(error_after_5));
  EXPECT_FALSE(source->save_state(full_at_once));

  ReadOptions ends_after_7, error_after_4;
  // A stream ending after 7 bytes leaves the load one byte short. Reading in 2-byte chunks with an
  // error after 4 bytes fails on the third read.
  ends_after_7.end_after = 7;
  error_after_4.max_chunk = 2;
  error_after_4.error_after = 4;
  EXPECT_FALSE(target->load_state(*saved, ends_after_7));
  EXPECT_FALSE(target->load_state(*saved, error_after_4));
  // The fake copies into the gain only after a complete read, so both failed loads keep 0.125.
  EXPECT_EQ(target->param_value(gain_id), 0.125) << "a failed load changed the value";
}

TEST(ClapHostObject, OffersOnlyTheExtensionsSwitchedOn) {
  // The test expects a default `Host` to offer each of these 11 ids and a `HostOptions::none()`
  // host to offer none of them.
  const char* const ids[] = {
      CLAP_EXT_LOG,           CLAP_EXT_THREAD_CHECK,      CLAP_EXT_PARAMS,
      CLAP_EXT_STATE,         CLAP_EXT_LATENCY,           CLAP_EXT_GUI,
      CLAP_EXT_TRACK_INFO,    CLAP_EXT_TRACK_INFO_COMPAT, CLAP_EXT_VOICE_INFO,
      CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT};
  Host full;
  Host bare(HostOptions::none());
  for (const char* id : ids) {
    EXPECT_TRUE(full.clap()->get_extension(full.clap(), id)) << id;
    EXPECT_FALSE(bare.clap()->get_extension(bare.clap(), id)) << id;
  }
  EXPECT_FALSE(full.clap()->get_extension(full.clap(), "clap.unknown"));
  // An unknown id and a null id must both yield nullptr rather than failing.
  EXPECT_FALSE(full.clap()->get_extension(full.clap(), nullptr));
}

TEST(ClapHostObject, AnswersThreadChecksAndFlagsCallsFromTheWrongThread) {
  Host host;
  const clap_host_t* h = host.clap();
  const auto* check =
      static_cast<const clap_host_thread_check_t*>(h->get_extension(h, CLAP_EXT_THREAD_CHECK));
  const auto* params = static_cast<const clap_host_params_t*>(h->get_extension(h, CLAP_EXT_PARAMS));
  const auto* timers =
      static_cast<const clap_host_timer_support_t*>(h->get_extension(h, CLAP_EXT_TIMER_SUPPORT));
  ASSERT_TRUE(check && params && timers);

  // The test thread counts as the main thread, and before `set_audio_thread` no thread counts as
  // the audio thread.
  EXPECT_TRUE(check->is_main_thread(h));
  EXPECT_FALSE(check->is_audio_thread(h));
  clap_id timer = CLAP_INVALID_ID;
  EXPECT_TRUE(timers->register_timer(h, 30, &timer));
  params->rescan(h, CLAP_PARAM_RESCAN_VALUES);
  // A timer registration and a value rescan from the main thread must record no violation.
  EXPECT_TRUE(host.calls().violations.empty());

  std::thread audio([&] {
    // Marks this new thread as the audio thread; the checks after it must flip accordingly.
    host.set_audio_thread(std::this_thread::get_id());
    EXPECT_FALSE(check->is_main_thread(h));
    EXPECT_TRUE(check->is_audio_thread(h));
    params->rescan(h, CLAP_PARAM_RESCAN_ALL);
    params->request_flush(h);
    h->request_process(h);
  });
  audio.join();

  const HostCalls calls = host.calls();
  // Of the three calls made from the audio thread, two must be recorded as violations, while the
  // rescan still shows up in `param_rescans` and the process request in `process_requests`.
  EXPECT_EQ(calls.violations.size(), 2u);
  EXPECT_EQ(calls.param_rescans, (std::vector<clap_param_rescan_flags>{CLAP_PARAM_RESCAN_VALUES,
                                                                       CLAP_PARAM_RESCAN_ALL}));
  EXPECT_EQ(calls.process_requests, 1u);
  ASSERT_EQ(calls.timers.size(), 1u);
  EXPECT_EQ(calls.timers[0].period_ms, 30u);
  // Unregistering succeeds once; a second call with the same id must fail.
  EXPECT_TRUE(timers->unregister_timer(h, timer));
  EXPECT_FALSE(timers->unregister_timer(h, timer));
}

}  // namespace
}  // namespace tools::clap_host
