/*
 * Implements the X11 editor view: it opens the editor window in the host's window, passes host
 * keys, sizes and scale on to it, and carries edits made on the window's thread back to the host.
 * GuiHost queues parameter gestures and resize requests and calls wake(). When the view is
 * registered with the host's run loop, wake() signals an eventfd and deliver() runs later through
 * onFDIsSet; otherwise it calls deliver() at once. deliver_mutex_ guards frame_, run_loop_ and
 * registered_ and serializes delivery, and the view holds a reference to its Component until the
 * very end of its destructor.
 */
#include "framework/vst3/view.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "framework/core/log.h"
#include "framework/vst3/component.h"

namespace framework::vst3 {

using namespace Steinberg;

namespace {

constexpr std::string_view kLogTarget = "framework::vst3";

bool same_iid(const TUID a, const TUID b) { return FUnknownPrivate::iidEqual(a, b); }

// The virtual key codes and modifier bits of IPlugView::onKeyDown, as hosts
// send them (the interface's VirtualKeyCodes and KeyModifier).
enum VirtualKey : int16 {
  kKeyBack = 1, kKeyTab = 2, kKeyReturn = 4, kKeyEscape = 6, kKeySpace = 7, kKeyNext = 8, kKeyEnd = 9,
  kKeyHome = 10, kKeyLeft = 11, kKeyUp = 12, kKeyRight = 13, kKeyDown = 14, kKeyPageUp = 15, kKeyPageDown = 16,
  kKeyEnter = 19, kKeyDelete = 22,
};
constexpr int16 kShiftBit = 1 << 0;
constexpr int16 kAltBit = 1 << 1;
constexpr int16 kCommandBit = 1 << 2;  // Ctrl outside macOS
constexpr int16 kControlBit = 1 << 3;  // the Windows (logo) key outside macOS

}  // namespace

// A recognised key code sets named, and only an unnamed key that is not a surrogate half gets a
// character.
HostKey host_key(char16 key, int16 key_code, int16 modifiers, bool pressed) {
  HostKey k;
  k.pressed = pressed;
  switch (key_code) {
    case kKeyBack: k.named = HostKey::Named::Backspace; break;
    case kKeyTab: k.named = HostKey::Named::Tab; break;
    case kKeyReturn:
    // Return and keypad Enter both become Enter; kKeyNext below likewise joins PageDown.
    case kKeyEnter: k.named = HostKey::Named::Enter; break;
    case kKeyEscape: k.named = HostKey::Named::Escape; break;
    case kKeySpace: k.named = HostKey::Named::Space; break;
    case kKeyEnd: k.named = HostKey::Named::End; break;
    case kKeyHome: k.named = HostKey::Named::Home; break;
    case kKeyLeft: k.named = HostKey::Named::ArrowLeft; break;
    case kKeyUp: k.named = HostKey::Named::ArrowUp; break;
    case kKeyRight: k.named = HostKey::Named::ArrowRight; break;
    case kKeyDown: k.named = HostKey::Named::ArrowDown; break;
    case kKeyPageUp: k.named = HostKey::Named::PageUp; break;
    case kKeyNext:
    case kKeyPageDown: k.named = HostKey::Named::PageDown; break;
    case kKeyDelete: k.named = HostKey::Named::Delete; break;
    default: break;
  }
  // A space that arrives with no matching key code is still named Space.
  if (k.named == HostKey::Named::None && key == u' ') k.named = HostKey::Named::Space;
  // A lone half of a surrogate pair is no character.
  if (k.named == HostKey::Named::None && !(key >= 0xD800 && key < 0xE000)) k.character = char32_t(key);
  k.shift = (modifiers & kShiftBit) != 0;
  k.alt = (modifiers & kAltBit) != 0;
  // Per the bit names above, Command maps to ctrl and Control to logo.
  k.ctrl = (modifiers & kCommandBit) != 0;
  k.logo = (modifiers & kControlBit) != 0;
  return k;
}

class View::GuiHost final : public QueuedEditorHost {
 public:
  // The gesture queue is the view's own, so gestures queued here are the ones deliver() drains.
  explicit GuiHost(View& view) : QueuedEditorHost(view.component_.param_table(), view.gestures_), view_(view) {}

