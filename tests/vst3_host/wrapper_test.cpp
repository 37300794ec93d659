// The VST 3 wrapper, driven through the SDK interfaces of a small test
// plug-in's bundle: factory, component, parameters, process and state.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstnoteexpression.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "vst3_host/fake_probe.h"
#include "vst3_host/host.h"

// Counts the allocations made while `g_counting` is set. The plug-in's
// library binds to these replacements too, so its allocations count. The
// sanitizers bring their own allocator: there nothing is counted.
std::atomic<bool> g_counting{false};
// Reset and read only by allocations_during. Increments use relaxed order because only the final
// total is read.
std::atomic<int> g_allocations{0};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer the replacements below are not compiled, so ProcessAllocatesNothing skips
// rather than reading a count that could never rise.
constexpr bool kCountingAllocations = false;
#else
constexpr bool kCountingAllocations = true;

// Replaces the global throwing new for the whole process, and counts only while g_counting is set.
// A zero-byte request asks malloc for one byte, so each call gets a distinct pointer. A failed
// malloc throws std::bad_alloc, as the standard requires of this operator. The default array new
// forwards to this function, so array allocations are counted as well.
void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// Kept out of line: inlined, the compiler would take the pairing of new with
// free for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// Ignores the size and frees with the same free that pairs with the malloc in new.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace vst3_host {
namespace {

// Sixteen characters plus the terminator. Only the first 16 bytes act as the class id:
// createInstance receives them and the factory test compares them with memcmp.
constexpr char kClassId[17] = "fake_synth_class";

// Clears the counter, counts only while f runs, and returns how many operator new calls happened
// in between. The flag is global, so calls must not nest.
template <typename F>
int allocations_during(F&& f) {
  g_allocations.store(0);
  g_counting.store(true);
  f();
  g_counting.store(false);
  return g_allocations.load();
}

// Host ids are the 31-multiplier hash of the full id, top bit clear.
constexpr ParamID host_id(std::string_view id) {
  // Unsigned arithmetic wraps modulo 2^32. For "ab": h = 97, then 97*31 + 98 = 3105. The final
  // mask keeps bit 31 clear, which the hidden MIDI proxies are checked to have set.
  std::uint32_t h = 0;
  for (const char c : id) h = h * 31u + static_cast<std::uint8_t>(c);
  return h & 0x7FFFFFFFu;
}
// Compile-time ids for the parameters the tests address directly. ParametersUnitsAndProxies checks
// that they equal the ids the wrapper reports.
constexpr ParamID kLevel = host_id("level");
constexpr ParamID kCutoff = host_id("cutoff");
constexpr ParamID kOctave = host_id("octave");
constexpr ParamID kMode = host_id("mode");
constexpr ParamID kPower = host_id("power");

// Read back by value through Kind(e.type), so the enumerators must keep the numbering the fake
// plug-in writes into FakeProbe::Event::type.
enum class Kind : std::uint8_t { NoteOn, NoteOff, Choke, Pressure, Bend, CC };

class WrapperTest : public ::testing::Test {
 protected:
  // The module member is loaded before SetUp runs. A failed load stops the test here, before any
  // symbol lookup.
  void SetUp() override {
    ASSERT_TRUE(module.loaded()) << module.error();
    // Fetches the probe the fake plug-in writes into, through its exported function. The next line
    // clears it so that counters such as initialize_calls start at zero in every test.
    probe = reinterpret_cast<FakeProbeFn>(module.symbol("fake_probe"))();
    *probe = FakeProbe{};
  }

  // Builds the one class through the module's factory. EXPECT rather than ASSERT lets a helper
  // that returns a value report a failed creation; the instance is still returned.
  std::unique_ptr<Instance> make() {
    auto instance = std::make_unique<Instance>(module.factory(), reinterpret_cast<const int8*>(kClassId));
    EXPECT_TRUE(instance->ok());
    return instance;
  }

  // Asks which hidden proxy parameter stands for a controller on bus 0, channel 0. The queried
  // interface brings its own reference, which is released before returning.
  ParamID proxy_id(CtrlNumber controller, Instance& instance) {
    IMidiMapping* mapping = instance.query<IMidiMapping>(IMidiMapping_iid);
    ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, controller, id), kResultTrue);
    mapping->release();
    return id;
  }

  // The path comes from the build. The module's factory is shared by every make() call in the
  // test.
  Module module{FAKE_VST3_PATH};
  FakeProbe* probe = nullptr;
};

