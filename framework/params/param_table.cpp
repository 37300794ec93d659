/*
 * Indexes a finished parameter map three ways, by full id, by host hash and by parameter object,
 * each index holding a position in entries_. Lookups answer pointers into entries_, which stay
 * valid while the table lives because entries_ is filled only in the constructor, in the map's
 * order.
 */
#include "framework/params/param_table.h"

#include "framework/core/log.h"

namespace framework {

ParamTable::ParamTable(ParamMap map) {
  entries_.reserve(map.size());
  for (ParamMapEntry& e : map) {
    entries_.push_back({hash_param_id(e.id), std::move(e.id), std::move(e.group), e.param});
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ParamTableEntry& e = entries_[i];
    // emplace keeps the first position, so a duplicate id or a colliding hash is logged and later
    // lookups find the earlier parameter; the later entry still stays in entries_.
    if (!by_id_.emplace(e.id, i).second) {
      log(LogLevel::Error, "framework::params", "Duplicate parameter id: {}", e.id);
    }
    if (!by_hash_.emplace(e.hash, i).second) {
      log(LogLevel::Error, "framework::params", "Parameter id hash collision: {} ({})", e.id, e.hash);
    }
    // A parameter listed twice silently keeps its first position.
    by_param_.emplace(e.param.param, i);
  }
}

const ParamTableEntry* ParamTable::find_by_id(std::string_view id) const {
  const auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : &entries_[it->second];
}

const ParamTableEntry* ParamTable::find_by_hash(std::uint32_t hash) const {
  const auto it = by_hash_.find(hash);
  return it == by_hash_.end() ? nullptr : &entries_[it->second];
}

std::optional<std::size_t> ParamTable::index_of_hash(std::uint32_t hash) const {
  const auto it = by_hash_.find(hash);
  if (it == by_hash_.end()) return std::nullopt;
  return it->second;
}

const ParamTableEntry* ParamTable::find_by_param(const Param* param) const {
  const auto it = by_param_.find(param);
  return it == by_param_.end() ? nullptr : &entries_[it->second];
}

}  // namespace framework
