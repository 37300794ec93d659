#pragma once
// The parameter map as the host wrappers use it: each entry with its numeric
// host id, found by full id or by numeric id.

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "framework/params/param.h"

namespace framework {

struct ParamTableEntry {
  std::uint32_t hash = 0;
  std::string id;
  std::string group;
  ParamRef param;
};

class ParamTable {
 public:
  explicit ParamTable(ParamMap map);
  // The lookups point into the entries: a table stays where it was built.
  ParamTable(const ParamTable&) = delete;
  ParamTable& operator=(const ParamTable&) = delete;

  std::size_t size() const { return entries_.size(); }
  const ParamTableEntry& operator[](std::size_t index) const { return entries_[index]; }
  const std::vector<ParamTableEntry>& entries() const { return entries_; }

  // Null or unknown ids find nothing.
  const ParamTableEntry* find_by_id(std::string_view id) const;
  const ParamTableEntry* find_by_hash(std::uint32_t hash) const;
  std::optional<std::size_t> index_of_hash(std::uint32_t hash) const;
  const ParamTableEntry* find_by_param(const Param* param) const;

 private:
  std::vector<ParamTableEntry> entries_;
  std::unordered_map<std::string_view, std::size_t> by_id_;
  std::unordered_map<std::uint32_t, std::size_t> by_hash_;
  std::unordered_map<const Param*, std::size_t> by_param_;
};

}  // namespace framework
