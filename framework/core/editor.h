#pragma once
// The editor behind an interface: the wrappers open, size and close it for the
// host without knowing what it draws.

namespace framework {

class Editor {
 public:
  virtual ~Editor() = default;
};

}  // namespace framework
