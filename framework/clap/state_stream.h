#pragma once
// The CLAP state stream: the document's length in eight bytes, little-endian,
// then the document. The wrapper writes and reads it; the tests, tools and
// fuzz targets that hand a state to the plug-in frame theirs the same way.
// Header-only, so a program that only hosts the plug-in can use it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace framework::clap {

inline constexpr std::size_t kStateLengthBytes = 8;

// The length field of a document of `length` bytes.
inline std::array<std::uint8_t, kStateLengthBytes> state_length_field(std::uint64_t length) {
  std::array<std::uint8_t, kStateLengthBytes> field{};
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = std::uint8_t(length >> (8 * i));
  return field;
}

inline std::uint64_t read_state_length(std::span<const std::uint8_t, kStateLengthBytes> field) {
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < field.size(); ++i) length |= std::uint64_t(field[i]) << (8 * i);
  return length;
}

// A whole stream: the length field, then the document.
inline std::vector<std::uint8_t> framed_state(std::string_view document) {
  const auto field = state_length_field(document.size());
  std::vector<std::uint8_t> stream(field.size() + document.size());
  const auto body = std::copy(field.begin(), field.end(), stream.begin());
  std::copy(document.begin(), document.end(), body);
  return stream;
}

}  // namespace framework::clap
