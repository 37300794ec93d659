#pragma once
// The VST 3 host's frame around the built plug-in's editor view, for the tests
// that attach the view to a window of their own.

#include <poll.h>

#include <functional>
#include <mutex>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "vst3_host/host.h"

namespace vst3_host {

// The host's frame around the view, with a Linux run loop when asked for one:
// pump() runs the view's event handler on the calling thread, as a host's UI
// thread does when the descriptor becomes readable.
class Frame final : public IPlugFrame, public Linux::IRunLoop {
 public:
  explicit Frame(bool with_run_loop) : with_run_loop_(with_run_loop) {}

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (FUnknownPrivate::iidEqual(iid, FUnknown_iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame_iid)) {
      *obj = static_cast<IPlugFrame*>(this);
    } else if (with_run_loop_ && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid)) {
      *obj = static_cast<Linux::IRunLoop*>(this);
    } else {
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  VST3_HOST_REFCOUNT

  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* rect) override {
    std::function<bool(const ViewRect&)> answer;
    {
      std::lock_guard lock(mutex);
      resizes.push_back(*rect);
      answer = resize_answer;
    }
    if (answer && !answer(*rect)) return kResultFalse;
    return view->onSize(rect);
  }

  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor f) override {
    std::lock_guard lock(mutex);
    handler = h;
    fd = f;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override {
    std::lock_guard lock(mutex);
    if (h == handler) handler = nullptr;
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultFalse; }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultFalse; }

  void pump(int milliseconds) {
    Linux::IEventHandler* h = nullptr;
    int f = -1;
    {
      std::lock_guard lock(mutex);
      h = handler;
      f = fd;
    }
    if (h == nullptr) return;
    pollfd p{f, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) > 0) h->onFDIsSet(f);
  }
  bool registered() {
    std::lock_guard lock(mutex);
    return handler != nullptr;
  }

  std::mutex mutex;
  std::vector<ViewRect> resizes;
  // Whether the host takes a size (and resizes its window for it); unset: it does.
  std::function<bool(const ViewRect&)> resize_answer;
  Linux::IEventHandler* handler = nullptr;
  int fd = -1;

 private:
  bool with_run_loop_;
};

}  // namespace vst3_host
