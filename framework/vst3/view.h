#pragma once
// The editor's view as a VST 3 host sees it: an X11-embedded IPlugView with
// content-scale support.
//
// Gestures made on the editor's window thread reach the host's component
// handler (beginEdit, performEdit, endEdit) on the host's UI thread: the window
// thread queues them and wakes an event handler that the view registers, with
// an eventfd, on the host's Linux::IRunLoop. The same road carries the
// window's requests to resize. A host that offers no run loop gets them
// straight from the editor's window thread, in order, one caller at a time;
// no timer or thread of our own is involved.

#include <atomic>
#include <memory>
#include <mutex>

#include "framework/core/editor.h"
#include "framework/vst3/ref_count.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace framework::vst3 {

class Component;

class View final : public Steinberg::IPlugView,
                   public Steinberg::IPlugViewContentScaleSupport,
                   public Steinberg::Linux::IEventHandler {
 public:
  // Takes a reference on the component, which must have an editor. The view
  // starts with one reference, owned by the caller.
  explicit View(Component& component);
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPlugView
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 key_code,
                                          Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 key_code,
                                        Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // IPlugViewContentScaleSupport
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // Linux::IEventHandler: the run loop saw the wake-up descriptor readable.
  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;

 private:
  class GuiHost;

  // Hands the queued gestures and a pending resize to the host. Any thread;
  // one caller at a time.
  void deliver();
  // After something was queued: wakes the run loop, or delivers at once without one.
  void wake();
  void register_with_run_loop();
  void unregister_from_run_loop();
  Steinberg::IPlugFrame* acquire_frame();

  RefCount references_;
  Component& component_;
  Editor& editor_;
  GestureQueue gestures_;
  std::shared_ptr<GuiHost> gui_host_;
  std::unique_ptr<EditorWindow> window_;

  std::mutex deliver_mutex_;  // one deliverer at a time; guards frame_ too
  Steinberg::IPlugFrame* frame_ = nullptr;
  Steinberg::Linux::IRunLoop* run_loop_ = nullptr;
  bool registered_ = false;
  std::atomic<bool> via_run_loop_{false};
  int wake_fd_ = -1;

  std::atomic<bool> resize_pending_{false};
  // The size the host's frame last took (or the window opened at), width in
  // the upper half; a size the frame refuses goes back to it.
  std::atomic<std::uint64_t> shown_size_{0};
  void set_shown_size(PhysicalSize s) { shown_size_.store(std::uint64_t(s.width) << 32 | s.height); }
  PhysicalSize shown_size() const {
    const std::uint64_t v = shown_size_.load();
    return {std::uint32_t(v >> 32), std::uint32_t(v)};
  }
  std::atomic<std::uint32_t> pending_width_{0};
  std::atomic<std::uint32_t> pending_height_{0};
};

// A key of IPlugView::onKeyDown or onKeyUp (a character, a virtual key code,
// the modifier bits) as the editor takes it.
HostKey host_key(Steinberg::char16 key, Steinberg::int16 key_code, Steinberg::int16 modifiers, bool pressed);

}  // namespace framework::vst3
