#pragma once
// The editor behind an interface: the wrappers open, size and close it for the
// host without knowing what it draws.

#include <atomic>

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

class Editor {
 public:
  virtual ~Editor() = default;
};

}  // namespace framework
