// What the fuzz targets share: a reader that takes a fuzz input apart front to
// back, the odd numbers a host can send, and a check that stops the run with a
// message when an invariant breaks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>

namespace fuzz {

// Reads little-endian values and byte runs from the front of the input. Past
// the end every value reads as zero, so any byte string is a whole input and
// a seed written by hand stays readable after the fuzzer cuts it short.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  std::size_t remaining() const { return empty() ? 0 : size_ - position_; }

  template <typename T>
  T take() {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char raw[sizeof(T)] = {};
    const std::size_t n = remaining() < sizeof(T) ? remaining() : sizeof(T);
    if (n > 0) std::memcpy(raw, data_ + position_, n);
    position_ += n;
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }

  std::uint8_t byte() { return take<std::uint8_t>(); }

  // At most `count` bytes.
  std::span<const std::uint8_t> bytes(std::size_t count) {
    const std::size_t n = remaining() < count ? remaining() : count;
    const std::span<const std::uint8_t> run(data_ + position_, n);
    position_ += n;
    return run;
  }

  std::span<const std::uint8_t> rest() { return bytes(remaining()); }

  // A number a careless host might send: one of the awkward values most of
  // the time, else any bit pattern at all.
  double odd_number() {
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kOdd[] = {0.0,    -0.0,   1.0,     -1.0,   0.5,   std::numeric_limits<double>::quiet_NaN(),
                                      kInf,   -kInf,  1e300,   -1e300, 1e-310, std::numeric_limits<double>::max(),
                                      1e38,   3.5e38, 1e-45,   2.0,    100.0, 65535.0};
    const std::uint8_t choice = byte();
    if (choice < std::size(kOdd)) return kOdd[choice];
    return take<double>();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz

// Stops the run (libFuzzer keeps the input as a crash) when `condition` is false.
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, #condition); \
  } while (false)