// Checks the static descriptions on all three factory levels, the bounds on the class index, and
// null outputs.
TEST_F(WrapperTest, FactoryDescribesItsOneClass) {
  IPluginFactory* factory = module.factory();
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Test Vendor");
  EXPECT_STREQ(info.url, "https://example.invalid/fake");
  EXPECT_STREQ(info.email, "fake@example.invalid");
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  EXPECT_EQ(factory->countClasses(), 1);

  PClassInfo c1;
  ASSERT_EQ(factory->getClassInfo(0, &c1), kResultOk);
  EXPECT_EQ(std::memcmp(c1.cid, kClassId, 16), 0);
  EXPECT_STREQ(c1.category, "Audio Module Class");
  EXPECT_STREQ(c1.name, "Fake Synth");
  EXPECT_EQ(c1.cardinality, PClassInfo::kManyInstances);

  IPluginFactory3* f3 = nullptr;
  // queryInterface adds a reference to the module's factory. The release below gives it back,
  // leaving only the module's own reference.
  ASSERT_EQ(factory->queryInterface(IPluginFactory3_iid, reinterpret_cast<void**>(&f3)), kResultOk);
  PClassInfo2 c2;
  ASSERT_EQ(f3->getClassInfo2(0, &c2), kResultOk);
  EXPECT_EQ(std::memcmp(c2.cid, kClassId, 16), 0);
  EXPECT_EQ(c2.classFlags, 0u);
  EXPECT_STREQ(c2.subCategories, "Instrument|Synth");
  EXPECT_STREQ(c2.vendor, "Test Vendor");
  EXPECT_STREQ(c2.version, "1.2.3");
  EXPECT_STREQ(c2.sdkVersion, "VST 3.6.14");
  PClassInfoW cw;
  ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(to_utf8(cw.name), "Fake Synth");
  EXPECT_EQ(to_utf8(cw.vendor), "Test Vendor");
  EXPECT_EQ(to_utf8(cw.version), "1.2.3");
  EXPECT_EQ(to_utf8(cw.sdkVersion), "VST 3.6.14");
  EXPECT_STREQ(cw.category, "Audio Module Class");
  EXPECT_STREQ(cw.subCategories, "Instrument|Synth");
  EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);

  // Only class 0 exists, and no answer is written through a null pointer.
  EXPECT_EQ(f3->getClassInfo(1, &c1), kInvalidArgument);
  EXPECT_EQ(f3->getClassInfo2(-1, &c2), kInvalidArgument);
  EXPECT_EQ(f3->getClassInfoUnicode(0, nullptr), kInvalidArgument);
  EXPECT_EQ(f3->getFactoryInfo(nullptr), kInvalidArgument);
  EXPECT_EQ(f3->release(), 1u);  // the module's own reference remains

  // Every call makes a new factory.
  auto get = reinterpret_cast<IPluginFactory* (*)()>(module.symbol("GetPluginFactory"));
  // Each call returns a fresh object carrying only the caller's reference, so one release takes
  // each to zero.
  IPluginFactory* a = get();
  IPluginFactory* b = get();
  EXPECT_NE(a, b);
  EXPECT_EQ(a->release(), 0u);
  EXPECT_EQ(b->release(), 0u);
}

// Each row pairs a class id and an interface id with the expected result. Rows with a foreign
// class, a foreign interface, or a null id must all fail.
TEST_F(WrapperTest, CreateInstanceChecksBothIds) {
  const auto* cid = reinterpret_cast<const char*>(kClassId);
  // Fifteen characters plus the terminator fill the 16 bytes of a class id.
  const char other_class[16] = "another_class!!";
  struct Case {
    const char* name;
    const char* cid;
    const TUID* iid;
    tresult result;
  } cases[] = {
      {"component", cid, &IComponent_iid, kResultOk},
      {"processor", cid, &IAudioProcessor_iid, kResultOk},
      {"controller", cid, &IEditController_iid, kResultOk},
      {"unknown class", other_class, &IComponent_iid, kNoInterface},
      {"unknown interface", cid, &IPluginFactory_iid, kNoInterface},
      {"null class", nullptr, &IComponent_iid, kInvalidArgument},
      {"null interface", cid, nullptr, kInvalidArgument},
  };
  for (const Case& c : cases) {
    // A non-null sentinel lets the test see that every failure writes nullptr, rather than leaving
    // the old value in place.
    void* obj = reinterpret_cast<void*>(0x1);
    // A null TUID pointer in the table becomes a null iid argument instead of being dereferenced.
    const char* iid = c.iid != nullptr ? reinterpret_cast<const char*>(*c.iid) : nullptr;
    EXPECT_EQ(module.factory()->createInstance(c.cid, iid, &obj), c.result) << c.name;
    if (c.result == kResultOk) {
      ASSERT_NE(obj, nullptr) << c.name;
      // A successful create hands over the only reference, so releasing it brings the count to
      // zero.
      EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u) << c.name;
    } else {
      EXPECT_EQ(obj, nullptr) << c.name;
    }
  }
  // A null out-pointer is rejected even when both ids are valid.
  EXPECT_EQ(module.factory()->createInstance(cid, reinterpret_cast<const char*>(IComponent_iid), nullptr),
            kInvalidArgument);
}

