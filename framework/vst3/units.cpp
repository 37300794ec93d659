/*
 * Builds the unit list by adding each group path recursively, so every prefix gets its id before
 * its children; by_path_ maps each full path to its id for lookups.
 */
#include "framework/vst3/units.h"

namespace framework::vst3 {

UnitTree::UnitTree(std::span<const std::string> group_paths, std::string root_name) {
  units_.push_back({0, -1, std::move(root_name), {}});
  for (const std::string& path : group_paths) add(path);
}

std::int32_t UnitTree::add(std::string_view path) {
  // The empty path is the root, which is never stored in by_path_.
  if (path.empty()) return 0;
  if (const auto it = by_path_.find(std::string(path)); it != by_path_.end()) return it->second;
  // The parent first, so every unit's parent comes before it.
  const std::size_t slash = path.rfind('/');
  // For "A/B" in an empty tree, "A" gets id 1 with parent 0, then "A/B" gets id 2 with parent 1.
  const std::int32_t parent = slash == std::string_view::npos ? 0 : add(path.substr(0, slash));
  const auto id = static_cast<std::int32_t>(units_.size());
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  units_.push_back({id, parent, std::string(name), std::string(path)});
  by_path_.emplace(std::string(path), id);
  return id;
}

std::int32_t UnitTree::unit_of(std::string_view path) const {
  if (path.empty()) return 0;
  const auto it = by_path_.find(std::string(path));
  return it == by_path_.end() ? 0 : it->second;
}

}  // namespace framework::vst3
