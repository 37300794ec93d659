#pragma once
// The editor behind an interface: the wrappers open, size and close it for the
// host without knowing what it draws. Nothing here depends on a GUI toolkit, so
// the wrappers and the audio code never see one.
//
// Three parties meet here:
// - the wrapper offers an EditorHost to each window it opens: the host's side
//   of parameter gestures and of the window's size;
// - the Editor opens windows for the wrapper and answers their size;
// - the editor application talks to a GuiContext: gestures, and the window's
//   size and scale.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/params/param.h"
#include "framework/params/param_table.h"

namespace framework {

// The editor window's logical size and scale factor, shared between the plug-in
// object and the editor; the editor keeps it up to date while its window is open.
struct EditorWindowState {
  std::atomic<double> width{0.0};
  std::atomic<double> height{0.0};
  std::atomic<float> scale{1.0f};
  std::atomic<bool> open{false};

  EditorWindowState(double w, double h, float s) : width(w), height(h), scale(s) {}
};

// A size in device pixels, as hosts measure windows under X11.
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PhysicalSize&) const = default;
};

// What the wrapper offers an open editor window. Called on the editor's window
// thread; none of it waits for the audio thread.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // A user gesture on one parameter: the wrapper sets the parameter at once
  // (value and smoothing target) and tells the host.
  virtual void begin_set_parameter(ParamRef param) = 0;
  virtual void set_parameter_normalized(ParamRef param, float normalized) = 0;
  virtual void end_set_parameter(ParamRef param) = 0;
  // The window changed its own size (a new zoom): the host's window should
  // follow. Answers false when the host refused at once (the window then goes
  // back to its size); true when it took the size or will answer later.
  virtual bool request_resize(PhysicalSize size) = 0;
};

// What the editor application sees of the framework. All calls come from the
// editor's window thread.
class GuiContext {
 public:
  virtual ~GuiContext() = default;
  virtual void begin_set_parameter(ParamRef param) = 0;
  virtual void set_parameter_normalized(ParamRef param, float normalized) = 0;
  virtual void end_set_parameter(ParamRef param) = 0;
  // Copies the window's current logical size and scale factor into the shared
  // EditorWindowState, which outlives the window.
  virtual void record_window_state() = 0;
  // A new scale factor for the window (a zoom choice): the window resizes and
  // asks the host to follow; a host that refuses leaves the old scale (read it
  // back with scale_factor). Values that are not finite or outside 0.25..4 are ignored.
  virtual void set_scale_factor(float scale) = 0;
  virtual float scale_factor() const = 0;
};

// A key that the host hands to the editor's view (VST 3 hosts may keep the
// keyboard focus themselves and pass keys on).
struct HostKey {
  enum class Named : std::uint8_t {
    None, Enter, Escape, Tab, Backspace, Delete, Home, End,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight, PageUp, PageDown, Space,
  };
  bool pressed = true;          // false: released
  Named named = Named::None;
  char32_t character = 0;       // what the key types; 0 for none
  bool shift = false, ctrl = false, alt = false, logo = false;
};

// An open editor window. Destroying it closes the window and joins its thread.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // Hands a key to the editor. Answers whether the editor takes keys now (a
  // text field has the keyboard focus, or a view such as the preset browser
  // keeps the keyboard while it is open); the host keeps the others for its
  // own shortcuts. Called on the host's UI thread.
  virtual bool key(const HostKey& key) { return false; }
};

class Editor {
 public:
  virtual ~Editor() = default;

  // Opens the window as a child of the X11 window `parent`, on a thread of its
  // own. Answers null, with a log line, when no window can open (no display,
  // a parent that does not exist, a window of this editor already open).
  virtual std::unique_ptr<EditorWindow> spawn(std::uint32_t parent, std::shared_ptr<EditorHost> host) = 0;

  // The size the window has, or will have when it opens, in device pixels.
  // A persisted zoom that changed since the last call (a state load) counts.
  virtual PhysicalSize size() = 0;
  // The nearest size the window can take that fits in `wanted` (the smallest
  // one when none fits).
  virtual PhysicalSize adjust_size(PhysicalSize wanted) const = 0;
  // Takes one of the sizes that adjust_size answers; false for any other.
  virtual bool set_size(PhysicalSize size) = 0;
  // The host's own scale factor (HiDPI), multiplied into the window's size.
  // False when the factor is not usable.
  virtual bool set_scale_factor(float factor) = 0;