// All the interfaces share one reference count on one object.
TEST_F(WrapperTest, ComponentAnswersEveryInterfaceWithOneCount) {
  auto instance = make();
  IComponent* component = instance->component;
  const TUID* supported[] = {&FUnknown_iid,
                             &IPluginBase_iid,
                             &IComponent_iid,
                             &IAudioProcessor_iid,
                             &IEditController_iid,
                             &IMidiMapping_iid,
                             &IUnitInfo_iid,
                             &INoteExpressionController_iid,
                             &IProcessContextRequirements_iid,
                             &ChannelContext::IInfoListener_iid};
  // The instance holds three references (component, processor, controller).
  EXPECT_EQ(component->addRef(), 4u);
  // Each successful query adds one reference, taking the count to 5. Its release brings it back to
  // 4, which shows the count is shared.
  for (const TUID* iid : supported) {
    void* obj = nullptr;
    ASSERT_EQ(component->queryInterface(*iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 4u);
  }
  // The sentinel must be overwritten with nullptr when the interface is unknown.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(component->queryInterface(IPluginFactory_iid, &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(component->queryInterface(IComponent_iid, nullptr), kInvalidArgument);
  // Gives back the addRef above, leaving the instance's three references.
  EXPECT_EQ(component->release(), 3u);

  // A single component: the host finds the controller on it.
  TUID controller_class{};
  EXPECT_EQ(component->getControllerClassId(controller_class), kResultFalse);
}

// The plug-in has one stereo main output and one 16-channel note input, and no audio input or
// event output. Indexes past these give kInvalidArgument.
TEST_F(WrapperTest, BusesAndArrangements) {
  auto instance = make();
  IComponent& c = *instance->component;
  EXPECT_EQ(c.getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(c.getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c.getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c.getBusCount(kEvent, kOutput), 0);

  BusInfo bus{};
  ASSERT_EQ(c.getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
  EXPECT_EQ(to_utf8(bus.name), "Output");
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, kMain);
  EXPECT_EQ(bus.flags, uint32(BusInfo::kDefaultActive));
  ASSERT_EQ(c.getBusInfo(kEvent, kInput, 0, bus), kResultOk);
  EXPECT_EQ(to_utf8(bus.name), "Note Input");
  EXPECT_EQ(bus.channelCount, 16);
  EXPECT_EQ(c.getBusInfo(kAudio, kInput, 0, bus), kInvalidArgument);
  EXPECT_EQ(c.getBusInfo(kAudio, kOutput, 1, bus), kInvalidArgument);
  EXPECT_EQ(c.activateBus(kAudio, kOutput, 0, true), kResultOk);
  EXPECT_EQ(c.activateBus(kAudio, kInput, 0, true), kInvalidArgument);

  IAudioProcessor& p = *instance->processor;
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  SpeakerArrangement mono = SpeakerArr::kMono;
  SpeakerArrangement two[2] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
  // Only the exact shape is accepted: no inputs and one stereo output. A mono output, an extra
  // input, a second output or a null array each give kResultFalse.
  EXPECT_EQ(p.setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_EQ(p.setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  EXPECT_EQ(p.setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
  EXPECT_EQ(p.setBusArrangements(nullptr, 0, two, 2), kResultFalse);
  EXPECT_EQ(p.setBusArrangements(nullptr, 0, nullptr, 1), kResultFalse);
  SpeakerArrangement arrangement = 0;
  EXPECT_EQ(p.getBusArrangement(kOutput, 0, arrangement), kResultOk);
  EXPECT_EQ(arrangement, SpeakerArr::kStereo);
  EXPECT_EQ(p.getBusArrangement(kInput, 0, arrangement), kInvalidArgument);

  EXPECT_EQ(p.canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(p.canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(p.getLatencySamples(), 0u);
  // The tail is reported as infinite, and the only context the plug-in requests is tempo.
  EXPECT_EQ(p.getTailSamples(), kInfiniteTail);
  auto* requirements = instance->query<IProcessContextRequirements>(IProcessContextRequirements_iid);
  EXPECT_EQ(requirements->getProcessContextRequirements(), uint32(IProcessContextRequirements::kNeedTempo));
  requirements->release();
}

// The eight plug-in parameters come first, in a fixed order, followed by eight hidden MIDI
// proxies.
TEST_F(WrapperTest, ParametersUnitsAndProxies) {
  auto instance = make();
  IEditController& c = *instance->controller;
  ASSERT_EQ(c.getParameterCount(), 8 + 8);

  const int32 automate = ParameterInfo::kCanAutomate;
  // Shared by the slot parameter and by every proxy.
  const int32 hidden = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
  struct Row {
    const char* id;
    const char* title;
    const char* units;
    int32 steps;
    double default_value;
    int32 unit;
    int32 flags;
  } rows[] = {
      {"level", "Level", "", 0, 0.5, 0, automate},
      {"cutoff", "Cutoff", "Hz", 0, (440.0 - 20.0) / 19980.0, 1, automate},
      {"env", "Env Amount", "", 0, 0.5, 2, automate},
      {"octave", "Octave", "", 4, 0.5, 0, 0},
      {"power", "Power", "", 1, 1.0, 0, automate},
      {"mode", "Mode", "", 2, 0.5, 0, automate | ParameterInfo::kIsList},
      {"slot_1", "Slot", "", 0, 0.0, 4, hidden},
      {"bypass", "Bypass", "", 1, 0.0, 0, automate | ParameterInfo::kIsBypass},
  };
  for (int32 i = 0; i < 8; ++i) {
    const Row& row = rows[i];
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
    EXPECT_EQ(info.id, host_id(row.id)) << row.id;
    EXPECT_EQ(to_utf8(info.title), row.title) << row.id;
    EXPECT_EQ(to_utf8(info.units), row.units) << row.id;
    EXPECT_EQ(info.stepCount, row.steps) << row.id;
    EXPECT_NEAR(info.defaultNormalizedValue, row.default_value, 1e-6) << row.id;
    EXPECT_EQ(info.unitId, row.unit) << row.id;
    EXPECT_EQ(info.flags, row.flags) << row.id;
  }
  // The MIDI stand-ins follow, hidden, with ids no hash can have.
  for (int32 i = 8; i < 16; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
    // Bit 31 is set, which host_id always clears, so a proxy id can never equal a parameter id.
    EXPECT_NE(info.id & 0x80000000u, 0u);
    EXPECT_EQ(info.flags, hidden);
  }
  ParameterInfo info{};
  // Both 16 (one past the end) and -1 are out of range.
  EXPECT_EQ(c.getParameterInfo(16, info), kInvalidArgument);
  EXPECT_EQ(c.getParameterInfo(-1, info), kInvalidArgument);

  // One unit per path and per prefix, each after its parent.
  auto* units = instance->query<IUnitInfo>(IUnitInfo_iid);
  struct UnitRow {
    int32 id;
    int32 parent;
    const char* name;
  } unit_rows[] = {{0, kNoParentUnitId, "Root"}, {1, 0, "Filter"}, {2, 1, "Env"}, {3, 0, "Order"}, {4, 3, "Slot 1"}};
  ASSERT_EQ(units->getUnitCount(), 5);
  for (int32 i = 0; i < 5; ++i) {
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(i, unit), kResultOk);
    EXPECT_EQ(unit.id, unit_rows[i].id);
    EXPECT_EQ(unit.parentUnitId, unit_rows[i].parent);
    EXPECT_EQ(to_utf8(unit.name), unit_rows[i].name);
    EXPECT_EQ(unit.programListId, kNoProgramListId);
  }
  UnitInfo unit{};
  EXPECT_EQ(units->getUnitInfo(5, unit), kInvalidArgument);
  EXPECT_EQ(units->getProgramListCount(), 0);
  units->release();

  auto* expressions = instance->query<INoteExpressionController>(INoteExpressionController_iid);
  // No note expressions are offered, even for bus 0, channel 0.
  EXPECT_EQ(expressions->getNoteExpressionCount(0, 0), 0);
  expressions->release();
}

TEST_F(WrapperTest, ValueTextsConversionsAndValues) {
  auto instance = make();
  IEditController& c = *instance->controller;
  String128 text{};
  struct TextCase {
    ParamID id;
    double normalized;
    const char* text;
  } texts[] = {
      {kCutoff, (440.0 - 20.0) / 19980.0, "440"},  // no unit: the host shows it apart
      {kLevel, 0.25, "0.25"},
      {kOctave, 1.0, "2"},
      {kPower, 0.0, "Off"},
      {kMode, 1.0, "Pulse"},
  };
  for (const TextCase& t : texts) {
    ASSERT_EQ(c.getParamStringByValue(t.id, t.normalized, text), kResultOk);
    EXPECT_EQ(to_utf8(text), t.text);
  }
  // An id outside the list and a null output buffer are both rejected.
  EXPECT_EQ(c.getParamStringByValue(12345, 0.5, text), kInvalidArgument);
  EXPECT_EQ(c.getParamStringByValue(kLevel, 0.5, nullptr), kInvalidArgument);

  struct InputCase {
    ParamID id;
    const char* text;
    tresult result;
    double normalized;
  } inputs[] = {
      {kCutoff, "1010 Hz", kResultOk, 990.0 / 19980.0},
      {kCutoff, " 20 ", kResultOk, 0.0},
      {kMode, "Square", kResultOk, 0.5},
      {kMode, "square", kResultFalse, 0.0},
      {kOctave, "-1", kResultOk, 0.25},
      {kLevel, "loud", kResultFalse, 0.0},
  };
  for (const InputCase& t : inputs) {
    std::u16string input = to_utf16(t.text);
    ParamValue normalized = -1.0;
    EXPECT_EQ(c.getParamValueByString(t.id, input.data(), normalized), t.result) << t.text;
    if (t.result == kResultOk) {
      EXPECT_NEAR(normalized, t.normalized, 1e-6) << t.text;
    }
  }
  ParamValue normalized = 0.0;
  EXPECT_EQ(c.getParamValueByString(kLevel, nullptr, normalized), kInvalidArgument);

  // Stepped parameters count steps from 0; continuous ones use their range.
  EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(kOctave, 0.75), 3.0);
  EXPECT_DOUBLE_EQ(c.plainParamToNormalized(kOctave, 3.0), 0.75);
  // Mode has 2 steps, so 0.5 is step 1. Cutoff is linear: 20 + 1.0 * 19980 = 20000.
  EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(kMode, 0.5), 1.0);
  EXPECT_NEAR(c.normalizedParamToPlain(kCutoff, 1.0), 20000.0, 1e-3);
  EXPECT_NEAR(c.plainParamToNormalized(kCutoff, 20.0), 0.0, 1e-9);

  EXPECT_EQ(c.setParamNormalized(kLevel, 0.125), kResultOk);
  EXPECT_DOUBLE_EQ(c.getParamNormalized(kLevel), 0.125);
  // NaN is refused and leaves the value as it was, while 7.0 is accepted and clamped to 1.0.
  EXPECT_EQ(c.setParamNormalized(kLevel, std::numeric_limits<double>::quiet_NaN()), kInvalidArgument);
  EXPECT_EQ(c.setParamNormalized(kLevel, 7.0), kResultOk);
  EXPECT_DOUBLE_EQ(c.getParamNormalized(kLevel), 1.0);
  EXPECT_EQ(c.setParamNormalized(12345, 0.5), kInvalidArgument);
}

// The proxies appear in the parameter list in the same order as the mapped controllers.
TEST_F(WrapperTest, MidiMappingNamesTheStandIns) {
  auto instance = make();
  auto* mapping = instance->query<IMidiMapping>(IMidiMapping_iid);
  IEditController& c = *instance->controller;
  std::vector<ParamID> listed;
  for (int32 i = 8; i < c.getParameterCount(); ++i) {
    ParameterInfo info{};
    c.getParameterInfo(i, info);
    listed.push_back(info.id);
  }
  // Controllers 1, 2, 11, 64, 120, 123, aftertouch and pitch bend map, in that order, to the
  // parameter list from index 8 on.
  const CtrlNumber mapped[] = {1, 2, 11, 64, 120, 123, kAfterTouch, kPitchBend};
  for (std::size_t i = 0; i < std::size(mapped); ++i) {
    // The channel does not change the answer: one proxy per controller serves all 16 channels.
    for (const int16 channel : {int16(0), int16(9), int16(15)}) {
      ParamID id = 0;
      ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, mapped[i], id), kResultTrue) << mapped[i];
      EXPECT_EQ(id, listed[i]) << mapped[i];
    }
  }
  for (const CtrlNumber other : {CtrlNumber(0), CtrlNumber(7), CtrlNumber(121), CtrlNumber(kCtrlProgramChange)}) {
    ParamID id = 0;
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, other, id), kResultFalse) << other;
  }
  ParamID id = 0;
  // Only event bus 0 exists, so bus 1 maps nothing.
  EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 1, id), kResultFalse);
  mapping->release();
}

