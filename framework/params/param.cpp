/*
 * Renames the entries of a nested parameter map in place when it is placed inside a larger set:
 * prefix "osc" with group "Osc" turns id "gain" into "osc_gain" and group "Env" into "Osc/Env";
 * array member 2 of "Voice" turns them into "gain_2" and "Voice 2/Env".
 */
#include "framework/params/param.h"

#include <fmt/format.h>

namespace framework {

void prefix_param_map(ParamMap& map, std::string_view prefix, std::string_view group) {
  for (ParamMapEntry& entry : map) {
    entry.id = fmt::format("{}_{}", prefix, entry.id);
    entry.group = entry.group.empty() ? std::string(group) : fmt::format("{}/{}", group, entry.group);
  }
}

void array_member_param_map(ParamMap& map, std::size_t number, std::string_view group) {
  for (ParamMapEntry& entry : map) {
    entry.id = fmt::format("{}_{}", entry.id, number);
    entry.group = entry.group.empty() ? fmt::format("{} {}", group, number)
                                      : fmt::format("{} {}/{}", group, number, entry.group);
  }
}

}  // namespace framework
