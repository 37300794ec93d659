#pragma once
// The message/update/view runtime. An application type provides
//   using Message = ...;
//   std::optional<Task> update(Message)    (or void)
//   Element<Message> view()
//   Subscription<Message> subscription()   (optional)
//   std::optional<Message> rebuilt()       (optional)
//   bool keeps_keyboard() const            (optional)
// and is created on the window's thread by the factory it is opened with.
// After every message the view is rebuilt; the widgets' tree state carries over.
// A rebuild drops the state of the widgets that left the view; `rebuilt` is
// asked right after each one, so an application can answer what went with
// them (a gesture a widget held open) on that very rebuild: the message it
// returns is handled like any other, and the view built again.
//
// The window takes the keyboard from the host while a text field has the
// focus, and also for as long as `keeps_keyboard` answers true: a view whose
// keys work without a field (a list stepped with the arrows) keeps them when
// a click elsewhere takes the field's focus and the pointer leaves.
#include <concepts>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "toolkit/core/widget.h"
#include "toolkit/runtime/program.h"
#include "toolkit/runtime/user_interface.h"

namespace toolkit {

// What an update may ask of the runtime: to focus the text field with an id,
// and to build the view again and draw it at an instant (so a view that
// compares a deadline with the clock while it is built, a notice that ends
// after 4 s, changes then by time alone). Either or both.
struct Task {
  std::optional<Id> focus;
  std::optional<Instant> redraw;
  static Task focus_widget(Id id) { return Task{std::move(id), std::nullopt}; }
  static Task redraw_at(Instant when) { return Task{std::nullopt, when}; }
};

// Window-event filters: each sees every event with the status the widgets
// left it in, captured or not, and may turn it into a message. A
// subscription is asked for after every rebuild; its filters live in
// recycled memory, so asking for the same filters again asks the heap for
// nothing.
template <class Message>
class Subscription {
 public:
  // A filter: `F` takes (const Event&, Status) and answers std::optional<Message>.
  template <class F>
  static Subscription on_event(F f) {
    Subscription s;
    s.push(std::move(f));
    return s;
  }
  static Subscription none() { return {}; }
  static Subscription batch(std::vector<Subscription> parts) {
    Subscription s;
    for (auto& p : parts) s.append(std::move(p));
    return s;
  }
  template <class... Parts>
    requires(sizeof...(Parts) > 1 && (std::same_as<Parts, Subscription> && ...))
  static Subscription batch(Parts... parts) {
    Subscription s;
    (s.append(std::move(parts)), ...);
    return s;
  }
  template <class F>
  auto map(F f) && {
    using B = std::invoke_result_t<F, Message>;
    Subscription<B> out;
    for (auto& filter : filters_) out.filters_.push_back(std::make_unique<Mapped<B, F>>(std::move(filter), f));
    return out;
  }
  template <class F>
  void push(F f) {
    filters_.push_back(std::make_unique<Of<F>>(std::move(f)));
  }
  void collect(const Event& e, Status st, std::vector<Message>& out) const {
    for (auto& f : filters_)
      if (auto m = f->filter(e, st)) out.push_back(std::move(*m));
  }
  size_t size() const { return filters_.size(); }

 private:
  template <class>
  friend class Subscription;

  struct Filter : RecycledObject {
    virtual ~Filter() = default;
    virtual std::optional<Message> filter(const Event& e, Status st) const = 0;
  };
  template <class F>
  struct Of final : Filter {
    explicit Of(F f) : f(std::move(f)) {}
    std::optional<Message> filter(const Event& e, Status st) const override { return f(e, st); }
    F f;
  };
  // Another type's filter whose messages `f` turns into this type's.
  template <class B, class F>
  struct Mapped final : Subscription<B>::Filter {
    Mapped(std::unique_ptr<Filter> inner, F f) : inner(std::move(inner)), f(std::move(f)) {}
    std::optional<B> filter(const Event& e, Status st) const override {
      if (auto m = inner->filter(e, st)) return f(std::move(*m));
      return std::nullopt;
    }
    std::unique_ptr<Filter> inner;
    F f;
  };
  void append(Subscription&& other) {
    for (auto& f : other.filters_) filters_.push_back(std::move(f));
  }

