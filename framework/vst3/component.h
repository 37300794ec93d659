#pragma once
// One plug-in instance as a VST 3 host sees it: a single object that is the
// processor and the edit controller at once, translating the host's calls into
// the framework's Plugin calls.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/core/instance_core.h"
#include "framework/core/plugin.h"
#include "framework/params/param_table.h"
#include "framework/vst3/ref_count.h"
#include "framework/vst3/block_events.h"
#include "framework/vst3/midi_proxies.h"
#include "framework/vst3/units.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstnoteexpression.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace framework::vst3 {

namespace detail {
// IComponent and IEditController both declare getState and setState with the
// same signature; these bases give the two pairs distinct names.
class ProcessorState : public Steinberg::Vst::IComponent {
 public:
  // Marked final, so Component cannot override getState itself and has to implement save_state; a
  // host call through the IComponent table ends up here, not in the controller's version.
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return save_state(state); }
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return load_state(state); }

 protected:
  // Pure virtual hooks for Component to implement; protected, so outside callers reach them only
  // through getState and setState.
  virtual Steinberg::tresult save_state(Steinberg::IBStream* state) = 0;
  virtual Steinberg::tresult load_state(Steinberg::IBStream* state) = 0;
};

// Both bases are separate subobjects of Component, so each keeps its own getState and setState
// entry even though the signatures match.
class ControllerState : public Steinberg::Vst::IEditController {
 public:
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return save_controller_state(state); }
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return load_controller_state(state); }

 protected:
  virtual Steinberg::tresult save_controller_state(Steinberg::IBStream* state) = 0;
  virtual Steinberg::tresult load_controller_state(Steinberg::IBStream* state) = 0;
};
}  // namespace detail

