#pragma once
#include <string>

namespace toolkit {

// Names a widget so that an operation can find it (for example to focus a text field).
struct Id {
  std::string name;
  friend bool operator==(const Id&, const Id&) = default;
};

}  // namespace toolkit
