#pragma once
// A memoised subtree: the element a function builds from a key, built again
// only when the key changes. The view is still built after every message;
// where a rebuild meets a lazy whose key equals the last one, it keeps the
// subtree as it was: its elements and their tree (not diffed again), its
// layout (while its limits stay the same and nothing inside asked for a new
// one) and its drawing, a fragment drawn as a whole (while nothing inside
// asked for a redraw, published a message or captured an event, no timed
// frame asked for inside is still to come, the cursor stayed off it or still
// over it, and nothing inside draws live).
//
// The key is everything the subtree shows: every value its elements are
// built from and every value its widgets read while they draw (a parameter a
// knob shows, say). A value left out of the key is shown as it was when the
// key last changed. The function sees the key only, so what it builds
// follows from the key.
//
//   toolkit::lazy<Msg>(panel_key(params), [&](const PanelKey& k) { return panel(k); })
//       .width(Length::fill()).height(Length::fill())
//
// A lazy answers its own lengths (shrink by default), since it has no content
// until it meets its tree: give it the lengths of what it builds.
//
// The content is built after the view function returned, while the view is
// diffed or laid out: `build` must capture what it reads by value (or point
// at what outlives the view, the application's state). Where the content
// reads things that live only while it is built, build it first and hand it
// over: `lazy<Msg>(key, element)` keeps the old content (and drops the new
// one) while the key stays, and takes its lengths from the element.
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>

#include "toolkit/core/widget.h"
#include "toolkit/render/display_list.h"

namespace toolkit {

template <class Message, class Key>
struct LazyState {
  std::optional<Key> key;
  Element<Message> content;

  // The content's layout for `limits` as its parent would hold it (each node
  // relative to its own parent, the root at the origin), and the same tree
  // finished with the root at `placed_at` (a placement as exact as the one
  // the whole tree gets); no limits while it must be made again.
  Node relative;
  Point root_at;  // where the content's layout put its root, which the lazy's node takes
  mutable Node layout;
  mutable std::optional<Point> placed_at;
  std::optional<Limits> limits;

  // What the last drawing was made for.
  struct Inputs {
    Color text_color;
    Rectangle viewport;
    Vector translation;
    std::optional<Point> cursor;  // only while the cursor is over the subtree
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  mutable render::Recorder recorder;
  mutable bool drawn = false;  // the recorder's last fragment is good for `inputs`
  mutable Inputs inputs;
  // The last timed frame asked for from inside, handling an event or
  // drawing: until it has been drawn, every frame draws the subtree again (it
  // reads the clock, or a result another thread delivers).
  mutable std::optional<Instant> redraw_until;

  // What the content answered when last asked, good on the same terms as
  // the drawing (nothing changed inside, no timed frame to come): that it had
  // no overlay, whether it was dragged, and its mouse interaction for a
  // cursor spot and viewport. The overlays, the dragging and the cursor are
  // asked after every event and frame; the answers spare a walk of the
  // content.
  struct Answers {
    bool no_overlay = false;
    std::optional<bool> dragging;
    struct Spot {
      std::optional<Point> cursor;  // over the content, or none
      Rectangle viewport;
      Interaction interaction;
    };
    std::optional<Spot> interaction;
  };
  mutable Answers answers;
  bool answers_hold() const { return !redraw_until; }

  // Something inside changed: the drawing and the answers are made again.
  void changed() const {
    drawn = false;
    answers = {};
  }

  // What the handling of an event inside asked for.
  template <class Requests>
  void note(const Requests& r) {
    if (r.relayout) limits.reset();
    if (r.any()) changed();
    if (r.redraw_at && (!redraw_until || *redraw_until < *r.redraw_at)) redraw_until = r.redraw_at;
  }
};

namespace detail {

// An overlay of a memoised subtree's content: what it asks for drops the
// subtree's drawing (a menu that closes changes the box it belongs to).
template <class Message, class Key>
class LazyOverlay : public Overlay<Message> {
 public:
  LazyOverlay(std::unique_ptr<Overlay<Message>> inner, LazyState<Message, Key>& state)
      : inner_(std::move(inner)), state_(state) {}
  Node layout(TextMeasure& t, Size w) override { return inner_->layout(t, w); }
  void draw(render::Renderer& r, const DrawStyle& s, const Node& l, Cursor c) override { inner_->draw(r, s, l, c); }
  void update(const Event& e, const Node& l, Cursor c, Shell<Message>& shell) override {
    state_.note(shell.during([&] { inner_->update(e, l, c, shell); }));
  }
  Interaction mouse_interaction(const Node& l, Cursor c) const override { return inner_->mouse_interaction(l, c); }
  bool is_over(const Node& l, Point p) const override { return inner_->is_over(l, p); }

 private:
  std::unique_ptr<Overlay<Message>> inner_;
  LazyState<Message, Key>& state_;
};

}  // namespace detail

template <class Message, class Key, class Build>
class Lazy final : public Widget<Message> {
 public:
  using State = LazyState<Message, Key>;

  Lazy(Key key, Build build) : key_(std::move(key)), build_(std::move(build)) {}
  Lazy& width(Length w) {
    sizing_.width = w;
    return *this;
  }
  Lazy& height(Length h) {
    sizing_.height = h;
    return *this;
  }
  // What the lazy hints its parent it will ask for (its lengths unless given).
  Lazy& hinted(Sizing hint) {
    hint_ = hint;
    return *this;
  }

