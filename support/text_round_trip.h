#pragma once
// For tests of parameter texts through a host interface: the normalized values
// at which a value's text must read back to a value with the same text.

#include <functional>
#include <string>
#include <vector>

namespace tolvanel::test {

// The ends, the default, a spread between, and both sides of every place
// where the text turns to or from "Off" (found by halving, down to the values
// next to the turn).
inline std::vector<double> text_round_trip_points(const std::function<std::string(double)>& text_of,
                                                  double default_normalized) {
  std::vector<double> points = {0.0, 1.0, default_normalized, 0.001, 0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99, 0.999};
  constexpr int kGrid = 256;
  const auto off = [&](double n) { return text_of(n) == "Off"; };
  for (int i = 0; i < kGrid; ++i) {
    double lo = double(i) / kGrid;
    double hi = double(i + 1) / kGrid;
    const bool lo_off = off(lo);
    if (lo_off == off(hi)) continue;
    for (int step = 0; step < 64; ++step) {
      const double mid = 0.5 * (lo + hi);
      if (mid <= lo || mid >= hi) break;
      (off(mid) == lo_off ? lo : hi) = mid;
    }
    points.push_back(lo);
    points.push_back(hi);
  }
  return points;
}

}  // namespace tolvanel::test
