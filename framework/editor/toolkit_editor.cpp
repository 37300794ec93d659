#include "framework/editor/toolkit_editor.h"

#include <malloc.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/log.h"
#include "framework/editor/test_gesture.h"
#include "toolkit/core/event.h"
#include "toolkit/core/log.h"
#include "toolkit/window/window.h"

namespace framework::editor {

bool usable_scale(float scale) { return std::isfinite(scale) && scale >= 0.25f && scale <= 4.0f; }

namespace {

constexpr std::string_view kLogTarget = "framework::editor";

// The toolkit's own lines (why a window could not open, say) join the plug-in's log.
void route_toolkit_log() {
  static std::once_flag once;
  std::call_once(once, [] {
    toolkit::set_log_sink([](std::string_view line) { log(LogLevel::Warn, "toolkit", "{}", line); });
  });
}

// What the editor, its open window and the window's context share; it lives
// as long as any of them.
struct EditorCore {
  EditorHandles handles;
  WindowSettings settings;
  ProgramMaker make;

  std::atomic<float> host_scale{1.0f};

  std::mutex mutex;  // guards the two members below
  toolkit::window::Window* window = nullptr;  // the open window, if any
  float seen_zoom = std::numeric_limits<float>::quiet_NaN();

  EditorWindowState& state() const { return *handles.window_state; }
  float zoom() const {
    const float scale = state().scale.load(std::memory_order_relaxed);
    return usable_scale(scale) ? scale : 1.0f;
  }
  float window_scale() const { return zoom() * host_scale.load(std::memory_order_relaxed); }

  PhysicalSize physical(float zoom_factor) const {
    const float scale = zoom_factor * host_scale.load(std::memory_order_relaxed);
    const auto side = [scale](float logical) {
      const float v = logical * scale;
      return std::uint32_t(std::clamp(std::lround(std::isfinite(v) ? v : 1.0f), 1L, 16384L));
    };
    return {side(settings.logical_size.width), side(settings.logical_size.height)};
  }

  // A persisted zoom that changed since it was last seen becomes the scale.
  // Caller holds the mutex.
  void take_persisted_zoom() {
    if (!handles.persisted_zoom) return;
    const float zoom_cell = handles.persisted_zoom();
    if (!usable_scale(zoom_cell) || zoom_cell == seen_zoom) return;
    seen_zoom = zoom_cell;
    state().scale.store(zoom_cell, std::memory_order_relaxed);
  }

  // Brings the open window to the current scale. Caller holds the mutex.
  void resize_window() {
    if (window != nullptr) window->resize(settings.logical_size, window_scale());
  }

  // A new zoom for the window: the scale, the window and the persisted zoom
  // follow (so a later open does not take the cell for news). Caller holds the mutex.
  void take_zoom(float zoom_factor) {
    state().scale.store(zoom_factor, std::memory_order_relaxed);
    resize_window();
    if (handles.store_zoom) {
      handles.store_zoom(zoom_factor);
      seen_zoom = zoom_factor;
    }
  }
};

class WindowContext final : public GuiContext {
 public:
  WindowContext(std::shared_ptr<EditorCore> core, std::shared_ptr<EditorHost> host)
      : core_(std::move(core)), host_(std::move(host)) {}

  void begin_set_parameter(ParamRef param) override { host_->begin_set_parameter(param); }
  // The value is set at once: the next frame refreshes the view from it, as
  // after the host's own changes, whether or not the host is processing.
  void set_parameter_normalized(ParamRef param, float normalized) override {
    host_->set_parameter_normalized(param, normalized);
    if (core_->handles.refresh != nullptr) core_->handles.refresh->store(true, std::memory_order_relaxed);
  }
  void end_set_parameter(ParamRef param) override { host_->end_set_parameter(param); }

  void record_window_state() override {
    std::lock_guard lock(core_->mutex);
    if (core_->window == nullptr) return;
    const toolkit::Size size = core_->window->logical_size();
    core_->state().width.store(size.width, std::memory_order_relaxed);
    core_->state().height.store(size.height, std::memory_order_relaxed);
  }

  void set_scale_factor(float scale) override {
    if (!usable_scale(scale)) return;
    PhysicalSize size;
    float before = 1.0f;
    {
      std::lock_guard lock(core_->mutex);
      before = core_->zoom();
      if (scale == before) return;
      core_->take_zoom(scale);
      size = core_->physical(scale);
    }
    // Not under the lock: a host may answer with set_size at once.
    if (host_->request_resize(size)) return;
    log(LogLevel::Info, kLogTarget, "The host refused the size {}x{}: the editor stays at zoom {}", size.width,
        size.height, before);
    std::lock_guard lock(core_->mutex);
    if (core_->zoom() == scale) core_->take_zoom(before);
  }

