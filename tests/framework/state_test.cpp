// The saved state document: its exact text and what loading does with good
// and bad documents; and the CLAP stream's framing around it.

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <sstream>

#include "framework/clap/state_stream.h"
#include "framework/core/log.h"
#include "framework/state/state.h"
#include "src/params/tolvanel_params.h"

namespace {

using framework::state::apply_document;
using framework::state::read_document;
using framework::state::write_document;
using tolvanel::params::TolvanelParams;

// Reads the expected save of a fresh parameter block from the test data directory, whose path the
// TOLVANEL_TEST_DATA macro supplies.
std::string default_document() {
  std::ifstream file(TOLVANEL_TEST_DATA "/default_state.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class StateTest : public ::testing::Test {
 protected:
  TolvanelParams params;
  framework::ParamTable table{params.param_map()};

  std::string save() { return write_document(table, params.serialize_fields(), "0.1.0"); }
  // Returns false and applies nothing when the text does not parse as a document; otherwise
  // applies it at a 48 kHz sample rate.
  bool load(std::string_view text) {
    const auto document = read_document(text);
    if (!document) return false;
    apply_document(*document, table, params, 48000.0f);
    return true;
  }
  // Wraps the given members in a document with a version and an empty fields object, so each test
  // names only the parameters it needs.
  static std::string with_params(std::string_view members) {
    return std::string(R"({"version":"0.1.0","params":{)") + std::string(members) + R"(},"fields":{}})";
  }
};

// The whole save must match the stored file byte for byte. Keys are sorted by their bytes, and '_'
// (0x5F) sorts before both 'e' (0x65) and 'a' (0x61).
TEST_F(StateTest, FreshBlockWritesTheStoredDocument) {
  const std::string document = save();
  EXPECT_TRUE(document.starts_with(
      R"({"version":"0.1.0","params":{"bass_level":{"string":"f"},"c_mtb_sharp":{"f32":0.0},"c_pulse":{"f32":0.7},)"
      R"("c_round":{"f32":0.52},"c_sharp_shift":{"f32":1.0},"click":{"f32":0.4},"flute_hz":{"f32":150.0},)"));
  EXPECT_TRUE(document.ends_with(R"("vib_on":{"bool":false},"vib_rate":{"f32":4.5}},"fields":{"ui-zoom":"1.0"}})"));
  EXPECT_EQ(document, default_document());
  // Byte order of keys: "mod_amt_1" before "model", "oct_tone" before "octave".
  EXPECT_LT(document.find("\"mod_amt_1\""), document.find("\"model\""));
  EXPECT_LT(document.find("\"oct_tone\""), document.find("\"octave\""));
}

TEST_F(StateTest, RoundTripKeepsEveryValueIncludingOutOfRange) {
  // A tuning of 500 lies past its range: the plain value keeps 500 while the normalized value
  // reads 1.0, and an octave of 7 is kept as given.
  ASSERT_TRUE(load(with_params(R"("tuning":{"f32":500.0},"octave":{"i32":7},"gain":{"f32":0.25})")));
  EXPECT_EQ(params.tuning.value(), 500.0f);
  EXPECT_EQ(params.tuning.normalized_value(), 1.0f);
  EXPECT_EQ(params.octave.value(), 7);
  const std::string first = save();
  TolvanelParams other;
  framework::ParamTable other_table{other.param_map()};
  const auto document = read_document(first);
  ASSERT_TRUE(document);
  // A second block, loaded without a sample rate, must save the same text, so nothing is clamped
  // or lost on the way through.
  apply_document(*document, other_table, other, std::nullopt);
  EXPECT_EQ(write_document(other_table, other.serialize_fields(), "0.1.0"), first);
}

TEST_F(StateTest, FloatsLoadAsTheNearestFloatOfTheirNumber) {
  // Rounded to a double first, each of these numbers would round a second time
  // to the float beside the right one.
  struct Case {
    const char* number;
    float value;
  };
  const Case cases[] = {
      {"7.038531e-26", std::bit_cast<float>(0x15ae43fdu)},  // the shortest text of that float
      {"-7.038531e-26", std::bit_cast<float>(0x95ae43fdu)},
      {"4611686293305294849", 0x1.000002p62f},    // 2^62 + 2^38 + 1
      {"-4611686293305294849", -0x1.000002p62f},
      {"9223372586610589697", 0x1.000002p63f},    // 2^63 + 2^39 + 1, beyond the signed 64-bit range
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(load(with_params(std::string(R"("reed_tilt":{"f32":)") + c.number + "}")));
    // Compares bit patterns, so a float one step away fails however small the difference; the
    // number's text is printed on failure.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(params.reed_tilt.value()), std::bit_cast<std::uint32_t>(c.value))
        << c.number;
  }
  // So a value a host set comes back from its own save exactly.
  params.reed_tilt.set_plain_value(std::bit_cast<float>(0x15ae43fdu));
  const std::string saved = save();
  params.reed_tilt.set_plain_value(0.5f);
  ASSERT_TRUE(load(saved));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(params.reed_tilt.value()), 0x15ae43fdu);
}

TEST_F(StateTest, MembersThatDoNotFitAreSkippedOneByOne) {
  // Each member is judged on its own. An i32 440 is taken for the float tuning and the misspelt
  // name is ignored. The string for model and the i32 99 for preset leave both at 0, null and 1e39
  // leave their defaults, and an i32 1 sets bass_level.
  ASSERT_TRUE(load(with_params(
      R"("tuning":{"i32":440},"tunning":{"f32":450.0},"model":{"string":"Compact"},"vib_rate":{"f32":null},)"
      R"("vib_depth":{"f32":1e39},"preset":{"i32":99},"bass_level":{"i32":1},"pedal_hold":{"bool":true})")));
  EXPECT_EQ(params.tuning.value(), 440.0f);
  EXPECT_EQ(params.model.value(), 0);
  EXPECT_EQ(params.vib_rate.value(), 4.5f);   // null: a non-finite value was saved
  EXPECT_EQ(params.vib_depth.value(), 6.8f);  // beyond the 32-bit float range
  EXPECT_EQ(params.preset.value(), 0);
  EXPECT_EQ(params.bass_level.value(), 1);
  EXPECT_TRUE(params.pedal_hold.value());
  // model does accept an i32, so only its string form was skipped.
  ASSERT_TRUE(load(with_params(R"("model":{"i32":1})")));
  EXPECT_EQ(params.model.value(), 1);
}

TEST_F(StateTest, MalformedDocumentsChangeNothing) {
  // Each of these must fail as a whole: missing params or fields, duplicate members, a value with
  // two tags or none, an unknown tag, an untagged number, an i32 that is fractional or equal to
  // 2^32, a numeric bool or field, a numeric version, text after the object, a top-level array, an
  // unclosed object and empty text.
  const char* bad[] = {
      R"({"version":"0.1.0","params":{}})",
      R"({"version":"0.1.0","fields":{}})",
      R"({"params":{},"params":{},"fields":{}})",
      R"({"params":{"gain":{"f32":1.0},"gain":{"f32":0.5}},"fields":{}})",
      R"({"params":{"gain":{"f32":0.5,"i32":1}},"fields":{}})",
      R"({"params":{"gain":{}},"fields":{}})",
      R"({"params":{"gain":{"f64":0.5}},"fields":{}})",
      R"({"params":{"gain":0.5},"fields":{}})",
      R"({"params":{"octave":{"i32":1.5}},"fields":{}})",
      R"({"params":{"octave":{"i32":4294967296}},"fields":{}})",
      R"({"params":{"vib_on":{"bool":1}},"fields":{}})",
      R"({"params":{},"fields":{"ui-zoom":1.0}})",
      R"({"version":1,"params":{},"fields":{}})",
      R"({"params":{},"fields":{}}x)",
      R"([{"params":{},"fields":{}}])",
      R"({"params":{"gain":{"f32":0.5}},"fields":{})",
      "",
  };
  const std::string before = save();
  for (const char* text : bad) {
    EXPECT_FALSE(load(text)) << text;
    EXPECT_EQ(save(), before) << text;
  }
  EXPECT_TRUE(load(R"({"params":{},"fields":{},"extra":[1,{"a":[]}]})"));  // no version, another member
  // A trailing newline after the object is accepted.
  EXPECT_TRUE(load("{\"params\":{},\"fields\":{}}\n"));
}

TEST_F(StateTest, ZoomField) {
  ASSERT_TRUE(load(R"({"params":{},"fields":{"ui-zoom":"0.75"}})"));
  EXPECT_EQ(params.zoom->load(), 0.75f);
  // These documents load, but their zoom values are rejected and 0.75 stays in place; surrounding
  // spaces, as in the next load, are accepted.
  for (const char* text : {"null", "abc", "0", "-1.25", "1e30"}) {
    ASSERT_TRUE(load(std::string(R"({"params":{},"fields":{"ui-zoom":")") + text + "\"}}"));
    EXPECT_EQ(params.zoom->load(), 0.75f) << text;
  }
  ASSERT_TRUE(load(R"({"params":{},"fields":{"ui-zoom":" 1.25 "}})"));
  EXPECT_EQ(params.zoom->load(), 1.25f);
}

TEST_F(StateTest, UnknownFieldsAreReportedByEachGroupThatSeesThem) {
  std::vector<std::pair<std::string, std::string>> lines;
  // Captures the target and message of each log line; the sink is set back to nullptr at the end
  // so the capture does not outlive this test.
  framework::set_log_sink([&](framework::LogLevel, std::string_view target, std::string_view message) {
    lines.emplace_back(std::string(target), std::string(message));
  });
  ASSERT_TRUE(load(R"({"params":{},"fields":{"ui-zoom":"1.0"}})"));
  EXPECT_TRUE(lines.empty());
  // A known field logs nothing, while an unknown one logs exactly one line, from the top group.
  ASSERT_TRUE(load(R"({"params":{},"fields":{"colour":"red"}})"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, "tolvanel::params");
  EXPECT_EQ(lines[0].second,
            "Unknown serialized field name: colour (this may not be accurate when using nested param structs)");
  lines.clear();
  ASSERT_TRUE(load(R"({"params":{},"fields":{"fx_filter_x":"1"}})"));
  ASSERT_GE(lines.size(), 3u);  // the block, the effects set and its filter group
  // The second line comes from the effects set, and its message contains filter_x.
  EXPECT_EQ(lines[1].first, "fernhook::params::fx");
  EXPECT_NE(lines[1].second.find("filter_x"), std::string::npos);
  framework::set_log_sink(nullptr);
}

TEST_F(StateTest, LoadingAPresetIdSetsOnlyThePresetChoice) {
  const std::string before = save();
  // Loading a preset id selects preset 1 without applying that preset's values, so slider 2 stays
  // at 0.0.
  ASSERT_TRUE(load(with_params(R"("preset":{"string":"cont_garage"})")));
  EXPECT_EQ(params.preset.value(), 1);
  EXPECT_EQ(params.sliders[2].value(), 0.0f);
}

TEST_F(StateTest, LoadResetsTheSmoothersOfWhatItSets) {
  // Arms the gain's smoother at 48 kHz so the load has something to reset. Afterwards the next
  // value is 0.5 at once, with no ramp.
  params.gain.update_smoother(48000.0f, true);
  ASSERT_TRUE(load(with_params(R"("gain":{"f32":0.5})")));
  EXPECT_FALSE(params.gain.smoothed.is_smoothing());
  EXPECT_EQ(params.gain.smoothed.next(), 0.5f);
}

// The length field byte by byte, with a length that needs all eight bytes.
TEST(ClapStateStream, TheLengthComesFirstInEightBytesLeastSignificantFirst) {
  using framework::clap::read_state_length;
  using framework::clap::state_length_field;
  const std::vector<std::uint8_t> stream = framework::clap::framed_state("{}");
  // The length 2 in eight little-endian bytes, followed by the document's text with no terminator.
  EXPECT_EQ(stream, (std::vector<std::uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, '{', '}'}));
  // Every byte differs, so a swapped byte would show. The top byte, 0x81, has its high bit set, so
  // the length has to round-trip as an unsigned 64-bit value.
  const std::array<std::uint8_t, 8> wide{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81};
  EXPECT_EQ(state_length_field(0x8102030405060708ull), wide);
  EXPECT_EQ(read_state_length(wide), 0x8102030405060708ull);
}

}  // namespace
