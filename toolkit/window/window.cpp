#include "toolkit/window/window.h"

#include <poll.h>
#include <time.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
// After the libraries' headers: their functions come from the table loaded at run time.
#include "toolkit/window/x11_calls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/core/log.h"
#include "toolkit/text/font_system.h"
#include "toolkit/widgets/text.h"
#include "toolkit/window/cursors.h"
#include "toolkit/window/keyboard.h"
#include "toolkit/window/presenter.h"

namespace toolkit::window {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto FRAME = std::chrono::microseconds(16667);

// Device pixels for a logical length: at least 1, at most what X11 can address.
int physical(float logical, float scale) {
  float v = logical * scale;
  if (!std::isfinite(v)) return 1;
  return int(std::clamp(std::lround(v), 1L, 16384L));
}
float sane_scale(float s) { return s > 0 && std::isfinite(s) ? std::min(s, 8.0f) : 1.0f; }

}  // namespace

struct Window::Impl {
  Settings settings;
  DrawingChoice drawing;
  ProgramFactory make;
  FrameHook hook;

  std::thread thread;
  int wake_fd = -1;
  std::atomic<uint32_t> window_id{0};
  std::atomic<bool> running{false};
  std::atomic<float> current_width{0}, current_height{0}, current_scale{1};
  std::atomic<bool> keyboard_wanted{false};

  std::mutex commands_mutex;
  bool quit = false;
  std::optional<std::pair<Size, float>> pending_resize;
  std::vector<toolkit::Event> pending_events;

  void post_wake() const {
    if (wake_fd >= 0) {
      uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
    }
  }

  void run(std::promise<bool>& opened);
};

namespace {

// All the per-thread objects of an open window; built and destroyed on its thread.
struct Session {
  xcb_connection_t* conn = nullptr;
  xcb_screen_t* screen = nullptr;
  xcb_window_t window = 0;
  xcb_window_t parent = 0;
  uint8_t depth = 24;
  Size logical;
  float scale = 1;
  int width = 0, height = 0;
  int screen_number = 0;
  std::unique_ptr<Presenter> presenter;
  std::unique_ptr<Cursors> cursors;
  Keyboard keyboard;
  text::FontSystem fonts;
  std::unique_ptr<Program> program;
  render::FrameDamage frames;  // this frame's display list and the last one's
  Modifiers modifiers;
  bool has_focus = false;
  bool wanted_keyboard = false;
  std::atomic<bool>* keyboard_wanted = nullptr;  // published for other threads
  bool exposed = true;

  ~Session() {
    program.reset();  // the application ends on the thread it began on
    presenter.reset();
    cursors.reset();
    if (conn) {
      if (window) xcb_destroy_window(conn, window);
      xcb_flush(conn);
      xcb_disconnect(conn);
    }
  }

  Point logical_point(int16_t x, int16_t y) const { return {float(x) / scale, float(y) / scale}; }

  void send_modifiers(uint16_t state_mask) {
    Modifiers m = keyboard.ready() ? keyboard.modifiers() : modifiers_from_mask(state_mask);
    // Pointer events carry the server's modifier state even when the keyboard
    // focus is elsewhere (the host's window, usually): use it then too.
    if (!keyboard.ready() || !has_focus) m = modifiers_from_mask(state_mask);
    if (!(m == modifiers)) {
      modifiers = m;
      program->dispatch(keyboard::Event{keyboard::ModifiersChanged{m}});
    }
  }