  // The frame is asked on the host's UI thread, so the answer comes later.
  bool request_resize(PhysicalSize size) override {
    view_.pending_width_.store(size.width, std::memory_order_relaxed);
    view_.pending_height_.store(size.height, std::memory_order_relaxed);
    // The release store publishes the relaxed width and height stores to the acquire exchange in
    // deliver().
    view_.resize_pending_.store(true, std::memory_order_release);
    view_.wake();
    // Accepted at once; if the frame refuses later, deliver() puts the editor back to its shown
    // size.
    return true;
  }

 protected:
  void set_now(Param& param, float normalized) override { view_.component_.set_from_editor(param, normalized); }
  double host_value(const Param& param) const override { return param.unmodulated_normalized_value(); }
  void queued() override { view_.wake(); }

 private:
  View& view_;
};

View::View(Component& component)
    : component_(component), editor_(*component.editor()), gui_host_(std::make_shared<GuiHost>(*this)) {
  component_.addRef();
  // Non-blocking, so the read in onFDIsSet and the write in wake() never wait. If creation fails,
  // wake_fd_ stays negative and register_with_run_loop returns early, so every wake delivers at
  // once.
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) log(LogLevel::Warn, kLogTarget, "No wake-up descriptor for the editor view: edits go straight to the host");
}

View::~View() {
  // Going through removed() ends open gestures and flushes the queue before the frame and run loop
  // are released.
  if (window_ != nullptr) removed();
  {
    std::lock_guard lock(deliver_mutex_);
    if (run_loop_ != nullptr) run_loop_->release();
    if (frame_ != nullptr) frame_->release();
    run_loop_ = nullptr;
    frame_ = nullptr;
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  // Last: the component may go with this reference.
  component_.release();
}

// ---------------------------------------------------------------------------
// FUnknown

tresult PLUGIN_API View::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  void* found = nullptr;
  if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPlugView_iid)) {
    found = static_cast<IPlugView*>(this);
  } else if (same_iid(iid, IPlugViewContentScaleSupport_iid)) {
    found = static_cast<IPlugViewContentScaleSupport*>(this);
  } else if (same_iid(iid, Linux::IEventHandler_iid)) {
    found = static_cast<Linux::IEventHandler*>(this);
  }
  if (found == nullptr) return kNoInterface;
  addRef();
  *obj = found;
  return kResultOk;
}

uint32 PLUGIN_API View::addRef() { return references_.add(); }

uint32 PLUGIN_API View::release() {
  const uint32 left = references_.remove();
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------
// IPlugView

tresult PLUGIN_API View::isPlatformTypeSupported(FIDString type) {
  return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API View::attached(void* parent, FIDString type) {
  // A view holds at most one window at a time.
  if (isPlatformTypeSupported(type) != kResultTrue || window_ != nullptr) return kResultFalse;
  const auto id = reinterpret_cast<std::uintptr_t>(parent);
  // X11 window ids are 32-bit, so zero and anything wider are refused before the narrowing cast
  // below.
  if (id == 0 || id > 0xFFFFFFFFu) {
    log(LogLevel::Warn, kLogTarget, "The editor cannot open in the X11 window 0x{:x}", id);
    return kResultFalse;
  }
  // Registered first, so that the first gesture already finds the run loop.
  register_with_run_loop();
  set_shown_size(editor_.size());
  window_ = editor_.spawn(static_cast<std::uint32_t>(id), gui_host_);
  if (window_ == nullptr) {
    // A failed spawn leaves no registration behind, so a later attached() starts clean.
    unregister_from_run_loop();
    return kResultFalse;
  }
  return kResultOk;
}

tresult PLUGIN_API View::removed() {
  if (window_ == nullptr) return kResultFalse;
  window_.reset();
  // The window's thread has ended: a drag it left open ends for the host now,
  // and whatever is still queued goes out on this (the host's) thread.
  gestures_.end_all();
  deliver();
  unregister_from_run_loop();
  return kResultOk;
}

// The window reads the mouse from X itself, and the keyboard too while it has
// the input focus; a host that keeps the focus passes its keys on here.
tresult PLUGIN_API View::onWheel(float) { return kResultFalse; }
tresult PLUGIN_API View::onKeyDown(char16 key, int16 key_code, int16 modifiers) {
  if (window_ == nullptr) return kResultFalse;
  return window_->key(host_key(key, key_code, modifiers, true)) ? kResultTrue : kResultFalse;
}
tresult PLUGIN_API View::onKeyUp(char16 key, int16 key_code, int16 modifiers) {
  if (window_ == nullptr) return kResultFalse;
  return window_->key(host_key(key, key_code, modifiers, false)) ? kResultTrue : kResultFalse;
}
tresult PLUGIN_API View::onFocus(TBool) { return kResultOk; }

tresult PLUGIN_API View::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  const PhysicalSize s = editor_.size();
  *size = ViewRect(0, 0, int32(s.width), int32(s.height));
  return kResultOk;
}

tresult PLUGIN_API View::onSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  const int32 w = size->getWidth();
  const int32 h = size->getHeight();
  // Rejecting non-positive sizes keeps the unsigned conversions below meaningful.
  if (w <= 0 || h <= 0) return kResultFalse;
  const PhysicalSize wanted{std::uint32_t(w), std::uint32_t(h)};
  if (!editor_.set_size(wanted)) return kResultFalse;
  // Only a size the editor accepted becomes the shown size.
  set_shown_size(wanted);
  return kResultOk;
}

