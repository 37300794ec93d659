#pragma once
// The widget interface and the element that owns a widget.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/core/cursor.h"
#include "toolkit/core/event.h"
#include "toolkit/core/id.h"
#include "toolkit/core/layout.h"
#include "toolkit/core/length.h"
#include "toolkit/core/recycler.h"
#include "toolkit/core/text_measure.h"
#include "toolkit/core/tree.h"
#include "toolkit/render/display_list.h"

namespace toolkit {

// The clock of timed redraws (std::chrono::steady_clock, as the click tracker's).
using Instant = std::chrono::steady_clock::time_point;

// What the handling of one event has asked of the runtime so far.
struct ShellFlags {
  bool captured = false;
  bool redraw = false;
  bool relayout = false;
  std::vector<Instant> redraw_at;  // the instants frames were asked for
};

// What a widget can do while it handles an event: publish messages (they are
// delivered in the order published), ask for a redraw on the next frame or at
// an instant, mark the event captured, and ask for a new layout.
//
// The shell of a mapped child shares the flags of the shell it was made from:
// the child sees a capture made before it, and its own capture, redraw and
// layout requests are the outer shell's at once.
template <class Message>
class Shell {
 public:
  explicit Shell(std::vector<Message>& out) : messages_(out), flags_(&own_) {}
  // A shell for a child of another message type: its messages go to `out`, its flags are `outer`'s.
  template <class Other>
  Shell(std::vector<Message>& out, Shell<Other>& outer) : messages_(out), flags_(outer.flags_) {}
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  void publish(Message m) { messages_.push_back(std::move(m)); }
  void capture_event() { flags_->captured = true; }
  bool is_event_captured() const { return flags_->captured; }
  void request_redraw() { flags_->redraw = true; }
  bool redraw_requested() const { return flags_->redraw; }
  // A frame at `when`, even if nothing else happens by then: a highlight
  // that ends, a blinking caret. Drawing reads the clock itself; only the
  // frame is asked for. Every request is kept until its instant has come.
  void request_redraw_at(Instant when) { flags_->redraw_at.push_back(when); }
  const std::vector<Instant>& redraws_at() const { return flags_->redraw_at; }
  void invalidate_layout() { flags_->relayout = true; }
  bool layout_invalidated() const { return flags_->relayout; }

  std::vector<Message>& messages() { return messages_; }

  // What one part of the handling asked for: `handle` runs with this shell,
  // and the answer says what it published and requested while it ran (the
  // requests count for the whole event all the same).
  struct Requests {
    bool published = false, captured = false, redraw = false, relayout = false;
    std::optional<Instant> redraw_at;  // the earliest timed frame it asked for
    bool any() const { return published || captured || redraw || relayout || redraw_at; }
  };
  template <class F>
  Requests during(F&& handle) {
    ShellFlags& f = *flags_;
    const bool redraw = std::exchange(f.redraw, false), relayout = std::exchange(f.relayout, false);
    const bool captured = f.captured;
    const size_t timed = f.redraw_at.size(), published = messages_.size();
    handle();
    Requests r{messages_.size() > published, f.captured && !captured, f.redraw, f.relayout, std::nullopt};
    for (size_t i = timed; i < f.redraw_at.size(); ++i)
      if (!r.redraw_at || f.redraw_at[i] < *r.redraw_at) r.redraw_at = f.redraw_at[i];
    f.redraw = f.redraw || redraw;
    f.relayout = f.relayout || relayout;
    return r;
  }

 private:
  template <class>
  friend class Shell;

  std::vector<Message>& messages_;
  ShellFlags own_;
  ShellFlags* flags_;
};

// Inherited drawing style: the text colour that texts without one of their own use.
struct DrawStyle {
  Color text_color = Color::WHITE;
};

// Something a widget can take keyboard focus for.
struct Focusable {
  virtual ~Focusable() = default;
  virtual bool is_focused() const = 0;
  virtual void focus() = 0;
  virtual void unfocus() = 0;
};

// A visit over the widget tree (focus by id, find the focused widget).
class Operation {
 public:
  virtual ~Operation() = default;
  virtual void focusable(Focusable& state, const std::optional<Id>& id) {}
};

// Focus the widget with this id and take the focus from every other one.
class FocusOperation : public Operation {
 public:
  explicit FocusOperation(Id target) : target_(std::move(target)) {}
  void focusable(Focusable& s, const std::optional<Id>& id) override {
    if (id && *id == target_) {
      s.focus();
      found_ = true;
    } else {
      s.unfocus();
    }
  }
  bool found() const { return found_; }