  // The host changed parameter values (automation, a state load): the open
  // window refreshes at its next frame. One relaxed atomic store, so the audio
  // thread may call it.
  virtual void param_values_changed() = 0;
};

// One parameter gesture on its way from the editor's window thread to the host.
struct ParamGesture {
  enum class Kind : std::uint8_t { Begin, Set, End };
  Kind kind = Kind::Set;
  std::uint32_t param_id = 0;  // the host's id of the parameter
  double value = 0.0;          // Set only, in the host's units
};

// A bounded, lock-free queue of gestures: one producer (the window thread; the
// main thread once the window has closed) and one consumer at a time (the audio
// thread in process, or whichever thread the host flushes or delivers on).
//
// The host must see every gesture it was told of end, with the value the
// parameter really reached. So every open gesture keeps two slots in reserve,
// for a last Set and its End: when the queue is too full, a Begin is refused
// (and its Sets and End with it), a Set is dropped but remembered, and the End
// of a gesture whose Set was dropped carries that last value first.
class GestureQueue {
 public:
  static constexpr std::size_t kCapacity = 1024;  // a power of two
  static constexpr std::size_t kMaxOpenGestures = 32;

  // Producer. Each answers whether the gesture went into the queue.
  bool begin(std::uint32_t param_id);
  bool set(std::uint32_t param_id, double value);
  bool end(std::uint32_t param_id);
  // Ends every gesture still open (the window closed in the middle of a drag).
  void end_all();
  bool is_open(std::uint32_t param_id) const { return find_open(param_id) != nullptr; }

  // Consumer: hands each queued gesture, oldest first, to `deliver`, which
  // answers false when it could not take it; that gesture and the ones after
  // it stay for the next drain. Never waits, never allocates.
  template <typename Deliver>
  std::size_t drain(Deliver&& deliver) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    std::size_t delivered = 0;
    while (head != tail) {
      if (!deliver(static_cast<const ParamGesture&>(slots_[head & kMask]))) break;
      ++head;
      ++delivered;
      head_.store(head, std::memory_order_release);
    }
    return delivered;
  }
  bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }

 private:
  static constexpr std::size_t kMask = kCapacity - 1;
  static_assert((kCapacity & kMask) == 0, "the capacity must be a power of two");

  struct OpenGesture {
    std::uint32_t param_id = 0;
    bool set_dropped = false;
    double last_value = 0.0;
  };

  std::size_t free_slots() const;
  std::size_t reserved() const { return 2 * open_count_; }
  void push(const ParamGesture& gesture);
  OpenGesture* find_open(std::uint32_t param_id);
  const OpenGesture* find_open(std::uint32_t param_id) const;
  void close(OpenGesture& gesture);

  std::array<ParamGesture, kCapacity> slots_{};
  alignas(64) std::atomic<std::size_t> head_{0};  // next to deliver; written by the consumer
  alignas(64) std::atomic<std::size_t> tail_{0};  // next free slot; written by the producer
  // Producer-side bookkeeping of the gestures the host has seen begin.
  std::array<OpenGesture, kMaxOpenGestures> open_{};
  std::size_t open_count_ = 0;
};

// The wrappers' common side of an editor's gestures: finds the parameter's
// host id, sets the parameter at once, queues the gesture, and tells the
// wrapper when something was queued.
class QueuedEditorHost : public EditorHost {
 public:
  QueuedEditorHost(const ParamTable& table, GestureQueue& queue) : table_(table), queue_(queue) {}

  void begin_set_parameter(ParamRef param) override;
  void set_parameter_normalized(ParamRef param, float normalized) override;
  void end_set_parameter(ParamRef param) override;

 protected:
  // Sets the value and its smoothing target.
  virtual void set_now(Param& param, float normalized) = 0;
  // The parameter's current value in the host's units.
  virtual double host_value(const Param& param) const = 0;
  // Something went into the queue: the host should come for it.
  virtual void queued() = 0;

 private:
  const ParamTableEntry* find(ParamRef param) const;

  const ParamTable& table_;
  GestureQueue& queue_;
};

}  // namespace framework