  Sizing size() const override { return sizing_; }
  Sizing size_hint() const override { return hint_ ? *hint_ : sizing_; }
  // One tag per builder: lazies from different places never share a state.
  Tag tag() const override { return Tag::of<Lazy>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }
  std::vector<Tree> children() const override { return std::vector<Tree>(1); }
  void diff(Tree& tree) const override {
    if (tree.children.size() != 1) tree.children.resize(1);
    sync(tree);
  }

  Node layout(Tree& tree, TextMeasure& m, const Limits& limits) override {
    sync(tree);
    State& st = tree.state_as<State>();
    if (!st.limits || !same_limits(*st.limits, limits)) {
      // The lazy's node stands for the content's root: its parent moves it.
      st.relative = st.content->layout(tree.children[0], m, limits);
      st.root_at = st.relative.bounds().position();
      st.relative.move_to({0, 0});
      st.placed_at.reset();
      st.limits = limits;
      st.changed();
    }
    Node own(st.relative.size());
    own.move_to(st.root_at);
    return own;
  }

  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    const State& st = tree.state_as<State>();
    const Node& inner = placed(st, layout);
    const typename State::Inputs in{style.text_color, viewport, r.translation(), cursor.position_over(inner.bounds())};
    const auto& last = st.recorder.last();
    if (st.drawn && last && !last->live && !st.redraw_until && in == st.inputs) return r.draw_fragment(last);
    if (st.redraw_until && *st.redraw_until <= std::chrono::steady_clock::now()) st.redraw_until.reset();
    const auto asked = r.record(st.recorder, [&](render::Renderer& own) {
      st.content->draw(tree.children[0], own, style, inner, cursor, viewport);
    });
    if (asked && (!st.redraw_until || *st.redraw_until < *asked)) st.redraw_until = asked;
    st.inputs = in;
    st.drawn = true;
  }

  void operate(Tree& tree, const Node& layout, Operation& op) override {
    State& st = tree.state_as<State>();
    st.content->operate(tree.children[0], placed(st, layout), op);
    st.changed();  // focus may have moved inside
  }
  void update(Tree& tree, const Event& event, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    State& st = tree.state_as<State>();
    const Node& inner = placed(st, layout);
    st.note(shell.during([&] { st.content->update(tree.children[0], event, inner, cursor, shell, viewport); }));
  }
  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    const State& st = tree.state_as<State>();
    const Node& inner = placed(st, layout);
    const std::optional<Point> over = cursor.position_over(inner.bounds());
    auto& known = st.answers.interaction;
    if (st.answers_hold() && known && known->cursor == over && known->viewport == viewport) return known->interaction;
    const Interaction i = st.content->mouse_interaction(tree.children[0], inner, cursor, viewport);
    if (st.answers_hold()) known = typename State::Answers::Spot{over, viewport, i};
    return i;
  }
  bool is_dragging(const Tree& tree) const override {
    const State& st = tree.state_as<State>();
    if (st.answers_hold() && st.answers.dragging) return *st.answers.dragging;
    const bool dragging = st.content->is_dragging(tree.children[0]);
    if (st.answers_hold()) st.answers.dragging = dragging;
    return dragging;
  }
  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    State& st = tree.state_as<State>();
    const Node& inner = placed(st, layout);
    if (st.answers_hold() && st.answers.no_overlay) return nullptr;
    auto o = st.content->overlay(tree.children[0], inner, translation);
    if (!o) {
      st.answers.no_overlay = st.answers_hold();
      return nullptr;
    }
    return std::make_unique<detail::LazyOverlay<Message, Key>>(std::move(o), st);
  }

 private:
  // Builds the content when there is none yet or the key changed.
  void sync(Tree& tree) const {
    State& st = tree.state_as<State>();
    if (st.content && st.key && *st.key == key_) return;
    st.content = build_(key_);
    // The lengths the parent was told at build time must be the content's.
    assert(st.content->size() == sizing_ && st.content->size_hint() == size_hint());
    st.key = key_;
    diff_tree(tree.children[0], st.content.widget());
    st.limits.reset();
    st.changed();
  }
  // The content's layout where the lazy is now; a drawing made elsewhere is
  // made again.
  static const Node& placed(const State& st, const Node& layout) {
    const Point at = layout.bounds().position();
    if (!st.placed_at || !(at == *st.placed_at)) {
      st.layout = st.relative;
      st.layout.finalize({at.x, at.y});
      st.placed_at = at;
      st.changed();
    }
    return st.layout;
  }
  static bool same_limits(const Limits& a, const Limits& b) {
    return a.min_size == b.min_size && a.max_size == b.max_size;
  }

  Key key_;
  Build build_;
  Sizing sizing_;
  std::optional<Sizing> hint_;
};

// A lazy of message type `Message` for `key`, built by `build(key)`.
template <class Message, class Key, class Build>
  requires std::is_invocable_r_v<Element<Message>, const Build&, const Key&>
Lazy<Message, Key, Build> lazy(Key key, Build build) {
  return Lazy<Message, Key, Build>(std::move(key), std::move(build));
}

namespace detail {
// The content of a lazy built already, handed over once.
template <class Message>
struct Built {
  mutable Element<Message> content;
  template <class Key>
  Element<Message> operator()(const Key&) const {
    return std::move(content);
  }
};
}  // namespace detail

// A lazy of `content`, built already: kept as it was while the key stays.
template <class Message, class Key>
auto lazy(Key key, Element<Message> content) {
  const Sizing size = content->size(), hint = content->size_hint();
  Lazy<Message, Key, detail::Built<Message>> l(std::move(key), detail::Built<Message>{std::move(content)});
  l.width(size.width).height(size.height).hinted(hint);
  return l;
}

}  // namespace toolkit