 private:
  Id target_;
  bool found_ = false;
};

class CountFocused : public Operation {
 public:
  void focusable(Focusable& s, const std::optional<Id>&) override { count_ += s.is_focused() ? 1 : 0; }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

class UnfocusAll : public Operation {
 public:
  void focusable(Focusable& s, const std::optional<Id>&) override { s.unfocus(); }
};

// Content drawn over everything else (menus, tooltips). It is built afresh
// from the widget and its state whenever the interface needs it.
template <class Message>
class Overlay : public RecycledObject {
 public:
  virtual ~Overlay() = default;
  // `window` is the size of the whole window in logical pixels.
  virtual Node layout(TextMeasure& text, Size window) = 0;
  virtual void draw(render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor) = 0;
  virtual void update(const Event& event, const Node& layout, Cursor cursor, Shell<Message>& shell) {}
  virtual Interaction mouse_interaction(const Node& layout, Cursor cursor) const { return Interaction::None; }
  // Whether the overlay covers the point, so the layers below get no cursor there.
  virtual bool is_over(const Node& layout, Point p) const { return layout.bounds().contains(p); }
};

template <class Message>
class Element;

// Widgets are made anew at every rebuild of the view, mostly in the same
// sizes: their memory comes from the recycler.
template <class Message>
class Widget : public RecycledObject {
 public:
  virtual ~Widget() = default;

  // The lengths the widget asks for along both axes.
  virtual Sizing size() const = 0;
  // What the widget will probably ask for once laid out; a container uses the
  // hints of its children to decide whether it fills. Defaults to the size.
  virtual Sizing size_hint() const { return size(); }

  virtual Node layout(Tree& tree, TextMeasure& text, const Limits& limits) = 0;
  virtual void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
                    const Rectangle& viewport) const = 0;

  virtual Tag tag() const { return Tag::stateless(); }
  virtual State state() const { return {}; }
  virtual std::vector<Tree> children() const { return {}; }
  virtual void diff(Tree& tree) const { tree.children.clear(); }

  virtual void operate(Tree& tree, const Node& layout, Operation& op) {}
  virtual void update(Tree& tree, const Event& event, const Node& layout, Cursor cursor, Shell<Message>& shell,
                      const Rectangle& viewport) {}
  // The cursor the widget asks for. A widget the cursor is not over and that
  // is not dragging answers None ("no particular cursor"); one that is
  // dragging answers its cursor wherever the cursor is, and says so in
  // is_dragging, so that its cursor wins over a hovered widget's.
  virtual Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                        const Rectangle& viewport) const {
    return Interaction::None;
  }
  // Whether a gesture of this widget, or of one inside it, holds the pointer
  // (a drag in progress). Containers answer for their children.
  virtual bool is_dragging(const Tree& tree) const { return false; }
  virtual std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) {
    return nullptr;
  }
};

// Builds the tree for a widget from nothing.
template <class Message>
Tree make_tree(const Widget<Message>& w) {
  Tree t;
  t.tag = w.tag();
  t.state = w.state();
  t.children = w.children();
  return t;
}

// Brings a tree up to date with a (new) widget: same tag keeps the state,
// another tag replaces the whole subtree.
template <class Message>
void diff_tree(Tree& tree, const Widget<Message>& w) {
  if (tree.tag == w.tag()) {
    w.diff(tree);
  } else {
    tree = make_tree(w);
  }
}

// Diffs a list of child elements against the tree's children by position.
template <class Elements>
void diff_children(Tree& tree, const Elements& elements);

template <class Message>
class Element {
 public:
  using message_type = Message;
  Element() = default;
  // An element takes the widget over. Builder calls return references, so a
  // chained temporary arrives here as an lvalue: it is moved from either way.
  template <class W, class = std::enable_if_t<std::is_base_of_v<Widget<Message>, std::decay_t<W>>>>
  Element(W&& w) : widget_(std::make_unique<std::decay_t<W>>(std::move(w))) {}
  explicit Element(std::unique_ptr<Widget<Message>> w) : widget_(std::move(w)) {}

  Widget<Message>& widget() { return *widget_; }
  const Widget<Message>& widget() const { return *widget_; }
  Widget<Message>* operator->() { return widget_.get(); }
  const Widget<Message>* operator->() const { return widget_.get(); }
  explicit operator bool() const { return widget_ != nullptr; }

  // Turns an element producing `Message` into one producing whatever `f` makes of it.
  template <class F>
  auto map(F f) &&;