  std::vector<std::unique_ptr<Filter>, Recycled<std::unique_ptr<Filter>>> filters_;
};

// A thread-safe inbox through which other threads post messages; posting
// wakes the window's loop.
template <class Message>
class Mailbox {
 public:
  void post(Message m) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(m));
      wake = waker_;
    }
    if (wake) wake();
  }
  void set_waker(std::function<void()> w) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(w);
  }
  std::vector<Message> take() {
    std::lock_guard lock(mutex_);
    std::vector<Message> out;
    out.swap(queue_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<Message> queue_;
  std::function<void()> waker_;
};

template <class App>
class Runtime : public Program {
 public:
  using Message = typename App::Message;

  Runtime(App app, TextMeasure& text, Size window, std::shared_ptr<Mailbox<Message>> mailbox = nullptr)
      : app_(std::move(app)), text_(text), window_(window), mailbox_(std::move(mailbox)) {
    rebuild();
  }

  App& app() { return app_; }
  const Node& layout() const { return ui_->layout(); }
  Size window_size() const { return window_; }
  Cursor cursor() const { return cursor_; }

  void resize(Size logical) override {
    if (logical == window_) return;
    window_ = logical;
    rebuild();
    dispatch(window::Event{window::Resized{logical}});
    dirty_ = true;
  }

  void dispatch(const Event& e) override {
    track_cursor(e);
    std::vector<Message>& messages = messages_;  // kept from event to event, so it asks the heap for nothing
    messages.clear();
    // Where the window sits on the screen is for the subscriptions alone: no
    // widget has a use for it, and a frame hook's refresh (a move to (0, 0)
    // at every frame) then walks no widget.
    typename UserInterface<Message>::UpdateResult r;
    if (!event_as<window::Moved>(e)) r = ui_->update(e, cursor_, messages);
    if (r.redraw) dirty_ = true;
    draw_timers_.insert(r.redraw_at.begin(), r.redraw_at.end());
    subscription_.collect(e, r.status, messages);
    if (!messages.empty()) {
      for (auto& m : messages) run_update(std::move(m));
      messages.clear();
      rebuild();
      apply_tasks();
    }
  }

  void on_frame() override {
    if (!mailbox_) return;
    auto posted = mailbox_->take();
    if (posted.empty()) return;
    for (auto& m : posted) run_update(std::move(m));
    rebuild();
    apply_tasks();
  }

  // Runs one message through update and rebuilds the view, as the window does.
  void send(Message m) {
    run_update(std::move(m));
    rebuild();
    apply_tasks();
  }

  bool needs_redraw() const override { return dirty_; }
  void request_redraw() override { dirty_ = true; }

  void draw(render::DisplayList& out, const DrawStyle& style) override {
    std::vector<Instant> asked;
    render::Renderer r(out, &text_, &asked);
    ui_->draw(r, style, cursor_);
    dirty_ = false;
    draw_timers_.insert(asked.begin(), asked.end());
  }

  Interaction interaction() override { return ui_->mouse_interaction(cursor_); }

  void set_waker(std::function<void()> wake) override {
    if (mailbox_) mailbox_->set_waker(std::move(wake));
  }

  bool wants_keyboard() override {
    if constexpr (requires(const App& a) { { a.keeps_keyboard() } -> std::same_as<bool>; }) {
      if (app_.keeps_keyboard()) return true;
    }
    CountFocused c;
    ui_->operate(c);
    return c.count() > 0;
  }
  bool take_focus_change() override { return std::exchange(focus_changed_, false); }

  std::optional<Instant> next_timed_redraw() const override {
    std::optional<Instant> next;
    if (!draw_timers_.empty()) next = *draw_timers_.begin();
    if (!view_timers_.empty() && (!next || *view_timers_.begin() < *next)) next = *view_timers_.begin();
    return next;
  }
  void run_timers(Instant now) override {
    bool rebuild_due = false;
    while (!view_timers_.empty() && *view_timers_.begin() <= now) {
      view_timers_.erase(view_timers_.begin());
      rebuild_due = true;
    }
    while (!draw_timers_.empty() && *draw_timers_.begin() <= now) {
      draw_timers_.erase(draw_timers_.begin());
      dirty_ = true;
    }
    if (rebuild_due) rebuild();
  }

 private:
  void run_update(Message m) {
    if constexpr (std::is_void_v<decltype(app_.update(std::move(m)))>) {
      app_.update(std::move(m));
    } else {
      if (auto t = app_.update(std::move(m))) tasks_.push_back(std::move(*t));
    }
  }
  void rebuild() {
    build_view();
    if constexpr (requires(App& a) { { a.rebuilt() } -> std::same_as<std::optional<Message>>; }) {
      // Handling the answer may drop more state; a few rounds settle any real view.
      for (int round = 0; round < kMaxRebuildRounds; ++round) {
        std::optional<Message> m = app_.rebuilt();
        if (!m) break;
        run_update(std::move(*m));
        build_view();
      }
    }
  }
  void build_view() {
    Tree tree = ui_ ? std::move(*ui_).into_tree() : Tree{};
    ui_.reset();
    ui_.emplace(app_.view(), window_, std::move(tree), text_);
    if constexpr (requires(App& a) { a.subscription(); }) subscription_ = app_.subscription();
    dirty_ = true;
  }

  static constexpr int kMaxRebuildRounds = 4;
  void apply_tasks() {
    for (auto& t : tasks_) {
      if (t.focus) {
        FocusOperation op(*t.focus);
        ui_->operate(op);
        focus_changed_ = true;
      }
      if (t.redraw) view_timers_.insert(*t.redraw);
    }
    if (!tasks_.empty()) dirty_ = true;
    tasks_.clear();
  }
  void track_cursor(const Event& e) {
    if (auto* m = event_as<mouse::CursorMoved>(e)) cursor_ = Cursor::at(m->position);
    else if (event_as<mouse::CursorLeft>(e)) cursor_ = Cursor::unavailable();
    else if (auto* f = event_as<touch::FingerPressed>(e)) cursor_ = Cursor::at(f->position);
    else if (auto* f = event_as<touch::FingerMoved>(e)) cursor_ = Cursor::at(f->position);
  }

  App app_;
  TextMeasure& text_;
  Size window_;
  std::shared_ptr<Mailbox<Message>> mailbox_;
  std::optional<UserInterface<Message>> ui_;
  Subscription<Message> subscription_;
  std::vector<Message> messages_;  // those of the event being handled
  std::vector<Task> tasks_;
  std::set<Instant> draw_timers_;  // asked for by widgets, in update or draw: a frame is drawn
  std::set<Instant> view_timers_;  // asked for by the application: the view is built and drawn
  Cursor cursor_;
  bool dirty_ = true;
  bool focus_changed_ = false;
};

// A program factory for an application type: `make` runs on the window's
// thread when the window opens (the application's `new`).
template <class App, class Make>
ProgramFactory make_program(Make make, std::shared_ptr<Mailbox<typename App::Message>> mailbox = nullptr) {
  return [make = std::move(make), mailbox](TextMeasure& text, Size logical) -> std::unique_ptr<Program> {
    return std::make_unique<Runtime<App>>(make(), text, logical, mailbox);
  };
}

}  // namespace toolkit
