// The built Tolvanel.vst3, loaded and driven the way VST 3 hosts do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <span>
#include <sstream>

#include <unistd.h>

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "support/text_round_trip.h"
#include "support/tone_analysis.h"
#include "vst3_host/host.h"

namespace vst3_host {
namespace {

using tolvanel::test::rms;
using tolvanel::test::tone_amplitude;

// The path is joined at compile time from the build's bundle directory macro and the shared
// library inside the bundle's x86_64 Linux folder; every fixture's Module loads it.
constexpr const char* kBundle = TOLVANEL_BUNDLE_DIR "/Tolvanel.vst3/Contents/x86_64-linux/Tolvanel.so";
// Sixteen characters plus the terminating NUL make 17 bytes; only the first 16 form the class id,
// as the memcmp over 16 bytes in the identity test checks.
constexpr char kClassId[17] = "quillmere_tolvan";
// The controller reports kParams + kProxies, so 146 + 8 = 154 parameters, with the eight proxies
// at indices 146 to 153.
constexpr int32 kParams = 146;
constexpr int32 kProxies = 8;

// Hashes the text id as h = h * 31 + byte with unsigned 32-bit wraparound, then clears bit 31. For
// "ab": 97, then 97 * 31 + 98 = 3105. Hashed ids therefore never have the top bit set, which the
// tests rely on to tell them from the proxy ids.
constexpr ParamID host_id(std::string_view id) {
  std::uint32_t h = 0;
  for (const char c : id) h = h * 31u + static_cast<std::uint8_t>(c);
  return h & 0x7FFFFFFFu;
}

// The plug-in's own log, in a file of this process for the whole run (the
// library reads the environment when a host first calls ModuleEntry; test
// processes run side by side).
const std::string& log_path() {
  // The static is initialized once, on the first call. The environment must be set before any
  // Module is constructed, because the library reads it in its first ModuleEntry.
  static const std::string path = [] {
    // The process id in the name keeps test processes that run at the same time from sharing one
    // log.
    std::string p = ::testing::TempDir() + "tolvanel-vst3-test-" + std::to_string(getpid()) + ".log";
    // Any leftover file with this name is deleted so that log searches see only this run; a failed
    // remove is ignored.
    std::remove(p.c_str());
    setenv("TOLVANEL_LOG", p.c_str(), 1);
    setenv("TOLVANEL_LOG_LEVEL", "trace", 1);
    return p;
  }();
  return path;
}

// Reads the whole log every time. The log spans the whole run, so a match can come from lines that
// earlier tests in this process wrote.
std::string read_log() {
  std::ifstream file(log_path());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class TolvanelVst3 : public ::testing::Test {
 protected:
  // Runs before the first test's fixture is constructed, and so before its Module member calls
  // ModuleEntry with the log variables unset.
  static void SetUpTestSuite() { log_path(); }
  static void TearDownTestSuite() { std::remove(log_path().c_str()); }

  // Every test stops at once if the bundle failed to load, and the failure shows the loader's
  // error.
  void SetUp() override { ASSERT_TRUE(module.loaded()) << module.error(); }

  // EXPECT rather than ASSERT, because ASSERT_* can only return from void functions.
  std::unique_ptr<Instance> make() {
    auto instance = std::make_unique<Instance>(module.factory(), reinterpret_cast<const int8*>(kClassId));
    EXPECT_TRUE(instance->ok());
    return instance;
  }

  // Returns false on any NaN or infinity; an empty buffer counts as finite.
  static bool finite(const std::vector<float>& samples) {
    for (const float s : samples) {
      if (!std::isfinite(s)) return false;
    }
    return true;
  }

  // Asks for the parameter mapped to `controller` on bus 0, channel 0. The id stays 0 when no
  // mapping exists. The interface came from query with a reference, which is released here.
  static ParamID mapped(Instance& instance, CtrlNumber controller) {
    IMidiMapping* mapping = instance.query<IMidiMapping>(IMidiMapping_iid);
    ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, controller, id), kResultTrue);
    mapping->release();
    return id;
  }

