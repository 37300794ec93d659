#pragma once
// Persistent widget state. The view is rebuilt after every message, but each
// widget's state lives on in a tree that is diffed against the new view by
// position: a widget of the same type at the same place keeps its state, one
// of another type gets a fresh one.
#include <memory>
#include <utility>
#include <vector>

namespace toolkit {

// The type identity of a widget's state.
class Tag {
 public:
  template <class T>
  static Tag of() {
    static const char marker = 0;
    return Tag(&marker);
  }
  static Tag stateless() { return Tag(nullptr); }
  friend bool operator==(Tag, Tag) = default;

 private:
  explicit Tag(const void* p) : id_(p) {}
  const void* id_;
};

class State {
 public:
  State() = default;  // no state
  template <class T, class... Args>
  static State make(Args&&... args) {
    State s;
    s.holder_ = std::make_unique<Holder<T>>(std::forward<Args>(args)...);
    return s;
  }
  bool empty() const { return !holder_; }
  // The widget that made the state reads it back through its own type; the
  // tag guarantees the match.
  template <class T>
  T& as() {
    return static_cast<Holder<T>*>(holder_.get())->value;
  }
  template <class T>
  const T& as() const {
    return static_cast<const Holder<T>*>(holder_.get())->value;
  }

 private:
  struct Base {
    virtual ~Base() = default;
  };
  template <class T>
  struct Holder : Base {
    template <class... Args>
    explicit Holder(Args&&... args) : value(std::forward<Args>(args)...) {}
    T value;
  };
  std::unique_ptr<Base> holder_;
};

struct Tree {
  Tag tag = Tag::stateless();
  State state;
  std::vector<Tree> children;

  template <class T>
  T& state_as() {
    return state.as<T>();
  }
  template <class T>
  const T& state_as() const {
    return state.as<T>();
  }
};

}  // namespace toolkit
