/*
 * Wraps a content element and, while the pointer is over it, offers a tip element as an overlay
 * placed above or below it. The tree holds two children, content then tip; layout, drawing,
 * operations, events, mouse interaction and dragging all go to the content, and the tip is laid
 * out and drawn only through TipOverlay. update keeps a hovered flag from pointer events, and
 * overlay reads it only when the content has no overlay of its own.
 */
#pragma once
// Shows an element above its content (with a gap) while the cursor is over
// the content; it is drawn over everything and takes no input.
#include "toolkit/core/widget.h"
#include "toolkit/widgets/look.h"
#include "toolkit/widgets/single.h"

namespace toolkit {

template <class Message>
class Tooltip : public Widget<Message> {
 public:
  enum class Position : uint8_t { Top, Bottom };
  Tooltip(Element<Message> content, Element<Message> tip) : content_(std::move(content)), tip_(std::move(tip)) {}

  Tooltip& gap(float g) { gap_ = g; return *this; }
  Tooltip& position(Position p) { position_ = p; return *this; }
  Tooltip& padding(Padding p) { padding_ = p; return *this; }
  Tooltip& look(ContainerLook l) { look_ = l; return *this; }

  struct State {
    // Set by update from the pointer, read by overlay.
    bool hovered = false;
  };

  Sizing size() const override { return content_->size(); }
  Sizing size_hint() const override { return content_->size_hint(); }
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }
  // Content at index 0 and tip at 1; the other methods index the children by these positions.
  std::vector<Tree> children() const override {
    std::vector<Tree> v;
    v.push_back(make_tree(content_.widget()));
    v.push_back(make_tree(tip_.widget()));
    return v;
  }
  void diff(Tree& tree) const override {
    // Any other shape of tree is rebuilt from scratch, so the indices below always exist.
    if (tree.children.size() != 2) {
      tree.children = children();
      return;
    }
    diff_tree(tree.children[0], content_.widget());
    diff_tree(tree.children[1], tip_.widget());
  }
  // The wrapping node holds the content's node as its first child, which the other methods read as
  // layout.children()[0].
  Node layout(Tree& tree, TextMeasure& m, const Limits& l) override { return wrap_layout(content_, tree, m, l); }
  void draw(const Tree& tree, render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor,
            const Rectangle& viewport) const override {
    content_->draw(tree.children[0], r, style, layout.children()[0], cursor, viewport);
  }
  void operate(Tree& tree, const Node& layout, Operation& op) override {
    content_->operate(tree.children[0], layout.children()[0], op);
  }
  void update(Tree& tree, const Event& e, const Node& layout, Cursor cursor, Shell<Message>& shell,
              const Rectangle& viewport) override {
    // The content sees every event first; the hover check below never captures or changes it.
    content_->update(tree.children[0], e, layout.children()[0], cursor, shell, viewport);
    auto& st = tree.state_as<State>();
    // Events other than pointer moves and leaves keep the flag as it was.
    bool now = st.hovered;
    // Hover is judged against the tooltip's own bounds, which wrap the content.
    if (auto* m = event_as<mouse::CursorMoved>(e)) now = layout.bounds().contains(m->position);
    if (event_as<mouse::CursorLeft>(e)) now = false;
    if (now != st.hovered) {
      st.hovered = now;
      shell.request_redraw();
    }
  }
  Interaction mouse_interaction(const Tree& tree, const Node& layout, Cursor cursor,
                                const Rectangle& viewport) const override {
    return content_->mouse_interaction(tree.children[0], layout.children()[0], cursor, viewport);
  }
  bool is_dragging(const Tree& tree) const override { return content_->is_dragging(tree.children[0]); }

  std::unique_ptr<Overlay<Message>> overlay(Tree& tree, const Node& layout, Vector translation) override {
    auto inner = content_->overlay(tree.children[0], layout.children()[0], translation);
    // An overlay from the content wins over the tip.
    if (inner || !tree.state_as<State>().hovered) return inner;
    // The anchor is moved into window coordinates by the translation; the overlay keeps references
    // to this widget and the tip's tree.
    return std::make_unique<TipOverlay>(*this, tree.children[1], layout.bounds().translated(translation));
  }

 private:
  class TipOverlay : public Overlay<Message> {
   public:
    TipOverlay(Tooltip& owner, Tree& tree, Rectangle anchor) : owner_(owner), tree_(tree), anchor_(anchor) {}
    Node layout(TextMeasure& m, Size window) override {
      const Padding& p = owner_.padding_;
      // The tip may be as wide as the window less the horizontal padding, as tall as the window.
      Node child = owner_.tip_->layout(tree_, m, Limits{{0, 0}, {window.width - p.horizontal(), window.height}});
      Size s = child.size().expand(p.horizontal(), p.vertical());
      child.move_to({p.left, p.top});
      // Centred on the anchor, then above or below it past the gap: anchor centre x 100 and tip
      // width 60 give x 70; Top with anchor y 50, gap 4 and height 20 gives y 26.
      float x = anchor_.center().x - s.width / 2;
      float y = owner_.position_ == Position::Top ? anchor_.y - owner_.gap_ - s.height : anchor_.bottom() + owner_.gap_;
      // Kept inside the window, so a tooltip at an edge stays readable.
      x = std::clamp(x, 0.0f, std::max(window.width - s.width, 0.0f));
      y = std::clamp(y, 0.0f, std::max(window.height - s.height, 0.0f));
      Node n(s, {std::move(child)});
      n.move_to({x, y});
      n.finalize();
      return n;
    }
    void draw(render::Renderer& r, const DrawStyle& style, const Node& layout, Cursor cursor) override {
      const ContainerLook& lk = owner_.look_;
      draw_look(r, layout.bounds(), lk.background, lk.border, lk.shadow);
      // The look's text colour, if set, replaces the inherited one for the tip.
      DrawStyle inner{lk.text_color.value_or(style.text_color)};
      // No cursor, so the tip shows no hover, and a huge viewport so none of it is culled.
      owner_.tip_->draw(tree_, r, inner, layout.children()[0], Cursor::unavailable(),
                        Rectangle{-1e6f, -1e6f, 2e6f, 2e6f});
    }
    // Never over the tip, so it takes no input and the pointer reaches what lies below.
    bool is_over(const Node&, Point) const override { return false; }

   private:
    Tooltip& owner_;
    Tree& tree_;
    Rectangle anchor_;
  };

  Element<Message> content_, tip_;
  // Pixels between the content and the tip.
  float gap_ = 4;
  Position position_ = Position::Top;
  Padding padding_;
  ContainerLook look_;
};

template <class Message>
Tooltip<Message> tooltip(Element<Message> content, Element<Message> tip) {
  return Tooltip<Message>(std::move(content), std::move(tip));
}

}  // namespace toolkit