  // The unit of a parameter as a path of unit names ("Effects/Filter").
  static std::string unit_path(IUnitInfo& units, UnitID id) {
    // Walks from the unit up through parentUnitId, putting each name in front, and stops at the
    // root (0) or at no parent (negative). The root's own name is never included. Filter under
    // Effects under the root gives "Filter", then "Effects/Filter"; a parameter in the root unit
    // gives "".
    std::string path;
    while (id > 0) {
      UnitInfo info{};
      EXPECT_EQ(units.getUnitInfo(id, info), kResultOk);  // ids are also indices here
      path = path.empty() ? to_utf8(info.name) : to_utf8(info.name) + "/" + path;
      id = info.parentUnitId;
    }
    return path;
  }

  Module module{kBundle};
};

TEST_F(TolvanelVst3, IdentityOfTheFactoryAndItsClass) {
  IPluginFactory3* factory = nullptr;
  // queryInterface adds a reference to the factory; the release at the end of the test balances
  // it.
  ASSERT_EQ(module.factory()->queryInterface(IPluginFactory3_iid, reinterpret_cast<void**>(&factory)), kResultOk);
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Quillmere");
  EXPECT_GT(std::strlen(info.url), 0u);
  EXPECT_NE(std::strchr(info.email, '@'), nullptr);
  // The flags must be exactly kUnicode, with no other bit set.
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  ASSERT_EQ(factory->countClasses(), 1);

  PClassInfo c1;
  ASSERT_EQ(factory->getClassInfo(0, &c1), kResultOk);
  EXPECT_EQ(std::memcmp(c1.cid, kClassId, 16), 0);
  EXPECT_STREQ(c1.category, kVstAudioEffectClass);
  EXPECT_STREQ(c1.name, "Tolvanel");
  PClassInfo2 c2;
  ASSERT_EQ(factory->getClassInfo2(0, &c2), kResultOk);
  EXPECT_STREQ(c2.subCategories, "Instrument|Synth");
  EXPECT_STREQ(c2.vendor, "Quillmere");
  EXPECT_STREQ(c2.version, "0.1.0");
  EXPECT_STREQ(c2.sdkVersion, "VST 3.6.14");
  EXPECT_EQ(c2.classFlags, 0u);
  PClassInfoW cw;
  ASSERT_EQ(factory->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(to_utf8(cw.name), "Tolvanel");
  EXPECT_EQ(to_utf8(cw.sdkVersion), "VST 3.6.14");
  factory->release();
}

TEST_F(TolvanelVst3, ParametersAsTheHostSeesThem) {
  auto instance = make();
  IEditController& c = *instance->controller;
  ASSERT_EQ(c.getParameterCount(), kParams + kProxies);
  auto* units = instance->query<IUnitInfo>(IUnitInfo_iid);

  // Flag masks compared with equality, so a parameter must carry exactly these bits; the "hidden"
  // mask also includes read-only.
  const int32 automate = ParameterInfo::kCanAutomate;
  const int32 list = ParameterInfo::kIsList;
  const int32 hidden = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
  struct Row {
    int32 index;
    const char* id;
    const char* title;
    const char* units;
    int32 steps;
    double default_value;
    const char* unit;
    int32 flags;
    const char* default_text;  // the value text at the default, without units
  } rows[] = {
      {0, "preset", "Preset", "", 50, 0.0, "", list, "Init"},
      {1, "model", "Model", "", 1, 0.0, "", list, "Continental"},
      {2, "slider_1", "Slider 16'", "", 0, 0.0, "Continental sliders 1", automate, "0.0"},
      {9, "tab_2", "Tab Strings 16' Flute 8'", "", 1, 1.0, "Compact voice tabs 2", automate, "On"},
      {24, "vib_rate", "Vibrato Rate", "Hz", 0, 4.0 / 11.5, "", automate, "4.5"},
      {35, "octave", "Octave", "", 4, 0.5, "", 0, "0"},
      {36, "tuning", "Tuning", "Hz", 0, 25.0 / 51.0, "", automate, "440.0"},
      {38, "gain", "Gain", "dB", 0, 0.7942948, "", automate, "0.00"},
      {41, "fx_filter_cutoff", "Filter Cutoff", "", 0, 0.561071, "Effects/Filter", automate, "2.0 kHz"},
      {63, "fx_chorus_phase", "Chorus Phase", "\u00B0", 0, 0.5, "Effects/Chorus", automate, "90.00"},
      {109, "fx_kind_1", "FX Slot 1", "", 15, 1.0 / 15.0, "Effects/FX order 1", hidden, "1"},
      {133, "mod_src_1", "Mod 1 Src", "", 12, 1.0, "Mod matrix/Mod slot 1", automate | list, "Pedal latch"},
      {136, "mod_via_1", "Mod 1 Via", "", 13, 0.0, "Mod matrix/Mod slot 1", automate | list, "\u2014"},
      {145, "pedal_hold", "Pedal Holds Notes", "", 1, 0.0, "", automate, "Off"},
  };
  // Each row is checked against the parameter at its index, and every failure is tagged with the
  // row's text id.
  for (const Row& row : rows) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(row.index, info), kResultOk) << row.id;
    // The reported id must equal the hash of the text id, so renaming a parameter changes its host
    // id.
    EXPECT_EQ(info.id, host_id(row.id)) << row.id;
    EXPECT_EQ(to_utf8(info.title), row.title) << row.id;
    EXPECT_EQ(to_utf8(info.units), row.units) << row.id;
    EXPECT_EQ(info.stepCount, row.steps) << row.id;
    EXPECT_NEAR(info.defaultNormalizedValue, row.default_value, 1e-5) << row.id;
    EXPECT_EQ(unit_path(*units, info.unitId), row.unit) << row.id;
    EXPECT_EQ(info.flags, row.flags) << row.id;
    String128 text{};
    // Formats the parameter's own default value, which must give the row's text without units.
    ASSERT_EQ(c.getParamStringByValue(info.id, info.defaultNormalizedValue, text), kResultOk) << row.id;
    EXPECT_EQ(to_utf8(text), row.default_text) << row.id;
  }
  // Every listed id is unique and the stand-ins come last, hidden.
  std::vector<ParamID> ids;
  // Second pass over all 154 parameters.
  for (int32 i = 0; i < c.getParameterCount(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
    // Bit 31 is set exactly for the indices from kParams upward, so proxies never share an id with
    // a hashed one.
    EXPECT_EQ(i >= kParams, (info.id & 0x80000000u) != 0) << i;
    if (i >= kParams) {
      EXPECT_EQ(info.flags, hidden) << i;
    }
    ids.push_back(info.id);
  }
  // After sorting, adjacent_find returns end only if no two neighbours are equal, meaning no
  // duplicate ids.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

  // Units: 18 array members, the effect groups under "Effects", the slots under "Mod matrix".
  EXPECT_EQ(units->getUnitCount(), 47);
  // The root unit sits at index 0 with no parent, which is where unit_path's loop stops.
  UnitInfo root{};
  ASSERT_EQ(units->getUnitInfo(0, root), kResultOk);
  EXPECT_EQ(root.id, kRootUnitId);
  EXPECT_EQ(root.parentUnitId, kNoParentUnitId);
  units->release();
}

TEST_F(TolvanelVst3, TextInputAndPlainValues) {
  auto instance = make();
  IEditController& c = *instance->controller;
  // A normalized value of -1 marks a case whose result is checked through its text (below) instead
  // of by number.
  struct Case {
    const char* id;
    const char* text;
    tresult result;
    double normalized;
  } cases[] = {
      {"gain", "-24 dB", kResultOk, 0.5},
      {"gain", "-inf", kResultOk, 0.0},
      {"tuning", "500", kResultOk, 1.0},
      {"model", "Compact", kResultOk, 1.0},
      {"model", "compact", kResultFalse, 0.0},
      {"octave", "3", kResultOk, 1.0},
      {"vib_on", "yes", kResultOk, 0.0},
      {"fx_filter_cutoff", "A4", kResultOk, -1.0},
  };
  for (const Case& t : cases) {
    std::u16string text = to_utf16(t.text);
    // Starts at -2 so that a call which does not write the value cannot pass a numeric check by
    // chance.
    ParamValue normalized = -2.0;
    EXPECT_EQ(c.getParamValueByString(host_id(t.id), text.data(), normalized), t.result) << t.id << " " << t.text;
    // Numbers are compared only for accepted text. The lowercase "compact" case shows list entries
    // match case-sensitively.
    if (t.result == kResultOk && t.normalized >= 0.0) {
      EXPECT_NEAR(normalized, t.normalized, 1e-5) << t.text;
    }
    if (t.result == kResultOk && t.normalized < 0.0) {
      String128 back{};
      // The note name "A4" typed into the cutoff must read back as "440 Hz".
      ASSERT_EQ(c.getParamStringByValue(host_id(t.id), normalized, back), kResultOk);
      EXPECT_EQ(to_utf8(back), "440 Hz");
    }
  }
  // For these stepped parameters the plain value is the step index: 0.75 × 4 steps = 3 for octave,
  // and 1.0 × 50 steps = 50 for preset.
  EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(host_id("octave"), 0.75), 3.0);
  EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(host_id("preset"), 1.0), 50.0);
  EXPECT_NEAR(c.normalizedParamToPlain(host_id("tuning"), 1.0), 466.0, 1e-3);
  // A plain gain of 1.0 maps to the same normalized value as gain's default, whose text is "0.00".
  EXPECT_NEAR(c.plainParamToNormalized(host_id("gain"), 1.0), 0.7942948, 1e-5);

  // A controller stand-in's plain value is its normalized value, held to 0..1.
  const ParamID bend = mapped(*instance, kPitchBend);
  // Out-of-range inputs are clamped both ways; exact equality holds because clamping gives exactly
  // 0, 0.25 or 1.
  for (const auto& [in, out] : {std::pair{-1e6, 0.0}, {0.25, 0.25}, {1e6, 1.0}}) {
    EXPECT_EQ(c.plainParamToNormalized(bend, in), out) << in;
    EXPECT_EQ(c.normalizedParamToPlain(bend, in), out) << in;
  }
  ParamValue typed = -1.0;
  std::u16string text = to_utf16("2");
  // "2" parses as a number and is clamped to 1.0, while the non-numeric "half" is refused.
  EXPECT_EQ(c.getParamValueByString(bend, text.data(), typed), kResultOk);
  EXPECT_EQ(typed, 1.0);
  text = to_utf16("half");
  EXPECT_EQ(c.getParamValueByString(bend, text.data(), typed), kResultFalse);
}

