#pragma once
// A key for a memoised subtree (toolkit::lazy) made of the values the subtree
// shows: a 64-bit digest of them, in the order they were added. Keys of the
// same values are equal; keys of different values are unequal but for a
// chance of about one in 2^64. Making one asks the heap for nothing.
//
//   ViewKey key;
//   key.add(page).add(selected_effect).add(std::string_view(query));
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>

namespace toolkit {

class ViewKey {
 public:
  ViewKey& add(uint64_t v) {
    // splitmix64's finaliser over the running state and the value.
    uint64_t z = state_ + 0x9E3779B97F4A7C15ull + v;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    state_ = z ^ (z >> 31);
    return *this;
  }
  template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  ViewKey& add(T v) {
    return add(uint64_t(v));
  }
  ViewKey& add(float v) { return add(uint64_t(std::bit_cast<uint32_t>(v))); }
  ViewKey& add(double v) { return add(std::bit_cast<uint64_t>(v)); }
  ViewKey& add(std::string_view s) { return add(uint64_t(s.size())).add(uint64_t(std::hash<std::string_view>{}(s))); }
  template <class T>
  ViewKey& add(const std::optional<T>& v) {
    add(v.has_value());
    if (v) add(*v);
    return *this;
  }
  // Another key's values, as one.
  ViewKey& add(const ViewKey& other) { return add(other.state_); }

  friend bool operator==(const ViewKey&, const ViewKey&) = default;

 private:
  uint64_t state_ = 0x6A09E667F3BCC908ull;
};

}  // namespace toolkit