tresult PLUGIN_API View::setFrame(IPlugFrame* frame) {
  // Recorded before the swap, because re-registration below only matters while a window is open.
  const bool open = window_ != nullptr;
  // Unregistering first uses the old run loop, which is released just below.
  unregister_from_run_loop();
  {
    std::lock_guard lock(deliver_mutex_);
    // Adding the new reference before releasing the old keeps a frame alive when the host passes
    // the same one again.
    if (frame != nullptr) frame->addRef();
    if (run_loop_ != nullptr) run_loop_->release();
    if (frame_ != nullptr) frame_->release();
    frame_ = frame;
    run_loop_ = nullptr;
    if (frame_ != nullptr) {
      void* loop = nullptr;
      // The reference queryInterface adds to the run loop is dropped on the next setFrame or in
      // the destructor.
      if (frame_->queryInterface(Linux::IRunLoop_iid, &loop) == kResultOk && loop != nullptr) {
        run_loop_ = static_cast<Linux::IRunLoop*>(loop);
      }
    }
  }
  if (open) {
    register_with_run_loop();
    // With no run loop now, anything still queued goes out directly.
    if (!via_run_loop_.load(std::memory_order_acquire)) deliver();
  }
  return kResultOk;
}

// The size follows the zoom chosen in the editor, not the host's frame.
tresult PLUGIN_API View::canResize() { return kResultFalse; }

tresult PLUGIN_API View::checkSizeConstraint(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  // Negative sizes are clamped to 0 before conversion; the rect keeps its origin and takes the
  // adjusted size.
  const PhysicalSize s = editor_.adjust_size(
      {std::uint32_t(std::max<int32>(rect->getWidth(), 0)), std::uint32_t(std::max<int32>(rect->getHeight(), 0))});
  rect->right = rect->left + int32(s.width);
  rect->bottom = rect->top + int32(s.height);
  return kResultTrue;
}

// ---------------------------------------------------------------------------
// IPlugViewContentScaleSupport

tresult PLUGIN_API View::setContentScaleFactor(ScaleFactor factor) {
  // A refused factor changes nothing.
  if (!editor_.set_scale_factor(factor)) return kResultFalse;
  // An open window has taken the new size; the host's frame follows it.
  if (window_ != nullptr) {
    if (IPlugFrame* frame = acquire_frame()) {
      const PhysicalSize s = editor_.size();
      ViewRect rect(0, 0, int32(s.width), int32(s.height));
      // The shown size follows only if the frame actually resized.
      if (frame->resizeView(this, &rect) == kResultOk) set_shown_size(s);
      frame->release();
    }
  }
  return kResultTrue;
}

// ---------------------------------------------------------------------------
// Delivery

void PLUGIN_API View::onFDIsSet(Linux::FileDescriptor fd) {
  // Reading the counter resets it, so the descriptor stops being readable; several wakes since the
  // last delivery fold into this one.
  if (fd == wake_fd_ && wake_fd_ >= 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
  }
  // Delivery runs whichever descriptor is reported, so a call with another fd still drains the
  // queue.
  deliver();
}

