#pragma once
// Shared by the widget library's tests: the harness and the recording pieces
// of support/, and a compact reading of edit sequences.

#include <ostream>
#include <string>
#include <vector>

#include "palewick/param_edit.h"
#include "support/display_list.h"
#include "support/fake_param.h"
#include "support/leaf_harness.h"
#include "support/recording_context.h"

namespace palewick {

// "B", "S", "E" and "O" (SetOnce) per edit, in order: a lost End or an extra
// Set is plain in a failure message.
inline std::string tags(const std::vector<ParamEdit>& edits) {
  std::string out;
  for (const ParamEdit& e : edits) out += "BSEO"[std::size_t(e.tag) & 3];
  return out;
}

inline std::ostream& operator<<(std::ostream& os, const ParamEdit& e) {
  return os << "BSEO"[std::size_t(e.tag) & 3] << '(' << e.normalized << " of " << e.param.param << ')';
}

}  // namespace palewick