// IComponent and IEditController each bring their own IPluginBase, and every interface brings
// FUnknown. Overriding initialize, terminate and the reference counting once here serves all of
// those copies. queryInterface has to cast to the requested base so the host gets the right
// subobject pointer.
class Component final : public detail::ProcessorState,
                        public Steinberg::Vst::IAudioProcessor,
                        public detail::ControllerState,
                        public Steinberg::Vst::IMidiMapping,
                        public Steinberg::Vst::IUnitInfo,
                        public Steinberg::Vst::INoteExpressionController,
                        public Steinberg::Vst::IProcessContextRequirements,
                        public Steinberg::Vst::ChannelContext::IInfoListener {
 public:
  // Builds the plug-in's parameter table, then asks it for its editor. The
  // object starts with one reference, owned by the caller.
  Component(const PluginInfo& info, std::unique_ptr<Plugin> plugin);
  // Destruction follows the reference count in references_, not ownership by any single holder.
  ~Component();
  // Copying is disabled because a copy would duplicate the reference count and the host handler
  // pointer.
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  // Every interface pointer handed out by queryInterface shares this one count in references_.
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginBase (shared by IComponent and IEditController)
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // IComponent
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID class_id) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& in_info,
                                               Steinberg::Vst::RoutingInfo& out_info) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  // Changes active_, which the audio thread reads, so the flag is atomic and not guarded by a
  // lock.
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;

  // IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                   Steinberg::int32 num_ins,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 num_outs) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arrangement) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolic_sample_size) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  // Receives the sample rate, largest block size and process mode the host will use; sample_rate_
  // is stored atomically because process reads it on the audio thread.
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  // Runs on the audio thread. When the plug-in cannot run, the host's parameter changes go through
  // apply_changes_directly. Otherwise collect_changes and collect_events fill block_ and overflow_
  // before the block is processed.
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // IEditController
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue normalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& normalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue normalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue plain) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  // Replaces handler_ with handler_mutex_ held, so acquire_handler on another thread reads the
  // pointer consistently.
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  // The view is built around the editor that the constructor obtained, the same one editor()
  // returns.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IMidiMapping
  Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 bus_index, Steinberg::int16 channel,
                                                            Steinberg::Vst::CtrlNumber controller,
                                                            Steinberg::Vst::ParamID& id) override;

  // IUnitInfo
  Steinberg::int32 PLUGIN_API getUnitCount() override;
  // Answered from units_; param_units_ maps each table index to the unit reported for that
  // parameter.
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 index, Steinberg::Vst::UnitInfo& info) override;
  Steinberg::int32 PLUGIN_API getProgramListCount() override;
  Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 index, Steinberg::Vst::ProgramListInfo& info) override;
  Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID list, Steinberg::int32 program,
                                               Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID list, Steinberg::int32 program,
                                               Steinberg::Vst::CString attribute,
                                               Steinberg::Vst::String128 value) override;
  Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID list,
                                                     Steinberg::int32 program) override;
  Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID list, Steinberg::int32 program,
                                                    Steinberg::int16 pitch, Steinberg::Vst::String128 name) override;
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
  Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID id) override;
  Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 bus_index, Steinberg::int32 channel,
                                             Steinberg::Vst::UnitID& unit) override;
  Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 list_or_unit, Steinberg::int32 program,
                                                   Steinberg::IBStream* data) override;

  // INoteExpressionController: the instrument takes no note expressions.
  Steinberg::int32 PLUGIN_API getNoteExpressionCount(Steinberg::int32 bus_index, Steinberg::int16 channel) override;
  Steinberg::tresult PLUGIN_API getNoteExpressionInfo(Steinberg::int32 bus_index, Steinberg::int16 channel,
                                                      Steinberg::int32 index,
                                                      Steinberg::Vst::NoteExpressionTypeInfo& info) override;
  Steinberg::tresult PLUGIN_API getNoteExpressionStringByValue(Steinberg::int32 bus_index, Steinberg::int16 channel,
                                                               Steinberg::Vst::NoteExpressionTypeID id,
                                                               Steinberg::Vst::NoteExpressionValue value,
                                                               Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getNoteExpressionValueByString(Steinberg::int32 bus_index, Steinberg::int16 channel,
                                                               Steinberg::Vst::NoteExpressionTypeID id,
                                                               const Steinberg::Vst::TChar* string,
                                                               Steinberg::Vst::NoteExpressionValue& value) override;

  // IProcessContextRequirements
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

  // ChannelContext::IInfoListener
  Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // For the editor's view.
  Editor* editor() const { return core_.editor.get(); }
  // Returned by reference; the table lives in core_, so it lasts as long as this Component.
  const ParamTable& param_table() const { return core_.table; }
  // An edit from the editor's window thread: the value and its smoothing target at once.
  void set_from_editor(Param& param, float normalized);
  // The host's component handler with a reference for the caller, or null. Any thread.
  Steinberg::Vst::IComponentHandler* acquire_handler();

 protected:
  // These implement the hooks of the two detail bases: the first pair carries the processor's
  // state, the second the controller's.
  Steinberg::tresult save_state(Steinberg::IBStream* state) override;
  Steinberg::tresult load_state(Steinberg::IBStream* state) override;
  Steinberg::tresult save_controller_state(Steinberg::IBStream* state) override;
  Steinberg::tresult load_controller_state(Steinberg::IBStream* state) override;

 private:
  // The table entry, or the MIDI stand-in, that a host id names.
  const ParamTableEntry* table_entry(Steinberg::Vst::ParamID id) const;
  // Applies the last point of every queue straight to the parameters, for a
  // block in which the plug-in cannot run.
  void apply_changes_directly(Steinberg::Vst::IParameterChanges* changes);
  // Fills block_ with the host's parameter points for the coming block; a queue whose points do
  // not all fit leaves only its last point in overflow_.
  void collect_changes(Steinberg::Vst::IParameterChanges* changes);
  // Gathers the host's note and MIDI events for the block into block_ alongside the parameter
  // points.
  void collect_events(Steinberg::Vst::IEventList* events);

  // Starts at one for the creator and is changed only through addRef and release.
  RefCount references_;
  // Held by reference, so the PluginInfo passed to the constructor must outlive this object.
  const PluginInfo& info_;
  // Holds the parameter table and the editor that editor() and param_table() expose.
  InstanceCore core_;
  std::unique_ptr<UnitTree> units_;
  std::vector<Steinberg::Vst::UnitID> param_units_;  // by table index

  // Last value of each MIDI stand-in, as the host set it.
  std::array<std::atomic<double>, kMidiProxies.size()> proxy_values_;

  // Holds the parameter points and events gathered for one block before the plug-in runs; its
  // fixed room is why overflow_ exists.
  BlockEvents block_;
  // Queues whose points did not fit in block_: their last point, applied after the rest.
  struct Overflow {
    // Sample position within the block of the queue's last point.
    std::uint32_t offset;
    // Identifies the parameter the point belongs to.
    std::uint32_t index;
    // The normalized value to apply.
    float value;
  };
  // Applied after the block's other points, so the final value of an overflowed queue is the one
  // that remains.
  std::vector<Overflow> overflow_;

  Steinberg::FUnknown* host_context_ = nullptr;
  // Changed on the host's main thread; the editor view reads it from others.
  std::mutex handler_mutex_;
  // Raw pointer guarded by handler_mutex_; acquire_handler adds a reference before returning it,
  // so the caller's copy stays valid after setComponentHandler replaces it.
  Steinberg::Vst::IComponentHandler* handler_ = nullptr;
  // Written by setupProcessing, read on the audio thread too.
  std::atomic<float> sample_rate_{44100.0f};
  // Default of 4096 samples; a plain field, unlike sample_rate_.
  std::uint32_t max_block_size_ = 4096;
  // Starts as real-time processing.
  Steinberg::int32 process_mode_ = Steinberg::Vst::kRealtime;
  // Atomic, so the change made by setActive can be read on the audio thread without taking a lock.
  std::atomic<bool> active_{false};
  // Plain bool that starts false, not shared with the audio thread through an atomic.
  bool initialized_ = false;
};

}  // namespace framework::vst3