// The caller owns the returned reference and must release it.
IPlugFrame* View::acquire_frame() {
  std::lock_guard lock(deliver_mutex_);
  if (frame_ != nullptr) frame_->addRef();
  return frame_;
}

void View::deliver() {
  {
    std::lock_guard lock(deliver_mutex_);
    // The handler reference taken here is released after draining, still under the lock.
    Vst::IComponentHandler* handler = component_.acquire_handler();
    // Each gesture becomes beginEdit, performEdit or endEdit on the host's handler, in queue
    // order.
    gestures_.drain([handler](const ParamGesture& gesture) {
      // Without a handler the host takes no edits: they are dropped.
      if (handler == nullptr) return true;
      switch (gesture.kind) {
        case ParamGesture::Kind::Begin: handler->beginEdit(gesture.param_id); break;
        case ParamGesture::Kind::Set: handler->performEdit(gesture.param_id, gesture.value); break;
        case ParamGesture::Kind::End: handler->endEdit(gesture.param_id); break;
      }
      return true;
    });
    if (handler != nullptr) handler->release();
  }
  // The exchange claims the request, so only one delivery handles a given resize.
  if (resize_pending_.exchange(false, std::memory_order_acquire)) {
    const PhysicalSize wanted{pending_width_.load(std::memory_order_relaxed),
                              pending_height_.load(std::memory_order_relaxed)};
    IPlugFrame* frame = acquire_frame();
    ViewRect rect(0, 0, int32(wanted.width), int32(wanted.height));
    // If the editor asked for 800x600 and the frame refuses while 640x480 is shown, set_size puts
    // the editor back to 640x480.
    const PhysicalSize shown = shown_size();
    if (frame != nullptr && frame->resizeView(this, &rect) == kResultOk) {
      set_shown_size(wanted);
    } else if (!(shown == wanted)) {
      // No frame, or one that keeps its size: the editor goes back to the size it shows in.
      log(LogLevel::Info, kLogTarget, "The host kept the editor at {}x{}", shown.width, shown.height);
      editor_.set_size(shown);
    }
    if (frame != nullptr) frame->release();
  }
}

void View::wake() {
  // via_run_loop_ is only true while the eventfd is registered, so the write makes a watched
  // descriptor readable.
  if (via_run_loop_.load(std::memory_order_acquire)) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
    return;
  }
  // Without a run loop, delivery happens on the calling thread, which may be the window's thread.
  deliver();
}

void View::register_with_run_loop() {
  Linux::IRunLoop* loop = nullptr;
  {
    std::lock_guard lock(deliver_mutex_);
    // Registration needs a run loop, a working eventfd and no earlier registration.
    if (registered_ || run_loop_ == nullptr || wake_fd_ < 0) return;
    loop = run_loop_;
    // Its own reference keeps the loop alive during the call outside the lock, even if setFrame
    // swaps frames meanwhile.
    loop->addRef();
  }
  const bool ok = loop->registerEventHandler(static_cast<Linux::IEventHandler*>(this), wake_fd_) == kResultOk;
  loop->release();
  if (!ok) {
    log(LogLevel::Warn, kLogTarget, "The host's run loop refused the editor's event handler: edits go straight to the host");
    return;
  }
  {
    std::lock_guard lock(deliver_mutex_);
    registered_ = true;
  }
  // Set only after the run loop accepted the handler, so wake() never writes to a descriptor
  // nobody watches.
  via_run_loop_.store(true, std::memory_order_release);
  // Anything queued before now goes out through the run loop too.
  if (!gestures_.empty() || resize_pending_.load(std::memory_order_acquire)) wake();
}

void View::unregister_from_run_loop() {
  Linux::IRunLoop* loop = nullptr;
  {
    std::lock_guard lock(deliver_mutex_);
    if (!registered_) return;
    // Cleared under the lock, so a second call returns early.
    registered_ = false;
    loop = run_loop_;
    if (loop != nullptr) loop->addRef();
  }
  // Cleared before unregistering, so a wake from here on delivers directly instead of writing to a
  // descriptor about to go unwatched.
  via_run_loop_.store(false, std::memory_order_release);
  if (loop != nullptr) {
    loop->unregisterEventHandler(static_cast<Linux::IEventHandler*>(this));
    loop->release();
  }
}

}  // namespace framework::vst3