  void handle(xcb_generic_event_t* ev) {
    const uint8_t type = ev->response_type & 0x7F;
    switch (type) {
      case XCB_EXPOSE:
        exposed = true;
        break;
      case XCB_MOTION_NOTIFY: {
        auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
        send_modifiers(e->state);
        program->dispatch(mouse::Event{mouse::CursorMoved{logical_point(e->event_x, e->event_y)}});
        break;
      }
      case XCB_ENTER_NOTIFY: {
        auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(ev);
        program->dispatch(mouse::Event{mouse::CursorEntered{}});
        program->dispatch(mouse::Event{mouse::CursorMoved{logical_point(e->event_x, e->event_y)}});
        break;
      }
      case XCB_LEAVE_NOTIFY: {
        auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(ev);
        if (e->mode == XCB_NOTIFY_MODE_NORMAL) program->dispatch(mouse::Event{mouse::CursorLeft{}});
        break;
      }
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
        const bool press = type == XCB_BUTTON_PRESS;
        send_modifiers(e->state);
        program->dispatch(mouse::Event{mouse::CursorMoved{logical_point(e->event_x, e->event_y)}});
        if (e->detail >= 4 && e->detail <= 7) {
          if (!press) break;
          mouse::ScrollDelta d;
          d.unit = mouse::ScrollDelta::Unit::Lines;
          d.y = e->detail == 4 ? 1.0f : e->detail == 5 ? -1.0f : 0.0f;
          d.x = e->detail == 6 ? 1.0f : e->detail == 7 ? -1.0f : 0.0f;
          program->dispatch(mouse::Event{mouse::WheelScrolled{d}});
          break;
        }
        mouse::Button b = e->detail == 1   ? mouse::Button::Left
                          : e->detail == 2 ? mouse::Button::Middle
                          : e->detail == 3 ? mouse::Button::Right
                          : e->detail == 8 ? mouse::Button::Back
                          : e->detail == 9 ? mouse::Button::Forward
                                           : mouse::Button::Other;
        if (press) program->dispatch(mouse::Event{mouse::ButtonPressed{b}});
        else program->dispatch(mouse::Event{mouse::ButtonReleased{b}});
        if (press && b == mouse::Button::Left) follow_keyboard_focus(e->time);
        break;
      }
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);  // a release has the same layout
        if (!keyboard.ready()) break;
        if (type == XCB_KEY_PRESS) program->dispatch(keyboard::Event{keyboard.press(e->detail)});
        else program->dispatch(keyboard::Event{keyboard.release(e->detail)});
        send_modifiers(e->state);
        break;
      }
      case XCB_FOCUS_IN:
        has_focus = true;
        program->dispatch(window::Event{window::Focused{}});
        break;
      case XCB_FOCUS_OUT:
        has_focus = false;
        program->dispatch(window::Event{window::Unfocused{}});
        break;
      case XCB_CONFIGURE_NOTIFY: {
        auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
        if (e->window == window && (e->width != width || e->height != height)) {
          width = e->width;
          height = e->height;
          logical = {float(width) / scale, float(height) / scale};
          presenter->resize(width, height);
          program->resize(logical);
          exposed = true;
        }
        break;
      }
      default:
        if (keyboard.ready() && type == keyboard.event_base()) keyboard.handle_xkb_event(ev);
        break;
    }
  }

  // A text field that has focus gets the keyboard: inside an embedding host
  // the keys go to the host's window unless the child asks for them. Called
  // after what may move the focus: a left press, a task focusing a field.
  void follow_keyboard_focus(xcb_timestamp_t time) {
    bool wants = program->wants_keyboard();
    if (wants && !has_focus) {
      xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, window, time);
    } else if (!wants && wanted_keyboard && has_focus && parent != screen->root) {
      xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, parent, time);
    }
    set_wanted_keyboard(wants);
  }
  void set_wanted_keyboard(bool wants) {
    wanted_keyboard = wants;
    if (keyboard_wanted) keyboard_wanted->store(wants, std::memory_order_relaxed);
  }
  void follow_focus_tasks() {
    if (program->take_focus_change()) follow_keyboard_focus(XCB_CURRENT_TIME);
  }

  // An event from another thread (a key the host passed on). A key carries
  // its modifiers: when they differ from the window's, the change goes first.
  void dispatch_sent(const toolkit::Event& e) {
    std::optional<Modifiers> with;
    if (auto* k = event_as<keyboard::KeyPressed>(e)) with = k->modifiers;
    if (auto* k = event_as<keyboard::KeyReleased>(e)) with = k->modifiers;
    if (with && !(*with == modifiers)) {
      modifiers = *with;
      program->dispatch(keyboard::Event{keyboard::ModifiersChanged{modifiers}});
    }
    program->dispatch(e);
  }

  void set_size(Size l, float s) {
    scale = sane_scale(s);
    logical = l;
    width = physical(l.width, scale);
    height = physical(l.height, scale);
    uint32_t values[] = {uint32_t(width), uint32_t(height)};
    xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    presenter->resize(width, height);
    logical = {float(width) / scale, float(height) / scale};
    if (program) program->resize(logical);
    exposed = true;
  }

  // Draws the frame, repainting and presenting only what changed since the
  // last one (everything after an expose or a new size).
  void draw(const Settings& settings) {
    render::DisplayList& list = frames.begin_frame();
    program->draw(list, DrawStyle{settings.text_color});
    if (exposed) frames.invalidate();
    frames.finish_frame(fonts, scale, width, height);
    exposed = false;
    presenter->present(frames, scale, width, height, settings.background);
  }

  // Hands the keyboard back to the host once no field wants it (after Escape, say).
  void release_keyboard_if_unwanted() {
    if (!wanted_keyboard) return;
    if (program->wants_keyboard()) return;
    set_wanted_keyboard(false);
    if (has_focus && parent != screen->root)
      xcb_set_input_focus(conn, XCB_INPUT_FOCUS_PARENT, parent, XCB_CURRENT_TIME);
  }

  void update_cursor() { cursors->show(program->interaction()); }
};