// Hosts type a parameter's own text back in and expect its value back: for
// every parameter, the hidden controller stand-ins included, a value's text
// reads back to a value with the same text.
TEST_F(TolvanelVst3, EveryValueTextReadsBackToTheSameText) {
  auto instance = make();
  IEditController& c = *instance->controller;
  ASSERT_EQ(c.getParameterCount(), kParams + kProxies);
  for (int32 index = 0; index < c.getParameterCount(); ++index) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(index, info), kResultOk);
    const std::string name = to_utf8(info.title);
    // A failed conversion yields "?", so it shows up as a text mismatch instead of ending the
    // loop.
    const auto text_of = [&](double normalized) {
      String128 text{};
      return c.getParamStringByValue(info.id, normalized, text) == kResultOk ? to_utf8(text) : std::string("?");
    };
    // The values to probe come from the support helper, which is given this text function and the
    // default.
    for (const double n : tolvanel::test::text_round_trip_points(text_of, info.defaultNormalizedValue)) {
      const std::string text = text_of(n);
      std::u16string typed = to_utf16(text);
      ParamValue back = -1.0;
      // Unparsable text is recorded and skipped, so one run reports every parameter that fails.
      if (c.getParamValueByString(info.id, typed.data(), back) != kResultOk) {
        ADD_FAILURE() << name << ": \"" << text << "\" does not read back";
        continue;
      }
      // Texts are compared rather than numbers, so values that round to the same text pass.
      EXPECT_EQ(text_of(back), text) << name << " at " << n;
    }
  }
}

