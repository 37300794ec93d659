#pragma once
// The unit tree a VST 3 host shows parameters in, made from the parameters'
// group paths: one unit per distinct path and per prefix of a path, each a
// child of the unit of its prefix, under the root unit 0.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace framework::vst3 {

struct Unit {
  std::int32_t id = 0;
  std::int32_t parent = -1;  // -1 for the root
  std::string name;          // the last segment of the path
  std::string path;
};

class UnitTree {
 public:
  // Ids count from 1 in order of first appearance, so they follow the
  // parameter order and stay the same as long as the parameter map does.
  explicit UnitTree(std::span<const std::string> group_paths, std::string root_name = "Root");

  std::span<const Unit> units() const { return units_; }
  // The unit of a group path; 0 (the root) for "" or an unknown path.
  std::int32_t unit_of(std::string_view path) const;

 private:
  std::int32_t add(std::string_view path);

  std::vector<Unit> units_;
  std::unordered_map<std::string, std::int32_t> by_path_;
};

}  // namespace framework::vst3