void run_loop(Window::Impl& impl, Session& s);

}  // namespace

void Window::Impl::run(std::promise<bool>& opened) {
  Session s;
  auto fail = [&](const char* why) {
    log_line(std::string("the editor window could not open: ") + why);
    opened.set_value(false);
  };
  int screen_number = 0;
  s.conn = xcb_connect(nullptr, &screen_number);
  if (!s.conn || xcb_connection_has_error(s.conn)) return fail("no X display");

  // The screen of the parent window (or the default one for a top-level window).
  const xcb_setup_t* setup = xcb_get_setup(s.conn);
  xcb_window_t root = 0;
  if (settings.parent) {
    auto* g = xcb_get_geometry_reply(s.conn, xcb_get_geometry(s.conn, settings.parent), nullptr);
    if (!g) return fail("the parent window does not exist");
    root = g->root;
    free(g);
  }
  int i = 0;
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), ++i) {
    if ((root && it.data->root == root) || (!root && i == screen_number)) {
      s.screen = it.data;
      s.screen_number = i;
    }
  }
  if (!s.screen) return fail("no screen");
  s.parent = settings.parent ? settings.parent : s.screen->root;
  s.depth = s.screen->root_depth;
  if (s.depth != 24 && s.depth != 32) return fail("the screen's depth is not 24 or 32 bits");

  s.scale = sane_scale(settings.scale);
  s.width = physical(settings.logical_size.width, s.scale);
  s.height = physical(settings.logical_size.height, s.scale);
  s.logical = {float(s.width) / s.scale, float(s.height) / s.scale};

  s.window = xcb_generate_id(s.conn);
  const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
  const uint32_t values[] = {
      XCB_BACK_PIXMAP_NONE, 0,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_POINTER_MOTION |
          XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
          XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
          XCB_EVENT_MASK_FOCUS_CHANGE,
      s.screen->default_colormap};
  xcb_generic_error_t* err = xcb_request_check(
      s.conn, xcb_create_window_checked(s.conn, s.depth, s.window, s.parent, 0, 0, uint16_t(s.width),
                                        uint16_t(s.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s.screen->root_visual,
                                        mask, values));
  if (err) {
    free(err);
    s.window = 0;
    return fail("the window could not be created");
  }

  const Presenter::Target target{s.conn, s.screen_number, s.window, s.screen->root_visual, s.depth};
  s.presenter = Presenter::open(target, s.fonts, drawing, s.width, s.height);
  if (!s.presenter) return fail("no drawing surface");
  s.cursors = std::make_unique<Cursors>(s.conn, s.screen, s.window);
  if (!s.keyboard.init(s.conn)) log_line("no XKB keyboard map; keys will not type text");

  default_text_size = settings.default_text_size;
  try {
    s.program = make(s.fonts, s.logical);
  } catch (const std::exception& e) {
    log_line(e.what());
  } catch (...) {
  }
  if (!s.program) return fail("the application could not start");
  s.program->set_waker([this] { post_wake(); });
  s.keyboard_wanted = &keyboard_wanted;

  xcb_map_window(s.conn, s.window);
  xcb_flush(s.conn);
  window_id = s.window;
  current_width = s.logical.width;
  current_height = s.logical.height;
  current_scale = s.scale;
  running = true;
  opened.set_value(true);

  // An exception from the application must not end the host's process: it
  // closes this window's loop (with a log line) and the window stays empty.
  try {
    run_loop(*this, s);
  } catch (const std::exception& e) {
    log_line(std::string("the editor stopped after an error: ") + e.what());
  } catch (...) {
    log_line("the editor stopped after an error");
  }
  s.program->set_waker(nullptr);
  running = false;
  window_id = 0;
}