TEST_F(TolvanelVst3, MidiControllersMapToHiddenStandIns) {
  auto instance = make();
  auto* mapping = instance->query<IMidiMapping>(IMidiMapping_iid);
  // Eight controllers, the same count as kProxies.
  for (const CtrlNumber controller :
       {CtrlNumber(1), CtrlNumber(2), CtrlNumber(11), CtrlNumber(64), CtrlNumber(120), CtrlNumber(123),
        CtrlNumber(kPitchBend), CtrlNumber(kAfterTouch)}) {
    ParamID id = 0;
    // Channel 3 is asked here, and elsewhere channel 0, so the mapping answers on more than one
    // channel.
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 3, controller, id), kResultTrue) << controller;
    EXPECT_NE(id & 0x80000000u, 0u);
  }
  ParamID id = 0;
  // Controllers 7 and 121 have no mapping.
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 7, id), kResultFalse);
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 121, id), kResultFalse);
  mapping->release();
}

TEST_F(TolvanelVst3, ProcessesBlocksNotesControllersAndFlushes) {
  auto instance = make();
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  SpeakerArrangement mono = SpeakerArr::kMono;
  // Only no inputs with one stereo output is accepted; a mono output or any input bus is refused.
  EXPECT_EQ(instance->processor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_EQ(instance->processor->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  EXPECT_EQ(instance->processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
  ASSERT_TRUE(instance->start(48000.0, 256));

  // Silent blocks, with and without a tempo.
  Vst::ProcessContext context{};
  context.state = Vst::ProcessContext::kTempoValid;
  context.tempo = 90.5;
  // The largest block, a single sample, zero samples and a partial block; only the one-sample
  // block gets a tempo.
  for (const int32 samples : {256, 1, 0, 100}) {
    ASSERT_EQ(instance->process(samples, nullptr, nullptr, samples == 1 ? &context : nullptr), kResultOk);
    EXPECT_TRUE(finite(instance->left));
    EXPECT_TRUE(finite(instance->right));
  }

  // A zero-sample flush with no buffers carries parameter changes.
  ParamChanges flush;
  // add returns the list itself, so calls chain; both changes sit at offset 0.
  flush.add(host_id("gain"), 0, 0.5).add(host_id("model"), 0, 1.0);
  ASSERT_EQ(instance->flush(flush), kResultOk);
  // The controller must show the values the processor received through the flush.
  EXPECT_DOUBLE_EQ(instance->controller->getParamNormalized(host_id("model")), 1.0);
  // Compared as float, since the saved state stores such values as f32.
  EXPECT_FLOAT_EQ(float(instance->controller->getParamNormalized(host_id("gain"))), 0.5f);

  // A note with the controllers the instrument listens to, inside one block.
  IMidiMapping* mapping = instance->query<IMidiMapping>(IMidiMapping_iid);
  ParamID mod_wheel = 0, sustain = 0, bend = 0;
  // Return codes are not checked; a missing mapping leaves the id at 0.
  mapping->getMidiControllerAssignment(0, 0, kCtrlModWheel, mod_wheel);
  mapping->getMidiControllerAssignment(0, 0, kCtrlSustainOnOff, sustain);
  mapping->getMidiControllerAssignment(0, 0, kPitchBend, bend);
  mapping->release();
  ParamChanges controllers;
  // Changes at offsets 5, 10, 20 and 30, all inside the 256-sample block.
  controllers.add(mod_wheel, 10, 0.7).add(sustain, 20, 1.0).add(bend, 30, 0.25).add(host_id("octave"), 5, 1.0);
  EventList notes;
  // note_off takes its default velocity of 0 here.
  notes.note_on(0, 60, 0.8).note_on(64, 64, 1.0).note_off(200, 60);
  ASSERT_EQ(instance->process(256, &controllers, &notes, &context), kResultOk);
  EXPECT_TRUE(finite(instance->left));
  EXPECT_TRUE(finite(instance->right));
  EXPECT_DOUBLE_EQ(instance->controller->getParamNormalized(mod_wheel), 0.7);
  EXPECT_DOUBLE_EQ(instance->controller->getParamNormalized(host_id("octave")), 1.0);

  // All notes off and all sound off arrive the same way.
  ParamChanges panic;
  ParamID all_notes_off = 0, all_sound_off = 0;
  mapping = instance->query<IMidiMapping>(IMidiMapping_iid);
  mapping->getMidiControllerAssignment(0, 0, kCtrlAllNotesOff, all_notes_off);
  mapping->getMidiControllerAssignment(0, 0, kCtrlAllSoundsOff, all_sound_off);
  mapping->release();
  // Both controllers are sent with value 0; only finite output is checked afterwards.
  panic.add(all_notes_off, 0, 0.0).add(all_sound_off, 1, 0.0);
  ASSERT_EQ(instance->process(64, &panic), kResultOk);
  EXPECT_TRUE(finite(instance->left));
}

TEST_F(TolvanelVst3, NotesAndMappedControllersShapeTheSound) {
  auto instance = make();
  constexpr double kRate = 48000.0;
  // At 48 kHz, 4800-sample blocks are 0.1 s each.
  ASSERT_TRUE(instance->start(kRate, 4800));

  // The reverb's tail would blur the sound checks: switch it off.
  ParamChanges dry;
  dry.add(444205119, 0, 0.0);  // fx_reverb_on
  // A zero-sample block with output buffers applies the change before any note sounds.
  ASSERT_EQ(instance->process(0, &dry), kResultOk);

  // A4 from sample 2400 on: silence before it, its pitch after.
  EventList note;
  // The note starts halfway through the block, at sample 2400.
  note.note_on(2400, 69, 1.0f);
  ASSERT_EQ(instance->process(4800, nullptr, &note), kResultOk);
  // Every sample before the note must be exactly zero.
  for (std::size_t i = 0; i < 2400; ++i) ASSERT_EQ(instance->left[i], 0.0f) << i;
  EXPECT_GT(rms(std::span(instance->left).subspan(2400)), 0.01);
  ASSERT_EQ(instance->process(4800), kResultOk);
  // The RMS of a full block with the note held is the reference for the swell and pedal checks
  // below.
  const double level = rms(instance->left);
  EXPECT_TRUE(finite(instance->left) && finite(instance->right));
  // The tone at 440 Hz must be over ten times stronger than at the octave below (220 Hz) and the
  // semitone below (440 × 2^(-1/12) ≈ 415.3 Hz).
  EXPECT_GT(tone_amplitude(instance->left, kRate, 440.0), 10.0 * tone_amplitude(instance->left, kRate, 220.0));
  EXPECT_GT(tone_amplitude(instance->left, kRate, 440.0), 10.0 * tone_amplitude(instance->left, kRate, 415.3));

  // The expression pedal (controller 11) closes the swell and opens it again.
  ParamChanges closed;
  closed.add(mapped(*instance, kCtrlExpression), 0, 0.0);
  // The change is applied in one block and measured in the next, leaving a block to settle.
  ASSERT_EQ(instance->process(4800, &closed), kResultOk);
  ASSERT_EQ(instance->process(4800), kResultOk);
  EXPECT_LT(rms(instance->left), level * 0.1);
  ParamChanges open;
  open.add(mapped(*instance, kCtrlExpression), 0, 1.0);
  ASSERT_EQ(instance->process(4800, &open), kResultOk);
  ASSERT_EQ(instance->process(4800), kResultOk);
  EXPECT_NEAR(rms(instance->left), level, level * 0.05);

  // With Pedal Holds Notes on, the sustain pedal (controller 64) keeps a
  // released note sounding until it goes up.
  ParamChanges hold;
  // Both changes sit at offset 0, before the note-off at sample 100 in the same block.
  hold.add(host_id("pedal_hold"), 0, 1.0).add(mapped(*instance, kCtrlSustainOnOff), 0, 1.0);
  EventList release;
  release.note_off(100, 69);
  ASSERT_EQ(instance->process(4800, &hold, &release), kResultOk);
  ASSERT_EQ(instance->process(4800), kResultOk);
  EXPECT_NEAR(rms(instance->left), level, level * 0.05);
  ParamChanges pedal_up;
  pedal_up.add(mapped(*instance, kCtrlSustainOnOff), 0, 0.0);
  ASSERT_EQ(instance->process(4800, &pedal_up), kResultOk);
  ASSERT_EQ(instance->process(4800), kResultOk);
  // After the pedal goes up and a block passes, the released note must be below 1e-6 RMS.
  EXPECT_LT(rms(instance->left), 1e-6);

  // All notes off (controller 123) silences what is held.
  EventList chord;
  chord.note_on(0, 60, 0.8f).note_on(0, 64, 0.8f);
  ASSERT_EQ(instance->process(4800, nullptr, &chord), kResultOk);
  EXPECT_GT(rms(instance->left), 0.01);
  ParamChanges all_off;
  all_off.add(mapped(*instance, kCtrlAllNotesOff), 0, 0.0);
  ASSERT_EQ(instance->process(4800, &all_off), kResultOk);
  ASSERT_EQ(instance->process(4800), kResultOk);
  EXPECT_LT(rms(instance->left), 1e-6);
}

TEST_F(TolvanelVst3, StateRoundTripIsByteIdentical) {
  auto a = make();
  const std::string fresh = a->save();
  // rfind with position 0 matches only at the start, so this checks a prefix.
  ASSERT_EQ(fresh.rfind("{\"version\":\"0.1.0\",\"params\":{\"bass_level\":{\"string\":\"f\"},", 0), 0u);
  const std::string tail = "\"vib_on\":{\"bool\":false},\"vib_rate\":{\"f32\":4.5}},\"fields\":{\"ui-zoom\":\"1.0\"}}";
  // Guards the substr below against a state shorter than the tail.
  ASSERT_GE(fresh.size(), tail.size());
  EXPECT_EQ(fresh.substr(fresh.size() - tail.size()), tail);
  EXPECT_EQ(fresh.find("MIDI"), std::string::npos);

  // save reads the component's state, so the differing text shows that controller edits reach it.
  a->controller->setParamNormalized(host_id("model"), 1.0);
  a->controller->setParamNormalized(host_id("tuning"), 0.25);
  a->controller->setParamNormalized(host_id("fx_filter_cutoff"), 0.125);
  const std::string saved = a->save();
  ASSERT_NE(saved, fresh);

  auto b = make();
  // Started first, so the state is loaded while processing is active.
  ASSERT_TRUE(b->start());
  ASSERT_EQ(b->load(saved), kResultOk);
  EXPECT_EQ(b->save(), saved);
  EXPECT_DOUBLE_EQ(b->controller->getParamNormalized(host_id("model")), 1.0);
  // Loading asks the host for a restart, and the last flag must be kParamValuesChanged.
  ASSERT_FALSE(b->handler.restarts.empty());
  EXPECT_EQ(b->handler.restarts.back(), kParamValuesChanged);
  ASSERT_EQ(b->process(64), kResultOk);

  // The controller's copy of the component state applies nothing a second time.
  MemoryStream stream(fresh);
  // Sending the old state to b's controller must leave b's saved state unchanged.
  EXPECT_EQ(b->controller->setComponentState(&stream), kResultOk);
  EXPECT_EQ(b->save(), saved);

  const std::string log = read_log();
  // Both log lines must name the same byte count as the saved text.
  EXPECT_NE(log.find("Saved state (" + std::to_string(saved.size()) + " bytes)"), std::string::npos);
  EXPECT_NE(log.find("Loaded state (" + std::to_string(saved.size()) + " bytes)"), std::string::npos);
}

TEST_F(TolvanelVst3, BadStatesAndStreamsAreRefused) {
  auto instance = make();
  ASSERT_TRUE(instance->start());
  const std::string good = instance->save();
  std::string other = good;
  const std::string model = "\"model\":{\"string\":\"continental\"}";
  // Makes a second valid state that differs only in the model value.
  other.replace(other.find(model), model.size(), "\"model\":{\"string\":\"compact\"}");

  // Empty text, an empty object, a trailing brace, half the text, trailing NUL and garbage (the
  // 8-byte constructor keeps the NUL), a trailing newline with NUL, and wrong field types.
  for (const std::string& text : {std::string(), std::string("{}"), other + "}", other.substr(0, other.size() / 2),
                                  other + std::string("\0garbage", 8), other + std::string("\n\0", 2),
                                  std::string("{\"version\":\"0.1.0\",\"params\":{\"gain\":{\"f32\":null}},\"fields\":7}")}) {
    EXPECT_EQ(instance->load(text), kResultFalse) << text.substr(0, 40);
  }
  for (const auto fault : {MemoryStream::Fault::EndBeyondCap, MemoryStream::Fault::EndBeyond32Bits,
                           MemoryStream::Fault::EndBeforePosition, MemoryStream::Fault::SeekFails,
                           MemoryStream::Fault::ShortRead}) {
    // Sixteen spaces come before the state and reading starts at 16, so the state begins partway
    // into the stream when each fault hits.
    MemoryStream stream(std::string(16, ' ') + other, fault);
    stream.position = 16;
    EXPECT_EQ(instance->component->setState(&stream), kResultFalse) << int(fault);
  }
  // After every refusal the state is unchanged and no restart was requested.
  EXPECT_EQ(instance->save(), good);
  EXPECT_TRUE(instance->handler.restarts.empty());

  for (const auto fault : {MemoryStream::Fault::WriteFails, MemoryStream::Fault::ShortWrite}) {
    // An empty stream whose writes fail or fall short.
    MemoryStream stream({}, fault);
    EXPECT_EQ(instance->component->getState(&stream), kResultFalse);
  }
  EXPECT_EQ(instance->component->getState(nullptr), kInvalidArgument);
  EXPECT_EQ(instance->component->setState(nullptr), kInvalidArgument);
  const std::string log = read_log();
  EXPECT_NE(log.find("Failed to save state"), std::string::npos);
  EXPECT_NE(log.find("Failed to load state: Malformed length"), std::string::npos);
}

TEST_F(TolvanelVst3, HostContextCalls) {
  auto instance = make();
  auto* listener = instance->query<ChannelContext::IInfoListener>(ChannelContext::IInfoListener_iid);
  ASSERT_NE(listener, nullptr);
  AttributeList list;
  const std::u16string name = to_utf16("Organ \u2192 Bus");
  // Sets the channel name, including a non-ASCII arrow, through the attribute list.
  list.setString(ChannelContext::kChannelNameKey, name.c_str());
  EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
  listener->release();
  const std::string log = read_log();
  // The name must reach the log as UTF-8.
  EXPECT_NE(log.find("Track name: Organ \u2192 Bus"), std::string::npos);
  EXPECT_NE(log.find("Host: Tolvanel test host"), std::string::npos);
}

TEST_F(TolvanelVst3, SeveralInstancesAtOnce) {
  std::vector<std::unique_ptr<Instance>> instances;
  for (int i = 0; i < 4; ++i) {
    instances.push_back(make());
    // Rates of 44100, 48100, 52100 and 56100 Hz, each with 128-sample blocks.
    ASSERT_TRUE(instances.back()->start(44100.0 + 4000.0 * i, 128));
  }
  for (std::size_t i = 0; i < instances.size(); ++i) {
    ParamChanges changes;
    // Tuning of 0, 0.25, 0.5 and 0.75 on instances 0 to 3, with notes 48 to 51 at offsets 0 to 3.
    changes.add(host_id("tuning"), 0, 0.25 * double(i));
    EventList notes;
    notes.note_on(int32(i), int16(48 + i), 0.9f);
    ASSERT_EQ(instances[i]->process(128, &changes, &notes), kResultOk);
  }
  for (std::size_t i = 0; i < instances.size(); ++i) {
    EXPECT_DOUBLE_EQ(instances[i]->controller->getParamNormalized(host_id("tuning")), 0.25 * double(i));
    ASSERT_EQ(instances[i]->process(128), kResultOk);
    EXPECT_TRUE(finite(instances[i]->left));
  }
  // Each instance saves its own state.
  EXPECT_NE(instances[0]->save(), instances[1]->save());
}

}  // namespace
}  // namespace vst3_host
