// The built Tolvanel.clap, loaded and driven the way hosts do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <span>
#include <sstream>

#include "framework/clap/state_stream.h"
#include "support/text_round_trip.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

// The only id the factory accepts: FactoryAndDescriptor checks that a prefix, a longer id, the
// empty string and an upper-case copy each create nothing.
constexpr const char* kPluginId = "com.quillmere.tolvanel";

// The plug-in's own log, sent to a file for the whole run (the library reads the
// environment once, when a host first initialises its entry).
const std::string& log_path() {
  // A function-local static runs this lambda once per process, so the old log is removed and the
  // variables are set before anything reads them, and every later call returns the same path.
  static const std::string path = [] {
    // The process id gives concurrent test processes separate log files.
    std::string p = ::testing::TempDir() + "tolvanel-clap-test-" + std::to_string(::getpid()) + ".log";
    // Removing a leftover file makes the log searches below see only lines from this run.
    std::remove(p.c_str());
    setenv("TOLVANEL_LOG", p.c_str(), 1);
    setenv("TOLVANEL_LOG_LEVEL", "trace", 1);
    return p;
  }();
  return path;
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened gives an empty string, so the later find and compare checks fail
  // instead of throwing.
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::shared_ptr<Library> open_library() {
  // Called only for its side effect: the log variables must be in the environment before the
  // library is opened and initialised.
  log_path();
  std::string error;
  auto library = Library::open(TOLVANEL_BUNDLE_DIR "/Tolvanel.clap", &error);
  EXPECT_TRUE(library) << error;
  return library;
}

ReadOptions chunked(std::uint64_t bytes) {
  ReadOptions options;
  options.max_chunk = bytes;
  return options;
}
ReadOptions ending_after(std::uint64_t bytes) {
  ReadOptions options;
  options.end_after = bytes;
  return options;
}
ReadOptions failing_after(std::uint64_t bytes) {
  ReadOptions options;
  options.error_after = bytes;
  return options;
}
WriteOptions writes_failing_after(std::uint64_t bytes, bool with_zero = false) {
  WriteOptions options;
  options.fail_after = bytes;
  options.fail_with_zero = with_zero;
  return options;
}

// A stream whose length field says `length`, whatever the document's size.
std::vector<std::uint8_t> framed(std::string_view document, std::uint64_t length) {
  std::vector<std::uint8_t> bytes = framework::clap::framed_state(document);
  const auto field = framework::clap::state_length_field(length);
  std::copy(field.begin(), field.end(), bytes.begin());
  return bytes;
}

class ClapPlugin : public ::testing::Test {
 protected:
  // Members initialise in declaration order: library, then host, then a plugin made from both, so
  // this order must stay.
  std::shared_ptr<Library> library = open_library();
  Host host;
  std::unique_ptr<Plugin> plugin = Plugin::create(library, host, kPluginId);

  // Strips the 8-byte length prefix that save_state puts ahead of the document, so that
  // comparisons see only the text.
  std::string saved_document() {
    const auto bytes = plugin->save_state();
    EXPECT_TRUE(bytes && bytes->size() >= 8);
    return std::string(bytes->begin() + 8, bytes->end());
  }
};

TEST(ClapEntry, FactoryAndDescriptor) {
  auto library = open_library();
  ASSERT_TRUE(library);
  const clap_plugin_entry_t& entry = library->entry();
  EXPECT_EQ(entry.clap_version.major, 1u);
  EXPECT_EQ(entry.clap_version.minor, 2u);
  EXPECT_EQ(entry.clap_version.revision, 2u);
  // A prefix of the factory id and a longer string must both be refused, and so must a null id.
  EXPECT_EQ(entry.get_factory("clap.plugin-factor"), nullptr);
  EXPECT_EQ(entry.get_factory("clap.plugin-factory.x"), nullptr);
  EXPECT_EQ(entry.get_factory(nullptr), nullptr);

  const auto descriptors = library->descriptors();
  ASSERT_EQ(descriptors.size(), 1u);
  const clap_plugin_descriptor_t& d = *descriptors[0];
  EXPECT_STREQ(d.id, kPluginId);
  EXPECT_STREQ(d.name, "Tolvanel");
  EXPECT_STREQ(d.vendor, "Quillmere");
  EXPECT_STREQ(d.version, "0.1.0");
  EXPECT_STREQ(d.description, "Tolvanel \u2014 transistor combo organs, computed, no samples");
  EXPECT_EQ(d.support_url, nullptr);
  // Compared by content, so the two links only need to hold the same string.
  EXPECT_STREQ(d.url, d.manual_url);
  ASSERT_NE(d.features, nullptr);
  EXPECT_STREQ(d.features[0], "instrument");
  EXPECT_STREQ(d.features[1], "synthesizer");
  EXPECT_STREQ(d.features[2], "stereo");
  EXPECT_EQ(d.features[3], nullptr);

  // A host that offers no extensions; create_plugin still refuses a null host pointer.
  Host host(HostOptions::none());
  const clap_plugin_factory_t* factory = library->plugin_factory();
  for (const char* id : {"com.quillmere.tolvane", "com.quillmere.tolvanel2", "", "COM.QUILLMERE.TOLVANEL"}) {
    EXPECT_EQ(factory->create_plugin(factory, host.clap(), id), nullptr) << id;
  }
  EXPECT_EQ(factory->create_plugin(factory, host.clap(), nullptr), nullptr);
  EXPECT_EQ(factory->create_plugin(factory, nullptr, kPluginId), nullptr);
}

TEST(ClapEntry, AHostThatOffersNothingStillGetsAWorkingPlugin) {
  auto library = open_library();
  Host host(HostOptions::none());
  auto plugin = Plugin::create(library, host, kPluginId);
  ASSERT_TRUE(plugin);
  // A sample rate of 48000 with blocks of 1 to 256 frames.
  ASSERT_TRUE(plugin->activate(48000, 1, 256));
  ASSERT_TRUE(plugin->start_processing());
  EXPECT_EQ(plugin->process(256), CLAP_PROCESS_CONTINUE);
  EXPECT_TRUE(plugin->save_state());
}

TEST_F(ClapPlugin, PortsAndExtensions) {
  const auto* audio_ports = plugin->extension<clap_plugin_audio_ports_t>();
  ASSERT_NE(audio_ports, nullptr);
  // true asks for input ports: an instrument has no audio input and one stereo main output, while
  // its note ports are the reverse.
  EXPECT_EQ(audio_ports->count(plugin->clap(), true), 0u);
  ASSERT_EQ(audio_ports->count(plugin->clap(), false), 1u);
  clap_audio_port_info_t port{};
  ASSERT_TRUE(audio_ports->get(plugin->clap(), 0, false, &port));
  EXPECT_STREQ(port.name, "Output");
  EXPECT_EQ(port.channel_count, 2u);
  EXPECT_STREQ(port.port_type, CLAP_PORT_STEREO);
  EXPECT_EQ(port.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);

  const auto* note_ports = plugin->extension<clap_plugin_note_ports_t>();
  ASSERT_NE(note_ports, nullptr);
  EXPECT_EQ(note_ports->count(plugin->clap(), false), 0u);
  ASSERT_EQ(note_ports->count(plugin->clap(), true), 1u);
  clap_note_port_info_t note{};
  ASSERT_TRUE(note_ports->get(plugin->clap(), 0, true, &note));
  EXPECT_STREQ(note.name, "Note Input");
  EXPECT_EQ(note.id, 0u);
  EXPECT_EQ(note.supported_dialects, std::uint32_t(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI));
  EXPECT_EQ(note.preferred_dialect, std::uint32_t(CLAP_NOTE_DIALECT_CLAP));

  // The compat ids of remote controls and track info must resolve as well as the current ones; an
  // unknown id and a null id give null.
  for (const char* id : {CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_LATENCY, CLAP_EXT_TAIL, CLAP_EXT_RENDER,
                         CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_REMOTE_CONTROLS_COMPAT, CLAP_EXT_TRACK_INFO,
                         CLAP_EXT_TRACK_INFO_COMPAT, CLAP_EXT_STATE, CLAP_EXT_PARAMS}) {
    EXPECT_NE(plugin->extension(id), nullptr) << id;
  }
  EXPECT_EQ(plugin->extension("clap.unknown"), nullptr);
  EXPECT_EQ(plugin->clap()->get_extension(plugin->clap(), nullptr), nullptr);
  const auto* latency = plugin->extension<clap_plugin_latency_t>();
  EXPECT_EQ(latency->get(plugin->clap()), 0u);
}

TEST_F(ClapPlugin, SilentFiniteBlocksAtSeveralRates) {
  // The rates include the extremes of 8 kHz and 192 kHz; each pass has to stop processing and then
  // deactivate before it can activate at the next rate.
  for (const double rate : {44100.0, 48000.0, 96000.0, 8000.0, 192000.0}) {
    ASSERT_TRUE(plugin->activate(rate, 1, 1024)) << rate;
    ASSERT_TRUE(plugin->start_processing());
    // A zero-frame block must also return CONTINUE.
    for (const std::uint32_t frames : {1u, 64u, 1024u, 0u}) {
      EXPECT_EQ(plugin->process(frames), CLAP_PROCESS_CONTINUE);
      for (std::uint32_t c = 0; c < 2; ++c) {
        for (const float x : plugin->output(0, c)) ASSERT_TRUE(std::isfinite(x));
      }
    }
    plugin->stop_processing();
    plugin->deactivate();
  }
}

TEST_F(ClapPlugin, ParameterInfoMatchesTheTable) {
  // id, name, module, max, default, flags: one line per parameter, in order.
  std::istringstream table(read_file(TOLVANEL_TEST_DATA "/clap_param_infos.tsv"));
  std::string line;
  // One header line comes first, then one row per parameter in the order param_infos reports them.
  std::getline(table, line);  // header
  const auto infos = plugin->param_infos();
  std::size_t index = 0;
  while (std::getline(table, line)) {
    ASSERT_LT(index, infos.size());
    std::istringstream fields(line);
    std::string id, name, module, max, def, flags;
    std::getline(fields, id, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, module, '\t');
    std::getline(fields, max, '\t');
    std::getline(fields, def, '\t');
    std::getline(fields, flags, '\t');
    const clap_param_info_t& info = infos[index++];
    EXPECT_EQ(info.id, std::stoul(id)) << name;
    EXPECT_EQ(info.name, name);
    EXPECT_EQ(info.module, module) << name;
    EXPECT_EQ(info.min_value, 0.0) << name;
    EXPECT_EQ(info.max_value, std::stod(max)) << name;
    // The table stores printed decimals, so the default is checked within 1e-7, while the value
    // read from the plugin must equal info.default_value exactly.
    EXPECT_NEAR(info.default_value, std::stod(def), 1e-7) << name;
    // The flags column is written in hexadecimal.
    EXPECT_EQ(info.flags, std::stoul(flags, nullptr, 16)) << name;
    EXPECT_EQ(plugin->param_value(info.id).value_or(-1.0), info.default_value) << name;
  }
  // Each count catches a different mismatch: index checks the table's row count, infos.size()
  // checks for parameters the table lacks.
  EXPECT_EQ(index, 146u);
  EXPECT_EQ(infos.size(), 146u);
}

TEST_F(ClapPlugin, ValueTextsAndTextInput) {
  constexpr clap_id kGain = 3165055, kTuning = 1284931253, kModel = 104069929, kOctave = 1125333424,
                    kVibrato = 1330740239, kEqLowCut = 117248924;
  EXPECT_EQ(plugin->value_to_text(kGain, 0.5), "-24.00 dB");
  EXPECT_EQ(plugin->value_to_text(kTuning, 0.0), "415.0 Hz");
  EXPECT_EQ(plugin->value_to_text(kModel, 1.0), "Compact");
  EXPECT_EQ(plugin->value_to_text(kOctave, 4.0), "2");
  EXPECT_EQ(plugin->value_to_text(kVibrato, 1.0), "On");
  EXPECT_EQ(plugin->value_to_text(kEqLowCut, 0.0), "Off");
  // An unknown id yields no text.
  EXPECT_FALSE(plugin->value_to_text(12345, 0.0));

  EXPECT_EQ(plugin->value_to_text(kGain, plugin->text_to_value(kGain, "-6 dB").value_or(-1)), "-6.00 dB");
  EXPECT_NEAR(plugin->text_to_value(kTuning, "500").value_or(-1), 1.0, 1e-6);
  EXPECT_EQ(plugin->text_to_value(kModel, "Compact"), 1.0);
  // Choice names are matched with their exact case.
  EXPECT_FALSE(plugin->text_to_value(kModel, "compact"));
  // With 4 → "2", a value is the octave plus 2, so "-2" reads as 0.
  EXPECT_EQ(plugin->text_to_value(kOctave, "-2"), 0.0);
  // Switch text other than "On", such as "yes", reads as 0 instead of failing.
  EXPECT_EQ(plugin->text_to_value(kVibrato, "yes"), 0.0);
  // Text that parses to a non-finite number is refused.
  EXPECT_FALSE(plugin->text_to_value(kTuning, "inf"));
  EXPECT_FALSE(plugin->text_to_value(12345, "1"));
}

// Hosts type a parameter's own text back in and expect its value back: for
// every parameter, a value's text reads back to a value with the same text.
TEST_F(ClapPlugin, EveryValueTextReadsBackToTheSameText) {
  for (const clap_param_info_t& info : plugin->param_infos()) {
    // For a stepped parameter, max_value is its step count, so normalized * steps gives the plain
    // value that value_to_text expects.
    const double steps = info.max_value;  // 1 for a continuous float, whose values run 0..1
    const auto text_of = [&](double normalized) { return plugin->value_to_text(info.id, normalized * steps).value_or("?"); };
    for (const double n : tolvanel::test::text_round_trip_points(text_of, info.default_value / steps)) {
      const std::string text = text_of(n);
      const std::optional<double> back = plugin->text_to_value(info.id, text);
      if (!back) {
        ADD_FAILURE() << info.name << ": \"" << text << "\" does not read back";
        continue;
      }
      // The texts are compared rather than the values, because display rounding lets several
      // values share one text.
      EXPECT_EQ(plugin->value_to_text(info.id, *back), text) << info.name << " at " << n;
    }
  }
}

TEST_F(ClapPlugin, FreshStateIsTheStoredDocumentAndRoundTrips) {
  const auto bytes = plugin->save_state();
  ASSERT_TRUE(bytes);
  const std::string document = read_file(TOLVANEL_TEST_DATA "/default_state.json");
  ASSERT_EQ(bytes->size(), 8 + document.size());
  // The length field must hold the document size, without the 8 prefix bytes.
  EXPECT_EQ(framework::clap::read_state_length(std::span(*bytes).first<framework::clap::kStateLengthBytes>()),
            document.size());
  EXPECT_EQ(std::string(bytes->begin() + 8, bytes->end()), document);

  // Change a few values through the host, save, load into a fresh instance, save again.
  EventList in, out;
  in.push(param_value(0, 1284931253, 0.25));  // tuning
  in.push(param_value(0, 104069929, 1.0));    // model: Compact
  ASSERT_TRUE(plugin->flush_params(in, out));
  const auto changed = plugin->save_state();
  auto other = Plugin::create(library, host, kPluginId);
  // Reads of at most 7 bytes split even the 8-byte length field across calls, so the loader has to
  // keep reading until each part is complete.
  ASSERT_TRUE(other->load_state(*changed, chunked(7)));
  EXPECT_EQ(other->save_state(), changed);
  EXPECT_EQ(other->param_value(104069929), 1.0);
  // By now the host has recorded at least one request to rescan parameters.
  EXPECT_FALSE(host.calls().param_rescans.empty());
}

TEST_F(ClapPlugin, SaveFailuresAreReported) {
  // Failing after 4 bytes stops the save inside the 8-byte length field; failing at byte 100 by
  // reporting zero bytes written stops it inside the document.
  EXPECT_FALSE(plugin->save_state(writes_failing_after(4)));
  EXPECT_FALSE(plugin->save_state(writes_failing_after(100, true)));
  WriteOptions small_writes;
  // Writes of at most 3 bytes must be looped over until the whole state is written.
  small_writes.max_chunk = 3;
  EXPECT_TRUE(plugin->save_state(small_writes));
  // The log covers the whole run, so these checks test only that each line is present.
  const std::string log = read_file(log_path());
  EXPECT_NE(log.find("Failed to save state: Error or end of stream while writing the state length"), std::string::npos);
  EXPECT_NE(log.find("Failed to save state: Error or end of stream while writing the state buffer"), std::string::npos);
  EXPECT_NE(log.find("Saved state (3921 bytes)"), std::string::npos);

}

TEST_F(ClapPlugin, BadStatesAreRejectedWithoutChange) {
  // Every case below must fail and leave the saved document exactly as it is here.
  const std::string before = saved_document();
  const std::string good = R"({"params":{"tuning":{"f32":450.0}},"fields":{}})";
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    ReadOptions options;
  };
  std::vector<Case> cases;
  cases.push_back({"empty stream", {}, {}});
  // Three bytes cannot fill the 8-byte length field.
  cases.push_back({"short length", {1, 2, 3}, {}});
  // 268435457 is one byte more than 256 MiB (268435456).
  cases.push_back({"length beyond 256 MiB", framed(good, 268435457), {}});
  // The stream fails 12 bytes into the document, after the 8 prefix bytes.
  cases.push_back({"error in the document", framed(good, good.size()), failing_after(20)});
  cases.push_back({"not JSON", framed("{nope", 5), {}});
  cases.push_back({"trailing bytes", framed(good + "x", good.size() + 1), {}});
  // The explicit length of 3 is needed because a plain literal would stop at the NUL.
  const std::string nul_then_text = good + std::string("\0{}", 3);
  cases.push_back({"a NUL byte and more after the document", framed(nul_then_text, nul_then_text.size()), {}});
  const std::string space_then_nul = good + std::string(" \n\0", 3);
  cases.push_back({"white space, then a NUL byte", framed(space_then_nul, space_then_nul.size()), {}});
  // Ending after 30 bytes leaves 22 bytes of the document, which is not complete JSON; an early
  // end by itself is accepted, as the last load shows.
  cases.push_back({"cut document", framed(good, good.size()), ending_after(30)});
  for (const Case& c : cases) {
    EXPECT_FALSE(plugin->load_state(c.bytes, c.options)) << c.what;
    EXPECT_EQ(saved_document(), before) << c.what;
  }
  const std::string log = read_file(log_path());
  EXPECT_NE(log.find("Failed to load state: Error or end of stream while reading the state length"), std::string::npos);
  EXPECT_NE(log.find("Failed to load state: Malformed length"), std::string::npos);
  EXPECT_NE(log.find("Failed to load state: Error while reading the state buffer"), std::string::npos);

  // A length that promises more than the stream holds: what arrived is the document.
  ASSERT_TRUE(plugin->load_state(framed(good, 300)));
  // 450 Hz gives (450 − 415) / 51 ≈ 0.686.
  EXPECT_NEAR(plugin->param_value(1284931253).value_or(-1), (450.0 - 415.0) / 51.0, 1e-6);
}

}  // namespace
}  // namespace tools::clap_host
