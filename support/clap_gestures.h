#pragma once
// The parameter gestures a CLAP host reads from a plug-in's output events,
// as "begin <id>", "value <id> <value>" and "end <id>", in order.

#include <string>
#include <vector>

#include "tools/clap_host/clap_host.h"

namespace tolvanel::test {

inline std::vector<std::string> gestures(const tools::clap_host::EventList& events) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const clap_event_header_t* e = events.get(i);
    if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
      const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
      out.push_back((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin " : "end ") + std::to_string(g->param_id));
    } else if (e->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
      out.push_back("value " + std::to_string(v->param_id) + " " + std::to_string(v->value));
    }
  }
  return out;
}

}  // namespace tolvanel::test
