// Parameter mappings, texts, text input, smoothing and host ids, on the
// instrument's own parameter block.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "framework/params/formatters.h"
#include "framework/state/float_text.h"
#include "src/params/tolvanel_params.h"

namespace {

using framework::Param;
using tolvanel::params::TolvanelParams;

// Each test gets a fresh TolvanelParams and a map built from it, so values set in one test never
// leak into another.
class ParamsTest : public ::testing::Test {
 protected:
  TolvanelParams p;
  // Finds a parameter by a linear search over the map. On a miss it records a non-fatal failure
  // and returns the first entry, so the test goes on with a valid reference. This needs a
  // non-empty map.
  Param& by_id(std::string_view id) {
    for (auto& e : map) {
      if (e.id == id) return *e.param.param;
    }
    ADD_FAILURE() << "no parameter " << id;
    return *map.front().param.param;
  }
  // Members are initialised in declaration order, so p is built before this initializer calls
  // p.param_map(). Moving this field above p would call it on an unconstructed object.
  framework::ParamMap map = p.param_map();
};

// Each normalized value is mapped through the parameter's own range. For example, gain runs from
// 0.001 (-60 dB) at 0 to 3.9810717 (+12 dB) at 1, and 0.5 gives 0.0630957, the -24 dB midpoint. A
// normalized 1.5 on tuning is clamped to the top of the range, 466.
TEST_F(ParamsTest, NormalizedToPlainFollowsEachRange) {
  struct Case {
    const char* id;
    float normalized;
    float plain;
  };
  const Case cases[] = {
      {"flute_hz", 0.5f, 2030.0f},    {"low_cut", 0.5f, 100.0f},     {"oct_tone", 0.5f, 4.0f},
      {"c_sharp_shift", 0.5f, 1.25f}, {"gain", 0.0f, 0.001f},        {"gain", 1.0f, 3.9810717f},
      {"gain", 0.5f, 0.0630957f},     {"octave", 0.6f, 0.0f},        {"octave", 0.63f, 1.0f},
      {"tuning", 1.5f, 466.0f},       {"fx_chorus_rate", 0.0f, 0.05f}, {"fx_kind_1", 1.0f, 15.0f},
  };
  for (const Case& c : cases) {
    // The tolerance scales with the plain value, so small and large plain values are held to the
    // same relative precision.
    EXPECT_NEAR(by_id(c.id).preview_plain(c.normalized), c.plain, std::abs(c.plain) * 1e-5f) << c.id << " at " << c.normalized;
  }
  EXPECT_NEAR(p.gain.default_normalized_value(), 0.7942948f, 1e-6f);
}

// Float texts are read straight from the plain value. The other kinds go plain to normalized to
// string, so those cases also exercise preview_normalized. The cases sit on thresholds: oct_tone
// reads Off below 0.05, low_cut below 20, and -0.004 rounds to "0.00" with no minus sign.
TEST_F(ParamsTest, ValueTexts) {
  struct Case {
    const char* id;
    float plain;
    bool with_unit;
    const char* text;
  };
  const Case cases[] = {
      {"oct_tone", 0.049f, true, "Off"},       {"oct_tone", 0.05f, true, "0.1x"},
      {"oct_tone", 2.7f, true, "2.7x"},        {"low_cut", 19.9f, true, "Off"},
      {"low_cut", 20.0f, true, "20 Hz"},       {"low_cut", 105.0f, false, "105"},
      {"mod_amt_1", -0.004f, false, "0.00"},   {"mod_amt_1", -0.006f, false, "-0.01"},
      {"gain", 0.001f, true, "-60.00 dB"},     {"gain", 3.9810717f, true, "12.00 dB"},
      {"gain", 1.0f, false, "0.00"},           {"vib_rate", 4.5f, true, "4.5 Hz"},
      {"c_round", 0.52f, true, "0.52 x"},      {"model", 1.0f, true, "Compact"},
      {"vib_on", 1.0f, true, "On"},            {"octave", -2.0f, true, "-2"},
      {"fx_eq_lcut", 20.0f, true, "Off"},      {"fx_eq_lcut", 25.0f, true, "25 Hz"},
      {"fx_eq_hcut", 19990.0f, true, "20.0 kHz"}, {"fx_chorus_tone", 20000.0f, true, "Off"},
      {"fx_filter_cutoff", 1234.0f, true, "1.2 kHz"}, {"fx_reverb_pre", 0.25f, true, "250 ms"},
      {"mod_via_1", 0.0f, true, "\u2014"},     {"mod_dst_1", 1.0f, true, "FxRotarySpeed"},
      {"fx_delay_sync", 0.0f, true, "Hz"},
  };
  for (const Case& c : cases) {
    Param& param = by_id(c.id);
    const std::string text = param.kind() == framework::ParamKind::Float
                                 ? static_cast<framework::FloatParam&>(param).text_of(c.plain, c.with_unit)
                                 : param.normalized_value_to_string(param.preview_normalized(c.plain), c.with_unit);
    EXPECT_EQ(text, c.text) << c.id;
  }
  // A gain of 0 has no decibel value.
  EXPECT_EQ(p.gain.value_to_string(0.0f), "-inf");
}

// Each text is parsed to a normalized value and previewed back to plain; a nullopt case expects
// the parse to fail. Examples: "-6 dB" gives 10^(-6/20) = 0.5011872, "A4, 1200 cents" gives one
// octave above 440, and "500" on fx_reverb_pre clamps to 250 ms.
TEST_F(ParamsTest, TextInput) {
  struct Case {
    const char* id;
    const char* text;
    std::optional<float> plain;  // nothing: the input fails
  };
  const Case cases[] = {
      {"gain", "-6", 0.5011872f},       {"gain", "-6 dB", 0.5011872f},  {"gain", " -6 dBFS ", 0.5011872f},
      {"gain", "-inf", 0.001f},         {"gain", "-INF dB", 0.001f},    {"gain", "loud", std::nullopt},
      {"vib_on", "yes", 0.0f},          {"vib_on", "TRUE", 1.0f},       {"vib_on", "On", 1.0f},
      {"model", "continental", std::nullopt}, {"model", "Compact", 1.0f}, {"octave", "3", 2.0f},
      {"tuning", "500", 466.0f},        {"tuning", " 441.5 Hz ", 441.5f}, {"tuning", "inf", std::nullopt},
      {"tuning", "nan", std::nullopt},  {"oct_tone", "Off", 0.0f}, {"fx_eq_lcut", " OFF ", 20.0f},
      {"fx_eq_hcut", "off", 20000.0f},  {"fx_chorus_tone", "of", std::nullopt}, {"fx_reverb_pre", "80ms", 0.08f},
      {"fx_reverb_pre", "80 ms", 0.08f}, {"fx_reverb_pre", "80 MS", std::nullopt}, {"fx_reverb_pre", "500", 0.25f},
      {"fx_filter_cutoff", "1.5 kHz", 1500.0f}, {"fx_filter_cutoff", "440", 440.0f}, {"fx_filter_cutoff", "A4", 440.0f},
      {"fx_filter_cutoff", "a#3", 233.08188f}, {"fx_filter_cutoff", "A4, 1200 cents", 880.0f},
      {"fx_filter_cutoff", "C-1", 20.0f},
      // Octaves far out of any keyboard: no pitch at all above, the lowest cutoff below.
      {"fx_filter_cutoff", "E555555555", std::nullopt}, {"fx_filter_cutoff", "C-555555555", 20.0f},
  };
  for (const Case& c : cases) {
    Param& param = by_id(c.id);
    const std::optional<float> n = param.string_to_normalized_value(c.text);
    // This is an ASSERT rather than an EXPECT, so a case whose parse unexpectedly succeeds stops
    // before the empty c.plain is dereferenced.
    ASSERT_EQ(n.has_value(), c.plain.has_value()) << c.id << " '" << c.text << "'";
    if (n) {
      // The 1e-6 absolute term lets cases whose expected plain value is 0 pass despite the
      // relative tolerance.
      EXPECT_NEAR(param.preview_plain(*n), *c.plain, *c.plain * 2e-5f + 1e-6f) << c.id << " '" << c.text << "'";
    }
  }
}

// At 48 kHz, 20 ms is 960 samples. After 959 steps the click is still short of 1, and the 960th
// step lands on 1 exactly.
TEST_F(ParamsTest, SmoothingRampsOverItsTime) {
  // Key Click: linear over 20 ms, 960 samples at 48 kHz.
  p.click.smoothed.reset(0.0f);
  p.click.set_plain_value(1.0f);
  p.click.update_smoother(48000.0f, false);
  for (int i = 0; i < 959; ++i) p.click.smoothed.next();
  EXPECT_LT(p.click.smoothed.current(), 1.0f);
  EXPECT_EQ(p.click.smoothed.next(), 1.0f);

  // Gain: logarithmic over 50 ms, 2400 samples, in equal ratios.
  p.gain.set_plain_value(0.001f);
  // The ratio of the first step to 0.001 shows that the ramp toward 1 starts from 0.001.
  p.gain.update_smoother(48000.0f, true);
  p.gain.set_plain_value(1.0f);
  p.gain.update_smoother(48000.0f, false);
  // For equal ratios over 2400 steps from 0.001 to 1, each step multiplies by 1000^(1/2400), about
  // 1.002882.
  const double first = p.gain.smoothed.next() / 0.001;
  float previous = p.gain.smoothed.current();
  // This compares steps 2 to 2399 against the first ratio. The 2400th step below must then land on
  // 1 exactly and end the smoothing.
  for (int i = 1; i < 2399; ++i) {
    const float v = p.gain.smoothed.next();
    EXPECT_NEAR(v / previous, first, 1e-4);
    previous = v;
  }
  EXPECT_EQ(p.gain.smoothed.next(), 1.0f);
  EXPECT_FALSE(p.gain.smoothed.is_smoothing());

  // A ratio needs both ends above zero: a loaded gain of 0 jumps instead of turning NaN.
  p.gain.set_plain_value(0.0f);
  // A zero target has no ratio to ramp through, so the smoothed value goes straight to 0.
  p.gain.update_smoother(48000.0f, false);
  EXPECT_EQ(p.gain.smoothed.next(), 0.0f);
}

// These pin the hash of each full id string, so changing either the hash or an id breaks the
// values hosts already know.
TEST_F(ParamsTest, HostIdsAreTheHashOfTheFullId) {
  EXPECT_EQ(framework::hash_param_id("gain"), 3165055u);
  EXPECT_EQ(framework::hash_param_id("preset"), 1167385311u);
  EXPECT_EQ(framework::hash_param_id("slider_1"), 874893395u);
  EXPECT_EQ(framework::hash_param_id("mod_src_1"), 2119901465u);
  EXPECT_EQ(framework::hash_param_id("fx_filter_cutoff"), 342281703u);
}

// The map must keep its length and order, since indexes 0 to 145 are checked directly.
TEST_F(ParamsTest, MapOrderIdsAndGroups) {
  ASSERT_EQ(map.size(), 146u);
  struct Case {
    std::size_t index;
    const char* id;
    const char* group;
    const char* name;
  };
  const Case cases[] = {
      {0, "preset", "", "Preset"},
      {2, "slider_1", "Continental sliders 1", "Slider 16'"},
      {12, "tab_5", "Compact voice tabs 5", "Tab Strings 8' Flute 4'"},
      {18, "mtb_4", "Compact booster tabs 4", "Booster All Booster"},
      {38, "gain", "", "Gain"},
      {39, "fx_filter_on", "Effects/Filter", "Filter On"},
      {109, "fx_kind_1", "Effects/FX order 1", "FX Slot 1"},
      {117, "fx_x_1", "Effects/FX pad 1", "FX Pad X"},
      {132, "fx_y_8", "Effects/FX pad 8", "FX Pad Y"},
      {133, "mod_src_1", "Mod matrix/Mod slot 1", "Mod 1 Src"},
      {144, "mod_byp_2", "Mod matrix/Mod slot 2", "Mod 2 Bypass"},
      {145, "pedal_hold", "", "Pedal Holds Notes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map[c.index].id, c.id);
    EXPECT_EQ(map[c.index].group, c.group) << c.id;
    EXPECT_EQ(map[c.index].param.param->name(), c.name) << c.id;
  }
  int floats = 0, ints = 0, bools = 0, choices = 0;
  // The span from 39 to 132 holds 133 - 39 = 94 entries, which must split into 50 + 9 + 10 + 25.
  // The switch has no default, so an entry of any other kind would go uncounted and make the
  // totals fall short.
  for (std::size_t i = 39; i < 133; ++i) {
    switch (map[i].param.kind) {
      case framework::ParamKind::Float: ++floats; break;
      case framework::ParamKind::Int: ++ints; break;
      case framework::ParamKind::Bool: ++bools; break;
      case framework::ParamKind::Enum: ++choices; break;
    }
  }
  EXPECT_EQ(floats, 50);
  EXPECT_EQ(bools, 9);
  EXPECT_EQ(choices, 10);
  EXPECT_EQ(ints, 25);
}

// format_f32 writes the shortest text that reads back to the same float, adds ".0" to whole
// numbers, and writes "null" for non-finite values. For example, 123456789 is stored as the float
// 123456792, whose shortest round-trip digits are 123456790.
TEST(FloatText, ShortestRoundTripWithWholeNumbersMarked) {
  const std::pair<float, const char*> cases[] = {
      {440.0f, "440.0"},     {0.66f, "0.66"},          {1.0f, "1.0"},          {0.0f, "0.0"},
      {-0.0f, "-0.0"},       {0.7942948f, "0.7942948"}, {1e-5f, "0.00001"},     {1e-7f, "1e-7"},
      {1.5e20f, "1.5e20"},   {123456789.0f, "123456790.0"}, {-2.5f, "-2.5"},
      {NAN, "null"},         {INFINITY, "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(framework::format_f32(value), text);
}

}  // namespace

namespace {

TEST(FloatRanges, EveryKindMapsBothWays) {
  using framework::FloatRange;
  struct Case {
    const char* what;
    FloatRange range;
    float plain;
    float normalized;
  };
  const Case cases[] = {
      {"linear", FloatRange::linear(-10.0f, 10.0f), 5.0f, 0.75f},
      {"skewed", FloatRange::skewed(0.0f, 100.0f, 0.5f), 25.0f, 0.5f},
      {"skewed around a centre, below it", FloatRange::symmetrical_skewed(0.0f, 100.0f, 0.5f, 80.0f), 60.0f, 0.25f},
      {"skewed around a centre, above it", FloatRange::symmetrical_skewed(0.0f, 100.0f, 0.5f, 80.0f), 85.0f, 0.75f},
      {"at the centre", FloatRange::symmetrical_skewed(0.0f, 100.0f, 0.3f, 80.0f), 80.0f, 0.5f},
      {"reversed", FloatRange::linear(0.0f, 10.0f).reverse(), 2.5f, 0.75f},
      {"reversed skewed", FloatRange::skewed(0.0f, 100.0f, 0.5f).reverse(), 25.0f, 0.5f},
      {"clamped below", FloatRange::linear(0.0f, 10.0f), -5.0f, 0.0f},
      {"clamped above", FloatRange::skewed(1.0f, 2.0f, 2.0f), 7.0f, 1.0f},
  };
  // unnormalize is compared with clamp(plain), so the out-of-range cases come back at the range
  // edge. For example, -5 normalizes to 0 and returns 0. In the skewed case, 25 of 100 with factor
  // 0.5 gives 0.5.
  for (const Case& c : cases) {
    EXPECT_NEAR(c.range.normalize(c.plain), c.normalized, 1e-6f) << c.what;
    EXPECT_NEAR(c.range.unnormalize(c.normalized), c.range.clamp(c.plain), 1e-4f) << c.what;
  }
  // NaN is not clamped into the range; it passes through normalize as NaN.
  EXPECT_TRUE(std::isnan(FloatRange::linear(0.0f, 1.0f).normalize(NAN)));
}

TEST(FloatRanges, StepsSnapWithinTheRange) {
  // With a step of 0.5 on 0 to 10, a normalized 0.13 is 1.3 and snaps to 1.5. A normalized 0.521
  // is 5.21 and snaps to 5.0. Values outside the range snap to its ends.
  framework::FloatParam p("Stepped", 1.0f, framework::FloatRange::linear(0.0f, 10.0f), {.step_size = 0.5f});
  EXPECT_EQ(p.preview_plain(0.13f), 1.5f);
  EXPECT_EQ(p.snap(9.9f), 10.0f);
  EXPECT_EQ(p.snap(-3.0f), 0.0f);
  p.set_normalized_value(0.521f);
  EXPECT_EQ(p.value(), 5.0f);
}

// What the editor reads through the common interface, for every kind.
TEST(EditorReads, EveryKindAnswersThroughTheInterface) {
  // snap(7.3) shows each kind's rule. The float rounds to its 0.5 step (7.5), and the integer
  // clamps to 2. The switch comes out at 1, and the three choices end at index 2. value_count is 0
  // only for the float.
  framework::FloatParam level("Level", 2.0f, framework::FloatRange::linear(0.0f, 8.0f), {.unit = " dB", .step_size = 0.5f});
  framework::IntParam octave("Octave", 0, framework::IntRange{-2, 2});
  framework::BoolParam on("On", true);
  const char* const ids[] = {"p", "mf", "f"};
  framework::EnumParam bass("Bass Level", 1, framework::choice_variants(ids, ids));
  struct Case {
    const char* what;
    const Param& param;
    float min, max, step, snapped_7_3;
    std::int32_t count;
    std::string text;
  };
  const Case cases[] = {
      {"float", level, 0.0f, 8.0f, 0.5f, 7.5f, 0, "2.00 dB"},
      {"integer", octave, -2.0f, 2.0f, 1.0f, 2.0f, 5, "0"},
      {"switch", on, 0.0f, 1.0f, 1.0f, 1.0f, 2, "On"},
      {"choice", bass, 0.0f, 2.0f, 1.0f, 2.0f, 3, "mf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.param.plain_min(), c.min);
    EXPECT_EQ(c.param.plain_max(), c.max);
    EXPECT_EQ(c.param.step(), c.step);
    EXPECT_EQ(c.param.snap(7.3f), c.snapped_7_3);
    EXPECT_TRUE(std::isnan(c.param.snap(NAN)));
    EXPECT_EQ(c.param.value_count(), c.count);
    EXPECT_EQ(c.param.value_text(), c.text);
    EXPECT_EQ(c.param.plain_value(), c.param.default_plain_value());
  }
  // An index past the last choice is clamped, so 9 reads as the last id.
  EXPECT_EQ(bass.text_of(9.0f, false), "f");  // clamped into the list
}

// The modulated value is what the editor shows; the unmodulated one is where its edits start.
TEST(EditorReads, ModulationMovesTheShownValueOnly) {
  framework::FloatParam depth("Depth", 2.0f, framework::FloatRange::linear(0.0f, 10.0f));
  // The offset is added in normalized terms: 2 of 10 is 0.2, plus 0.3 gives 0.5, which is a plain
  // 5.
  depth.set_modulation_offset(0.3f);
  EXPECT_FLOAT_EQ(depth.plain_value(), 5.0f);
  EXPECT_FLOAT_EQ(depth.unmodulated_plain_value(), 2.0f);
  EXPECT_EQ(depth.value_text(), "5.00");
  framework::BoolParam on("On", false);
  // 0 plus 0.8 rounds up to on, while the unmodulated value stays off.
  on.set_modulation_offset(0.8f);
  EXPECT_EQ(on.plain_value(), 1.0f);
  EXPECT_EQ(on.unmodulated_plain_value(), 0.0f);
}

// A range of a single value normalizes to 0, never to NaN.
TEST(EditorReads, ASingleValueRangeSitsAtZero) {
  const char* const ids[] = {"only"};
  // A single choice makes a zero-width range, and 0 is answered instead of dividing by it.
  framework::EnumParam single("Single", 0, framework::choice_variants(ids, ids));
  EXPECT_EQ(single.preview_normalized(0.0f), 0.0f);
  EXPECT_EQ(single.normalized_value(), 0.0f);
  EXPECT_EQ(single.preview_plain(0.7f), 0.0f);
  EXPECT_EQ(framework::FloatRange::linear(3.0f, 3.0f).normalize(3.0f), 0.0f);
}

}  // namespace

namespace {

// nearest() is std::round without the call: halves away from zero, the sign
// of a value that rounds to zero kept, and what is already whole (or not a
// number) as it is.
TEST(Nearest, AnswersAsStdRound) {
  // These values include the cases a naive add-half would miss. 0.49999997 + 0.5 rounds to 1.0f in
  // float arithmetic, but the answer must be 0. 8388607.5 is the largest float with a fraction,
  // since floats from 2^23 on are whole. The bit comparison also checks that -0.3 gives -0.0.
  const float values[] = {0.0f,  -0.0f,  0.3f,      -0.3f,     0.5f,       -0.5f,      0.49999997f, 1.5f,
                          2.5f,  -2.5f,  959.5f,    2400.0f,   8388607.5f, -8388607.5f, 8388608.0f,  1e20f,
                          -1e20f, 4.4e-45f, INFINITY, -INFINITY, 123456.51f, -0.99999994f};
  for (const float x : values) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(framework::nearest(x)), std::bit_cast<std::uint32_t>(std::round(x))) << x;
  }
  EXPECT_TRUE(std::isnan(framework::nearest(NAN)));
  // Sixteenths from -2500 to 2500 hit every exact half and quarter in that span.
  for (int i = -40000; i <= 40000; ++i) {
    const float x = float(i) * 0.0625f;
    ASSERT_EQ(framework::nearest(x), std::round(x)) << x;
  }
}

// Setting the normalized value a parameter already has changes nothing and
// says so; a value set as a plain value (a state load, also outside the
// range) is taken from its normalized value again when that is set.
TEST(SetNormalized, TheValueItHasChangesNothingAfterAPlainValueItIsTakenAgain) {
  // On skewed(0, 400, 0.5), a normalized 0.5 gives 400 × 0.5² = 100. The return value tells
  // whether anything changed.
  framework::FloatParam cut("Cut", 105.0f, framework::FloatRange::skewed(0.0f, 400.0f, 0.5f));
  EXPECT_TRUE(cut.set_normalized_value(0.5f));
  EXPECT_EQ(cut.value(), 100.0f);
  EXPECT_FALSE(cut.set_normalized_value(0.5f));
  // A plain value outside the range is held as set, with its normalized value clamped to 1.
  // Setting 1.0 afterwards therefore still counts as a change, and the value becomes 400.
  cut.set_plain_value(500.0f);  // outside: its normalized value is clamped to 1
  EXPECT_EQ(cut.normalized_value(), 1.0f);
  EXPECT_TRUE(cut.set_normalized_value(1.0f));
  EXPECT_EQ(cut.value(), 400.0f);
  EXPECT_FALSE(cut.set_normalized_value(1.0f));

  framework::IntParam octave("Octave", 0, framework::IntRange{-2, 2});
  // On -2..2, a normalized 0.75 gives -2 + 0.75 × 4 = 1.
  EXPECT_TRUE(octave.set_normalized_value(0.75f));
  EXPECT_EQ(octave.value(), 1);
  EXPECT_FALSE(octave.set_normalized_value(0.75f));
  octave.set_plain_value(5);  // outside
  EXPECT_TRUE(octave.set_normalized_value(1.0f));
  EXPECT_EQ(octave.value(), 2);
  EXPECT_FALSE(octave.set_normalized_value(1.0f));

  framework::BoolParam on("On", false);
  // A normalized 0.2 reads as off, which the switch already is, so nothing changes.
  EXPECT_FALSE(on.set_normalized_value(0.2f));
  EXPECT_TRUE(on.set_normalized_value(0.9f));
  EXPECT_TRUE(on.value());
  EXPECT_FALSE(on.set_normalized_value(1.0f));
}

}  // namespace