 private:
  std::unique_ptr<Widget<Message>> widget_;
};

// A list of child elements, in recycled memory.
template <class Message>
using ElementList = std::vector<Element<Message>, Recycled<Element<Message>>>;

template <class Elements>
void diff_children(Tree& tree, const Elements& elements) {
  if (tree.children.size() > elements.size()) tree.children.resize(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i < tree.children.size())
      diff_tree(tree.children[i], elements[i].widget());
    else
      tree.children.push_back(make_tree(elements[i].widget()));
  }
}

// ---- message mapping --------------------------------------------------------

template <class A, class B>
class MappedOverlay : public Overlay<B> {
 public:
  MappedOverlay(std::unique_ptr<Overlay<A>> inner, std::function<B(A)> f) : inner_(std::move(inner)), f_(std::move(f)) {}
  Node layout(TextMeasure& t, Size w) override { return inner_->layout(t, w); }
  void draw(render::Renderer& r, const DrawStyle& s, const Node& l, Cursor c) override { inner_->draw(r, s, l, c); }
  void update(const Event& e, const Node& l, Cursor c, Shell<B>& shell) override {
    std::vector<A> local;
    Shell<A> inner_shell(local, shell);
    inner_->update(e, l, c, inner_shell);
    for (auto& m : local) shell.publish(f_(std::move(m)));
  }
  Interaction mouse_interaction(const Node& l, Cursor c) const override { return inner_->mouse_interaction(l, c); }
  bool is_over(const Node& l, Point p) const override { return inner_->is_over(l, p); }

 private:
  std::unique_ptr<Overlay<A>> inner_;
  std::function<B(A)> f_;
};

template <class A, class B>
class Map : public Widget<B> {
 public:
  Map(Element<A> inner, std::function<B(A)> f) : inner_(std::move(inner)), f_(std::move(f)) {}

  Sizing size() const override { return inner_->size(); }
  Sizing size_hint() const override { return inner_->size_hint(); }
  Node layout(Tree& t, TextMeasure& m, const Limits& l) override { return inner_->layout(t, m, l); }
  void draw(const Tree& t, render::Renderer& r, const DrawStyle& s, const Node& l, Cursor c,
            const Rectangle& v) const override {
    inner_->draw(t, r, s, l, c, v);
  }
  Tag tag() const override { return inner_->tag(); }
  State state() const override { return inner_->state(); }
  std::vector<Tree> children() const override { return inner_->children(); }
  void diff(Tree& t) const override { inner_->diff(t); }
  void operate(Tree& t, const Node& l, Operation& op) override { inner_->operate(t, l, op); }
  void update(Tree& t, const Event& e, const Node& l, Cursor c, Shell<B>& shell, const Rectangle& v) override {
    std::vector<A> local;
    Shell<A> inner_shell(local, shell);
    inner_->update(t, e, l, c, inner_shell, v);
    for (auto& m : local) shell.publish(f_(std::move(m)));
  }
  Interaction mouse_interaction(const Tree& t, const Node& l, Cursor c, const Rectangle& v) const override {
    return inner_->mouse_interaction(t, l, c, v);
  }
  bool is_dragging(const Tree& t) const override { return inner_->is_dragging(t); }
  std::unique_ptr<Overlay<B>> overlay(Tree& t, const Node& l, Vector tr) override {
    auto o = inner_->overlay(t, l, tr);
    if (!o) return nullptr;
    return std::make_unique<MappedOverlay<A, B>>(std::move(o), f_);
  }

 private:
  Element<A> inner_;
  std::function<B(A)> f_;
};

template <class Message>
template <class F>
auto Element<Message>::map(F f) && {
  using B = std::invoke_result_t<F, Message>;
  return Element<B>(std::make_unique<Map<Message, B>>(std::move(*this), std::function<B(Message)>(std::move(f))));
}

// The cursor of a group of widgets, asked in order: the first dragging one
// that asks for a cursor wins, else the first one that asks for any.
// `answer(k)` is the k-th widget's interaction, `dragging(k)` its is_dragging;
// the latter is asked only of widgets that answered something.
template <class Answer, class Dragging>
Interaction choose_interaction(size_t count, Answer&& answer, Dragging&& dragging) {
  Interaction hovered = Interaction::None;
  for (size_t k = 0; k < count; ++k) {
    const Interaction in = answer(k);
    if (in == Interaction::None) continue;
    if (dragging(k)) return in;
    if (hovered == Interaction::None) hovered = in;
  }
  return hovered;
}

}  // namespace toolkit