TEST_F(WrapperTest, LifecycleCallsReachThePlugin) {
  auto instance = make();
  // Each start reaches the plug-in as one initialize with the rate and block size, followed by one
  // reset.
  ASSERT_TRUE(instance->start(44100.0, 256));
  EXPECT_EQ(probe->initialize_calls, 1);
  // The rate reaches the plug-in as a float.
  EXPECT_EQ(probe->initialize_rate, 44100.0f);
  EXPECT_EQ(probe->initialize_max_block, 256u);
  EXPECT_EQ(probe->reset_calls, 1);
  instance->stop();
  ASSERT_TRUE(instance->start(96000.0, 64));
  EXPECT_EQ(probe->initialize_calls, 2);
  EXPECT_EQ(probe->initialize_rate, 96000.0f);
  EXPECT_EQ(probe->reset_calls, 2);

  // Odd rates go on as they are: the plug-in deals with them.
  for (const double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    instance->stop();
    ASSERT_TRUE(instance->start(rate, 64));
    const float got = probe->initialize_rate;
    if (std::isnan(rate)) {
      EXPECT_TRUE(std::isnan(got));
    } else if (rate > 1e40) {
      EXPECT_EQ(got, std::numeric_limits<float>::infinity());
    } else {
      EXPECT_EQ(got, float(rate));
    }
  }
  ProcessSetup setup{kRealtime, kSample64, 64, 48000.0};
  // A 64-bit sample setup is refused, matching canProcessSampleSize.
  EXPECT_EQ(instance->processor->setupProcessing(setup), kResultFalse);
}

