/*
 * Helpers that build synthetic mouse and keyboard events, give access to one shared font system,
 * and define Probe, a fixed-size leaf widget. Probe keeps a press count in its tree state and
 * publishes name#count on each left press. Press and release carry no position, so tests move the
 * cursor before them.
 */
#pragma once
// Small helpers for driving toolkit views without a window.
#include <string>
#include <vector>

#include "toolkit/core/widget.h"
#include "toolkit/runtime/user_interface.h"
#include "toolkit/text/font_system.h"

namespace toolkit::testing {

inline Event move(float x, float y) { return mouse::Event{mouse::CursorMoved{{x, y}}}; }
inline Event press() { return mouse::Event{mouse::ButtonPressed{mouse::Button::Left}}; }
inline Event release() { return mouse::Event{mouse::ButtonReleased{mouse::Button::Left}}; }
inline Event wheel(float lines) {
  // Scrolls vertically by the given number of lines; the horizontal amount is 0.
  return mouse::Event{mouse::WheelScrolled{{mouse::ScrollDelta::Unit::Lines, 0, lines}}};
}
inline Event key(keyboard::Named n) {
  keyboard::KeyPressed k;
  k.key.named = n;
  return keyboard::Event{k};
}
inline Event type(std::string text) {
  keyboard::KeyPressed k;
  // The string goes into both the key's character and the event's text, so the event serves both
  // as a key and as typed input.
  k.key.character = text;
  k.text = text;
  return keyboard::Event{k};
}

// A text stack shared by the tests of one process (the real one: shaping
// with the embedded fonts).
inline text::FontSystem& fonts() {
  // A function-local static, built on the first call and shared by every later one.
  static text::FontSystem f;
  return f;
}

// A fixed-size leaf that records what it sees and can capture presses.
struct Probe : Widget<std::string> {
  struct State {
    int presses = 0;
  };
  std::string name;
  Sizing sizing{Length::fixed(10), Length::fixed(10)};
  bool capture = false;
  std::vector<std::string>* log = nullptr;

  Probe(std::string n, std::vector<std::string>* l, bool cap = false) : name(std::move(n)), capture(cap), log(l) {}
  Sizing size() const override { return sizing; }
  // The fixed 10 × 10 sizing is resolved against the limits, with 10 × 10 as the fallback.
  Node layout(Tree&, TextMeasure&, const Limits& l) override { return Node(l.resolve(sizing.width, sizing.height, {10, 10})); }
  void draw(const Tree&, render::Renderer& r, const DrawStyle&, const Node& n, Cursor, const Rectangle&) const override {
    r.fill_quad(render::Quad{n.bounds(), {}, {}}, Color::WHITE);
  }
  // The tag and state keep the press count in the tree, so it survives rebuilds while a Probe
  // stays in the same place.
  Tag tag() const override { return Tag::of<State>(); }
  toolkit::State state() const override { return toolkit::State::make<State>(); }
  void update(Tree& t, const Event& e, const Node& n, Cursor c, Shell<std::string>& shell, const Rectangle&) override {
    if (!is_left_press(e)) return;
    // Logged before any capture of its own, so the entry shows whether an earlier widget captured
    // the press.
    if (log) log->push_back(name + (shell.is_event_captured() ? ":captured" : ":free"));
    t.state_as<State>().presses++;
    // Publishes, for example, "a#1" on the first press.
    shell.publish(name + "#" + std::to_string(t.state_as<State>().presses));
    // Capturing needs the cursor over the bounds; a capturing probe still counts and publishes
    // presses made elsewhere.
    if (capture && c.is_over(n.bounds())) shell.capture_event();
  }
};

}  // namespace toolkit::testing