namespace {

// Waits for a wake-up or the deadline, whichever comes first; no sooner (a
// millisecond timeout would spin through the last millisecond). What the X
// server sends in between (input, the answer that says it has read a frame's
// pixels) waits for the deadline too: it is read at the next frame, which is
// when its effect would first show anyway, and a still window then wakes once
// a frame rather than twice.
void wait_until(Window::Impl& impl, Clock::time_point deadline) {
  auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
  timespec ts{time_t(secs.count()), long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count())};
  pollfd fds[1] = {{impl.wake_fd, POLLIN, 0}};
  ::ppoll(fds, 1, &ts, nullptr);
  if (fds[0].revents & POLLIN) {
    uint64_t n;
    [[maybe_unused]] auto r = ::read(impl.wake_fd, &n, sizeof n);
  }
}

void run_loop(Window::Impl& impl, Session& s) {
  auto next_frame = Clock::now();
  std::vector<toolkit::Event> sent;
  while (true) {
    {
      std::lock_guard lock(impl.commands_mutex);
      if (impl.quit) break;
      if (impl.pending_resize) {
        s.set_size(impl.pending_resize->first, impl.pending_resize->second);
        impl.pending_resize.reset();
        impl.current_width = s.logical.width;
        impl.current_height = s.logical.height;
        impl.current_scale = s.scale;
      }
      sent.swap(impl.pending_events);
    }
    for (const toolkit::Event& e : sent) s.dispatch_sent(e);
    sent.clear();
    while (xcb_generic_event_t* ev = xcb_poll_for_event(s.conn)) {
      s.handle(ev);
      free(ev);
    }
    if (xcb_connection_has_error(s.conn)) {
      log_line("the X connection was lost");
      break;
    }
    s.follow_focus_tasks();

    impl.current_width = s.logical.width;
    impl.current_height = s.logical.height;
    impl.current_scale = s.scale;

    // Frames come at the frame clock's ticks, and at the instants widgets or
    // the application asked for in between.
    auto now = Clock::now();
    const bool tick = now >= next_frame;
    if (tick) {
      FrameContext ctx(*s.program, s.logical, s.scale);
      if (impl.hook) impl.hook(ctx);
      s.program->on_frame();
      s.follow_focus_tasks();
    }
    bool timed = false;
    if (auto due = s.program->next_timed_redraw(); due && *due <= now) {
      s.program->run_timers(now);
      timed = true;
    }
    if (tick || timed) {
      if (s.program->needs_redraw() || s.exposed) s.draw(impl.settings);
      s.update_cursor();
      s.release_keyboard_if_unwanted();
    }
    if (tick) {
      next_frame += FRAME;
      if (next_frame < now) next_frame = now + FRAME;  // after a stall, do not try to catch up
    }
    xcb_flush(s.conn);

    auto deadline = next_frame;
    if (auto due = s.program->next_timed_redraw(); due && *due < deadline) deadline = *due;
    wait_until(impl, deadline);
  }
}

}  // namespace

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<Window> Window::open(const Settings& settings, ProgramFactory make, FrameHook hook) {
  std::string why;
  if (!x11::load(why)) {
    log_line("the editor window could not open: " + why);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->drawing = drawing_from_env();
  impl->settings = settings;
  impl->make = std::move(make);
  impl->hook = std::move(hook);
  impl->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->wake_fd < 0) {
    log_line("the editor window could not open: no event descriptor");
    return nullptr;
  }
  std::promise<bool> opened;
  auto result = opened.get_future();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw, &opened] { raw->run(opened); });
  if (!result.get()) {
    impl->thread.join();
    ::close(impl->wake_fd);
    return nullptr;
  }
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::~Window() { close(); }

void Window::resize(Size logical, float scale) {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->commands_mutex);
    impl_->pending_resize = {logical, scale};
  }
  impl_->post_wake();
}

void Window::wake() {
  if (impl_) impl_->post_wake();
}

void Window::send_event(const toolkit::Event& event) {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->commands_mutex);
    impl_->pending_events.push_back(event);
  }
  impl_->post_wake();
}

bool Window::wants_keyboard() const { return impl_ && impl_->keyboard_wanted.load(std::memory_order_relaxed); }

void Window::close() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->commands_mutex);
    impl_->quit = true;
  }
  impl_->post_wake();
  if (impl_->thread.joinable()) impl_->thread.join();
  ::close(impl_->wake_fd);
  impl_.reset();
}

uint32_t Window::id() const { return impl_ ? impl_->window_id.load() : 0; }
bool Window::is_open() const { return impl_ && impl_->running.load(); }
Size Window::logical_size() const {
  return impl_ ? Size{impl_->current_width.load(), impl_->current_height.load()} : Size{};
}
float Window::scale() const { return impl_ ? impl_->current_scale.load() : 1.0f; }

}  // namespace toolkit::window