  float scale_factor() const override { return core_->zoom(); }

 private:
  std::shared_ptr<EditorCore> core_;
  std::shared_ptr<EditorHost> host_;
};

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c < 0xE000) return {};  // half of a surrogate pair: no character
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

toolkit::Event toolkit_key_event(const HostKey& key) {
  using toolkit::keyboard::Named;
  toolkit::keyboard::Key k;
  switch (key.named) {
    case HostKey::Named::None: break;
    case HostKey::Named::Enter: k.named = Named::Enter; break;
    case HostKey::Named::Escape: k.named = Named::Escape; break;
    case HostKey::Named::Tab: k.named = Named::Tab; break;
    case HostKey::Named::Backspace: k.named = Named::Backspace; break;
    case HostKey::Named::Delete: k.named = Named::Delete; break;
    case HostKey::Named::Home: k.named = Named::Home; break;
    case HostKey::Named::End: k.named = Named::End; break;
    case HostKey::Named::ArrowUp: k.named = Named::ArrowUp; break;
    case HostKey::Named::ArrowDown: k.named = Named::ArrowDown; break;
    case HostKey::Named::ArrowLeft: k.named = Named::ArrowLeft; break;
    case HostKey::Named::ArrowRight: k.named = Named::ArrowRight; break;
    case HostKey::Named::PageUp: k.named = Named::PageUp; break;
    case HostKey::Named::PageDown: k.named = Named::PageDown; break;
    case HostKey::Named::Space: k.named = Named::Space; break;
  }
  // Control characters type nothing; a letter names its key in lower case.
  const bool printable = key.character >= 0x20 && key.character != 0x7F;
  if (!k.named && printable) {
    const char32_t c = key.character;
    k.character = utf8(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  const toolkit::Modifiers modifiers{key.shift, key.ctrl, key.alt, key.logo};
  if (!key.pressed) return toolkit::keyboard::Event{toolkit::keyboard::KeyReleased{k, modifiers}};
  toolkit::keyboard::KeyPressed press{k, modifiers, {}};
  if (key.named == HostKey::Named::Space) press.text = " ";
  else if (printable && !key.ctrl && !key.alt && !key.logo) press.text = utf8(key.character);
  return toolkit::keyboard::Event{press};
}

namespace {

// The window's drawings (hundreds of pictures made and dropped in a few
// seconds of clicks and drags, some large) leave the allocator holding freed
// memory it does not give back: in the heaps of the window's threads and,
// once a large block freed has raised glibc's thresholds, in the main heap
// too. The process would keep a few megabytes more after each session that
// reached a new high; handing the free pages back when the window has gone
// keeps it where it was. It is done once per closing, off the audio thread.
void release_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

class OpenWindow final : public EditorWindow {
 public:
  OpenWindow(std::shared_ptr<EditorCore> core, std::unique_ptr<toolkit::window::Window> window)
      : core_(std::move(core)), window_(std::move(window)) {}

  bool key(const HostKey& key) override {
    window_->send_event(toolkit_key_event(key));
    return window_->wants_keyboard();
  }

  ~OpenWindow() override {
    {
      std::lock_guard lock(core_->mutex);
      core_->window = nullptr;
    }
    // Not under the lock: the window thread may be waiting for it while this joins.
    window_->close();
    release_free_memory();
    core_->state().open.store(false, std::memory_order_relaxed);
    log(LogLevel::Debug, kLogTarget, "Editor window closed");
  }

 private:
  std::shared_ptr<EditorCore> core_;
  std::unique_ptr<toolkit::window::Window> window_;
};

class ToolkitEditor final : public Editor {
 public:
  explicit ToolkitEditor(std::shared_ptr<EditorCore> core) : core_(std::move(core)) {}

  std::unique_ptr<EditorWindow> spawn(std::uint32_t parent, std::shared_ptr<EditorHost> host) override {
    if (host == nullptr || parent == 0) {
      log(LogLevel::Warn, kLogTarget, "The editor window could not open: no parent window");
      return nullptr;
    }
    toolkit::window::Settings settings;
    {
      std::lock_guard lock(core_->mutex);
      if (core_->window != nullptr) {
        log(LogLevel::Warn, kLogTarget, "The editor window could not open: it is open already");
        return nullptr;
      }
      core_->take_persisted_zoom();
      settings.scale = core_->window_scale();
    }
    route_toolkit_log();
    settings.parent = parent;
    settings.logical_size = core_->settings.logical_size;
    settings.background = core_->settings.background;
    settings.text_color = core_->settings.text_color;
    settings.default_text_size = core_->settings.default_text_size;

    auto context = std::make_shared<WindowContext>(core_, std::move(host));
    std::optional<TestGesture> gesture = test_gesture_from_env(core_->handles.params.get());
    toolkit::window::FrameHook hook = [refresh = core_->handles.refresh, context,
                                       gesture](toolkit::window::FrameContext& frame) mutable {
      if (refresh != nullptr && refresh->exchange(false, std::memory_order_acq_rel)) {
        frame.inject(toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}});
      }
      if (gesture) {
        context->begin_set_parameter(gesture->param);
        context->set_parameter_normalized(gesture->param, gesture->normalized);
        context->end_set_parameter(gesture->param);
        gesture.reset();
      }
    };

    std::unique_ptr<toolkit::window::Window> window =
        toolkit::window::Window::open(settings, core_->make(context), std::move(hook));
    if (window == nullptr) {
      log(LogLevel::Warn, kLogTarget, "The editor window could not open (parent window 0x{:x})", parent);
      return nullptr;
    }
    {
      std::lock_guard lock(core_->mutex);
      core_->window = window.get();
      // The application may have picked a scale while the window was starting.
      if (core_->window_scale() != settings.scale) core_->resize_window();
    }
    EditorWindowState& state = core_->state();
    state.width.store(core_->settings.logical_size.width, std::memory_order_relaxed);
    state.height.store(core_->settings.logical_size.height, std::memory_order_relaxed);
    state.open.store(true, std::memory_order_relaxed);
    log(LogLevel::Debug, kLogTarget, "Editor window open in 0x{:x} at scale {}", parent, settings.scale);
    return std::make_unique<OpenWindow>(core_, std::move(window));
  }

  PhysicalSize size() override {
    std::lock_guard lock(core_->mutex);
    if (core_->window == nullptr) core_->take_persisted_zoom();
    return core_->physical(core_->zoom());
  }

  PhysicalSize adjust_size(PhysicalSize wanted) const override {
    // The largest choice that fits, else the smallest one.
    std::optional<PhysicalSize> best;
    std::optional<PhysicalSize> smallest;
    for (const float zoom : core_->settings.zoom_choices) {
      const PhysicalSize size = core_->physical(zoom);
      if (!smallest || size.width < smallest->width) smallest = size;
      if (size.width <= wanted.width && size.height <= wanted.height && (!best || size.width > best->width)) {
        best = size;
      }
    }
    if (best) return *best;
    return smallest.value_or(core_->physical(core_->zoom()));
  }

  bool set_size(PhysicalSize size) override {
    std::lock_guard lock(core_->mutex);
    if (size == core_->physical(core_->zoom())) return true;
    for (const float zoom : core_->settings.zoom_choices) {
      if (core_->physical(zoom) == size) {
        core_->take_zoom(zoom);
        // The application reads the zoom again (its zoom list shows it).
        if (core_->handles.refresh != nullptr) core_->handles.refresh->store(true, std::memory_order_relaxed);
        return true;
      }
    }
    return false;
  }

  bool set_scale_factor(float factor) override {
    if (!usable_scale(factor)) return false;
    std::lock_guard lock(core_->mutex);
    core_->host_scale.store(factor, std::memory_order_relaxed);
    core_->resize_window();
    return true;
  }

  void param_values_changed() override {
    if (core_->handles.refresh != nullptr) core_->handles.refresh->store(true, std::memory_order_relaxed);
  }

 private:
  std::shared_ptr<EditorCore> core_;
};

}  // namespace

std::unique_ptr<Editor> create_toolkit_editor(EditorHandles handles, WindowSettings settings, ProgramMaker make) {
  if (handles.window_state == nullptr || !make) return nullptr;
  auto core = std::make_shared<EditorCore>();
  core->handles = std::move(handles);
  core->settings = std::move(settings);
  core->make = std::move(make);
  {
    std::lock_guard lock(core->mutex);
    core->take_persisted_zoom();
  }
  return std::make_unique<ToolkitEditor>(std::move(core));
}

}  // namespace framework::editor