TEST_F(WrapperTest, BlockSplitsAtParameterPointsAndEventsKeepTheirSamples) {
  auto instance = make();
  ASSERT_TRUE(instance->start(48000.0, 64));
  const ParamID cc1 = proxy_id(1, *instance);
  const ParamID cc64 = proxy_id(64, *instance);
  const ParamID bend = proxy_id(kPitchBend, *instance);
  const ParamID pressure = proxy_id(kAfterTouch, *instance);

  ParamChanges changes;
  // Level changes at samples 16 and 40 split the block. The left channel shows the level
  // unsmoothed: 0.5 up to sample 15, 0.25 up to 39, and 0.75 from 40.
  changes.add(kLevel, 16, 0.25).add(kLevel, 40, 0.75);
  changes.add(cc1, 8, 0.3).add(bend, 20, 0.75).add(pressure, 30, 0.6).add(cc64, 40, 1.0);
  changes.add(cc1, 50, std::numeric_limits<double>::quiet_NaN());  // dropped
  EventList events;
  // The third note is on event bus 1, which does not exist. It never reaches the plug-in, so it is
  // absent from the expected list.
  events.note_on(16, 60, 0.5).note_off(40, 60).note_on(45, 61, 1.0, /*bus=*/1);
  ASSERT_EQ(instance->process(64, &changes, &events), kResultOk);

  for (int i = 0; i < 64; ++i) {
    const float expected = i < 16 ? 0.5f : (i < 40 ? 0.25f : 0.75f);
    ASSERT_EQ(instance->left[std::size_t(i)], expected) << "sample " << i;
  }
  struct Expected {
    Kind kind;
    std::uint32_t timing;
    std::int16_t note;
    std::uint8_t cc;
    float value;
  } expected[] = {
      {Kind::CC, 8, -1, 1, 0.3f},       {Kind::NoteOn, 16, 60, 0, 0.0f}, {Kind::Bend, 20, -1, 0, 0.75f},
      {Kind::Pressure, 30, -1, 0, 0.6f}, {Kind::CC, 40, -1, 64, 1.0f},    {Kind::NoteOff, 40, 60, 0, 0.0f},
  };
  ASSERT_EQ(probe->event_count, int(std::size(expected)));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const FakeProbe::Event& e = probe->events[i];
    EXPECT_EQ(Kind(e.type), expected[i].kind) << i;
    EXPECT_EQ(e.timing, expected[i].timing) << i;
    EXPECT_EQ(e.note, expected[i].note) << i;
    if (expected[i].kind == Kind::CC) {
      EXPECT_EQ(e.cc, expected[i].cc) << i;
    }
    if (expected[i].kind != Kind::NoteOn && expected[i].kind != Kind::NoteOff) {
      EXPECT_FLOAT_EQ(e.value, expected[i].value) << i;
    }
  }
  // Velocity passes through unchanged on the note on, the second event in order.
  EXPECT_FLOAT_EQ(probe->events[1].velocity, 0.5f);
  // The note at sample 16 plays in the sub-block that already has the new level.
  bool found = false;
  for (int i = 0; i < probe->sub_block_count; ++i) {
    const FakeProbe::SubBlock& b = probe->sub_blocks[i];
    if (b.start <= 16 && 16 < b.start + b.samples) {
      EXPECT_EQ(b.level, 0.25f);
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // Proxy values also reach the controller, so the last CC1 value that was not dropped is read
  // back.
  EXPECT_DOUBLE_EQ(instance->controller->getParamNormalized(cc1), 0.3);
}

// The tempo reaches the plug-in only with the valid flag set and a finite positive value. A block
// without a context clears it again.
TEST_F(WrapperTest, TempoOnlyWhenTheHostMarksItValid) {
  auto instance = make();
  ASSERT_TRUE(instance->start());
  struct Case {
    uint32 state;
    double tempo;
    bool had;
  } cases[] = {
      {Vst::ProcessContext::kTempoValid, 90.5, true},
      {0, 90.5, false},
      {Vst::ProcessContext::kTempoValid, std::numeric_limits<double>::quiet_NaN(), false},
      {Vst::ProcessContext::kTempoValid, 0.0, false},
  };
  for (const Case& c : cases) {
    Vst::ProcessContext context{};
    context.state = c.state;
    context.tempo = c.tempo;
    ASSERT_EQ(instance->process(32, nullptr, nullptr, &context), kResultOk);
    EXPECT_EQ(probe->had_tempo, c.had);
    if (c.had) {
      EXPECT_EQ(probe->tempo, c.tempo);
    }
  }
  ASSERT_EQ(instance->process(32), kResultOk);
  EXPECT_FALSE(probe->had_tempo);
}

// A flush here is a process call with only parameter changes and no audio.
TEST_F(WrapperTest, FlushBlocksApplyTheirChanges) {
  auto instance = make();
  // Before activation the plug-in does not run, but the values still change.
  ParamChanges before;
  before.add(kLevel, 0, 0.9);
  ASSERT_EQ(instance->flush(before), kResultOk);
  EXPECT_EQ(probe->process_calls, 0);
  EXPECT_FLOAT_EQ(float(instance->controller->getParamNormalized(kLevel)), 0.9f);

  ASSERT_TRUE(instance->start());
  ParamChanges during;
  during.add(kLevel, 0, 0.2).add(kMode, 0, 1.0);
  ASSERT_EQ(instance->flush(during), kResultOk);
  EXPECT_EQ(probe->process_calls, 1);
  EXPECT_FLOAT_EQ(float(instance->controller->getParamNormalized(kLevel)), 0.2f);
  EXPECT_DOUBLE_EQ(instance->controller->getParamNormalized(kMode), 1.0);
  ASSERT_EQ(instance->process(8), kResultOk);
  // The first sample already shows the flushed level, so nothing ramps toward it.
  EXPECT_EQ(instance->left[0], 0.2f);
}

TEST_F(WrapperTest, SmoothersFollowTheHostsValues) {
  auto instance = make();
  // A value set while inactive is where the smoother starts at activation.
  instance->controller->setParamNormalized(kCutoff, 0.5);
  ASSERT_TRUE(instance->start(48000.0, 512));
  ASSERT_EQ(instance->process(4), kResultOk);
  // The right channel shows the cutoff in Hz: 20 + 0.5 * 19980 = 10010.
  EXPECT_FLOAT_EQ(instance->right[0], 10010.0f);

  // 10 ms at 48 kHz: 480 steps to the new value.
  ParamChanges up;
  up.add(kCutoff, 0, 1.0);
  ASSERT_EQ(instance->process(512, &up), kResultOk);
  EXPECT_LT(instance->right[0], 20000.0f);
  EXPECT_GT(instance->right[0], 10010.0f);
  // Index 479 is the 480th sample, where the ramp has arrived.
  EXPECT_EQ(instance->right[479], 20000.0f);

  // The controller hears of a value first, then the same value arrives in
  // process: the smoother must still move there.
  instance->controller->setParamNormalized(kCutoff, 0.0);
  ParamChanges down;
  down.add(kCutoff, 0, 0.0);
  ASSERT_EQ(instance->process(512, &down), kResultOk);
  EXPECT_LT(instance->right[0], 20000.0f);
  // 0.0 in plain terms is the bottom of the range, 20 Hz.
  EXPECT_EQ(instance->right[479], 20.0f);
}

TEST_F(WrapperTest, MoreParameterPointsThanTheBlockHoldsLoseNoNoteAndEndOnTheLastValue) {
  auto instance = make();
  ASSERT_TRUE(instance->start(48000.0, 1024));
  ParamChanges changes;
  const int points = 40000;
  // Integer offsets i*1024/40000 give about 39 points per sample. The last point, i = 39999, lands
  // on sample 1023.
  for (int i = 0; i < points; ++i) changes.add(kLevel, i * 1024 / points, double(i) / points);
  changes.add(kMode, 1000, 1.0);
  EventList events;
  // The note off shares sample 1000 with the mode change. It must still reach the plug-in, though
  // the level points have flooded the block.
  events.note_on(0, 60, 1.0f).note_off(1000, 60);
  ASSERT_EQ(instance->process(1024, &changes, &events), kResultOk);
  // The notes keep their room, so no key is left stuck.
  ASSERT_EQ(probe->event_count, 2);
  EXPECT_EQ(Kind(probe->events[1].type), Kind::NoteOff);
  EXPECT_EQ(probe->events[1].timing, 1000u);
  // The final point's value, 39999/40000, must be what both the controller and the last output
  // sample show.
  const float last = float(points - 1) / points;
  EXPECT_FLOAT_EQ(float(instance->controller->getParamNormalized(kLevel)), last);
  EXPECT_FLOAT_EQ(instance->left[1023], last);
  EXPECT_DOUBLE_EQ(instance->controller->getParamNormalized(kMode), 1.0);
}

TEST_F(WrapperTest, ProcessAllocatesNothing) {
  if (!kCountingAllocations) GTEST_SKIP() << "the sanitizers' allocator is not counted";
  auto instance = make();
  ParamChanges changes;
  // 64 level points at samples 0, 4, ..., 252, plus one cutoff change and two proxy changes.
  for (int i = 0; i < 64; ++i) changes.add(kLevel, i * 4, i / 64.0);
  changes.add(kCutoff, 100, 1.0).add(proxy_id(1, *instance), 50, 0.5).add(proxy_id(kPitchBend, *instance), 60, 0.2);
  EventList events;
  // 32 note ons and 32 note offs inside 256 samples. With the CC1 and bend proxies this makes the
  // 66 events checked below.
  for (int i = 0; i < 32; ++i) events.note_on(i * 8, int16(40 + i), 0.7f).note_off(i * 8 + 4, int16(40 + i));
  Vst::ProcessContext context{};
  context.state = Vst::ProcessContext::kTempoValid;
  context.tempo = 128.0;
  std::vector<float> left(256), right(256);
  float* channels[2] = {left.data(), right.data()};
  AudioBusBuffers bus;
  bus.numChannels = 2;
  bus.channelBuffers32 = channels;
  ProcessData data;
  data.symbolicSampleSize = kSample32;
  data.numSamples = 256;
  data.numOutputs = 1;
  data.outputs = &bus;
  data.inputParameterChanges = &changes;
  data.inputEvents = &events;
  data.processContext = &context;

  // The counter sees what the plug-in's library allocates.
  MemoryStream stream;
  // Reserving first keeps the stream's own growth out of the count measured below.
  stream.data.reserve(1 << 16);
  EXPECT_GT(allocations_during([&] { instance->component->getState(&stream); }), 0);

  // Inactive, active and flush blocks are each measured. The same change list is reused for every
  // block.
  EXPECT_EQ(allocations_during([&] { instance->processor->process(data); }), 0) << "inactive";
  ASSERT_TRUE(instance->start(48000.0, 256));
  EXPECT_EQ(allocations_during([&] { instance->processor->process(data); }), 0) << "a full block";
  ASSERT_EQ(probe->event_count, 66);
  // A default ProcessData with only the changes set is a flush block.
  ProcessData flush;
  flush.inputParameterChanges = &changes;
  EXPECT_EQ(allocations_during([&] { instance->processor->process(flush); }), 0) << "a flush";
}

// Missing output pieces are tolerated, but a negative sample count or 64-bit samples are refused.
TEST_F(WrapperTest, ProcessCopesWithMissingBuffers) {
  auto instance = make();
  ASSERT_TRUE(instance->start());
  ProcessData data;
  data.symbolicSampleSize = kSample32;
  data.numSamples = 32;
  EXPECT_EQ(instance->processor->process(data), kResultOk);  // no outputs at all

  AudioBusBuffers bus;
  bus.numChannels = 2;
  bus.channelBuffers32 = nullptr;
  data.numOutputs = 1;
  data.outputs = &bus;
  EXPECT_EQ(instance->processor->process(data), kResultOk);  // no channel array

  std::vector<float> left(32, 9.0f);
  float* channels[2] = {left.data(), nullptr};
  bus.channelBuffers32 = channels;
  EXPECT_EQ(instance->processor->process(data), kResultOk);  // an inactive second channel
  // The one present channel still receives the default level of 0.5 over all 32 samples.
  EXPECT_EQ(left[31], 0.5f);

  data.numSamples = -1;
  EXPECT_EQ(instance->processor->process(data), kInvalidArgument);
  data.numSamples = 32;
  data.symbolicSampleSize = kSample64;
  EXPECT_EQ(instance->processor->process(data), kResultFalse);
}

TEST_F(WrapperTest, StateRoundTripsFromTheStreamsPosition) {
  auto a = make();
  a->controller->setParamNormalized(kLevel, 0.2);
  a->controller->setParamNormalized(kMode, 1.0);
  a->controller->setParamNormalized(kOctave, 0.25);
  const std::string saved = a->save();
  // The document is JSON. It opens with the version and then the params object, whose first entry
  // is bypass.
  ASSERT_EQ(saved.rfind("{\"version\":\"1.2.3\",\"params\":{\"bypass\":{\"bool\":false},", 0), 0u) << saved;
  // The list value is saved by a lowercase name, not by the displayed text "Pulse".
  EXPECT_NE(saved.find("\"mode\":{\"string\":\"pulse\"}"), std::string::npos);
  EXPECT_NE(saved.find("\"fields\":{\"zoom\":\"1.00\"}"), std::string::npos);

  auto b = make();
  // Four junk bytes precede the document, and the position is set past them. setState must read
  // from the stream's current position, not from zero.
  MemoryStream stream("JUNK" + saved);
  stream.position = 4;
  ASSERT_EQ(b->component->setState(&stream), kResultOk);
  EXPECT_FLOAT_EQ(float(b->controller->getParamNormalized(kLevel)), 0.2f);
  EXPECT_DOUBLE_EQ(b->controller->getParamNormalized(kMode), 1.0);
  EXPECT_DOUBLE_EQ(b->controller->getParamNormalized(kOctave), 0.25);
  EXPECT_EQ(b->save(), saved);
  // A load reports one restart, with kParamValuesChanged only.
  ASSERT_EQ(b->handler.restarts.size(), 1u);
  EXPECT_EQ(b->handler.restarts[0], kParamValuesChanged);

  // A save is one write of the document alone.
  MemoryStream out;
  ASSERT_EQ(a->component->getState(&out), kResultOk);
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(out.data, saved);
}

TEST_F(WrapperTest, BadDocumentsChangeNothing) {
  auto instance = make();
  instance->controller->setParamNormalized(kLevel, 0.3);
  const std::string good = instance->save();
  std::string other = good;
  // 19 is the length of "\"level\":{\"f32\":0.3}", so the replacement changes only the value.
  other.replace(other.find("\"level\":{\"f32\":0.3}"), 19, "\"level\":{\"f32\":0.9}");
  ASSERT_NE(other, good);
  // Cuts the document just before its fields entry and closes it, so fields is missing.
  const std::string without_fields = other.substr(0, other.find(",\"fields\"")) + "}";
  // Empty text, an unclosed object, null, an array, trailing garbage, a truncated document, one
  // with no fields, and one with a repeated params key each fail. None of them changes any value.
  const std::string bad[] = {
      "", "{", "null", "[]", other + "x", other.substr(0, other.size() - 1), without_fields,
      "{\"params\":{},\"params\":{},\"fields\":{}}",
  };
  for (const std::string& text : bad) {
    EXPECT_EQ(instance->load(text), kResultFalse) << text.substr(0, 40);
    EXPECT_EQ(instance->save(), good);
  }
  // Failed loads send no restart to the host.
  EXPECT_TRUE(instance->handler.restarts.empty());
  // The edited document itself loads.
  EXPECT_EQ(instance->load(other + "\n"), kResultOk);
  // The edited value is applied, and the trailing newline did not fail the load, unlike the
  // trailing "x" above.
  EXPECT_FLOAT_EQ(float(instance->controller->getParamNormalized(kLevel)), 0.9f);
}

TEST_F(WrapperTest, StreamFaultsFailTheSaveOrTheLoad) {
  auto instance = make();
  const std::string good = instance->save();

  // A failed or partial write fails the save.
  for (const auto fault : {MemoryStream::Fault::WriteFails, MemoryStream::Fault::ShortWrite}) {
    MemoryStream stream({}, fault);
    EXPECT_EQ(instance->component->getState(&stream), kResultFalse) << int(fault);
  }
  EXPECT_EQ(instance->component->getState(nullptr), kInvalidArgument);

  std::string changed = good;
  changed.replace(changed.find("\"level\":{\"f32\":0.5}"), 19, "\"level\":{\"f32\":0.1}");
  const MemoryStream::Fault faults[] = {
      MemoryStream::Fault::TellFails,         MemoryStream::Fault::SeekFails,
      MemoryStream::Fault::EndBeyondCap,      MemoryStream::Fault::EndBeyond32Bits,
      MemoryStream::Fault::EndBeforePosition, MemoryStream::Fault::ReadFails,
      MemoryStream::Fault::ShortRead,
  };
  for (const auto fault : faults) {
    // The padding puts the document at position 16, so each read fault meets a valid document.
    MemoryStream stream(std::string(16, ' ') + changed, fault);
    stream.position = 16;
    // Each fault, whether in finding the position, finding the end, or reading the bytes, fails
    // the load and leaves the values as saved.
    EXPECT_EQ(instance->component->setState(&stream), kResultFalse) << int(fault);
    EXPECT_EQ(instance->save(), good) << int(fault);
  }
  EXPECT_EQ(instance->component->setState(nullptr), kInvalidArgument);
}

TEST_F(WrapperTest, ControllerStateCallsStoreNothing) {
  auto instance = make();
  const std::string good = instance->save();
  std::string changed = good;
  changed.replace(changed.find("\"level\":{\"f32\":0.5}"), 19, "\"level\":{\"f32\":0.1}");

  MemoryStream component_state(changed);
  // The controller accepts both state calls without applying them; only the component stores
  // state.
  EXPECT_EQ(instance->controller->setComponentState(&component_state), kResultOk);
  MemoryStream controller_state(changed);
  EXPECT_EQ(instance->controller->setState(&controller_state), kResultOk);
  EXPECT_EQ(instance->save(), good);
  MemoryStream out;
  EXPECT_EQ(instance->controller->getState(&out), kResultOk);
  // The controller writes nothing of its own.
  EXPECT_TRUE(out.data.empty());
  EXPECT_EQ(instance->controller->setComponentState(nullptr), kInvalidArgument);
  EXPECT_EQ(instance->controller->setState(nullptr), kInvalidArgument);
  EXPECT_EQ(instance->controller->getState(nullptr), kInvalidArgument);
}

TEST_F(WrapperTest, ChannelContextAndView) {
  auto instance = make();
  auto* listener = instance->query<ChannelContext::IInfoListener>(ChannelContext::IInfoListener_iid);
  AttributeList list;
  const std::u16string name = to_utf16("Organ track");
  list.setString(ChannelContext::kChannelNameKey, name.c_str());
  // A channel name, an empty list, and a null list are all handled without a restart; only null is
  // refused.
  EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
  AttributeList empty;
  EXPECT_EQ(listener->setChannelContextInfos(&empty), kResultOk);
  EXPECT_EQ(listener->setChannelContextInfos(nullptr), kInvalidArgument);
  listener->release();

  // No editor view is offered, for any view type.
  EXPECT_EQ(instance->controller->createView(ViewType::kEditor), nullptr);
  EXPECT_EQ(instance->controller->createView(nullptr), nullptr);
}

TEST_F(WrapperTest, InstancesKeepTheirOwnValues) {
  auto a = make();
  auto b = make();
  ASSERT_TRUE(a->start());
  ASSERT_TRUE(b->start());
  ParamChanges changes;
  changes.add(kLevel, 0, 0.1);
  ASSERT_EQ(a->process(16, &changes), kResultOk);
  ASSERT_EQ(b->process(16), kResultOk);
  // A change sent to one instance does not reach the other, which keeps the 0.5 default.
  EXPECT_EQ(a->left[15], 0.1f);
  EXPECT_EQ(b->left[15], 0.5f);
}

}  // namespace
}  // namespace vst3_host
