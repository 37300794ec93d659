#pragma once
// Busbars: each bus collects tones of the tone bank through the contacts that
// connect them. The grid holds, for every (bus, tone) cell, one contiguous run of
// the member list (the contacts that connect that tone to that bus), so a moving
// contact only recomputes the cells it touches, and the weight of each cell is the
// summed conductance of its members. A bus value is the dot product of the bus's
// cell weights with the tone values.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "fernhook/synthesis/tone_generator.h"

namespace fernhook::synthesis {

struct BusbarCell {
  std::uint32_t start = 0;
  std::uint16_t count = 0;
};

struct BusbarMember {
  float gain = 1.0f;
  std::uint16_t contact = 0;
};

// One contact's connection of one tone to one bus, as collected while wiring.
struct BusbarLink {
  std::uint8_t bus = 0;
  std::uint8_t tone = 0;
  float gain = 1.0f;
  std::uint16_t contact = 0;
};

class Busbars {
 public:
  Busbars() = default;
  // Sorts the links (stably, by bus, then tone) and lays out the grid.
  Busbars(std::size_t bus_count, std::vector<BusbarLink> links);

  std::size_t bus_count() const { return bus_count_; }
  const BusbarCell& cell(std::size_t bus, std::size_t tone) const {
    return grid_[bus * kToneCount + tone];
  }
  float weight(std::size_t bus, std::size_t tone) const {
    return weights_[bus * kToneCount + tone];
  }
  const std::vector<BusbarMember>& members() const { return members_; }

  // Recomputes one cell's weight from its members; `conductance(contact)` gives
  // the member contact's level times its contact gain (0 for an unknown contact).
  template <class Conductance>
  void update_cell(std::size_t bus, std::size_t tone, Conductance&& conductance) {
    if (bus >= bus_count_ || tone >= kToneCount) return;
    const std::size_t at = bus * kToneCount + tone;
    const BusbarCell c = grid_[at];
    float w = 0.0f;
    if (static_cast<std::size_t>(c.start) + c.count <= members_.size()) {
      const BusbarMember* member = members_.data() + c.start;
      for (std::uint32_t m = 0; m < c.count; ++m) w += conductance(member[m].contact) * member[m].gain;
    }
    float& weight = weights_[at];
    const bool was = weight != 0.0f;
    const bool is = w != 0.0f;
    weight = w;
    if (was != is) {
      live_cells_[bus] += is ? 1 : -1;
      live_masks_[bus][tone >> 6] ^= std::uint64_t(1) << (tone & 63);
      refresh_live_spans(bus);
    }
  }

  // All weights to 0.
  void clear();

  // The lowest and highest tone with a live cell on any bus; lowest > highest
  // when none is live.
  std::pair<std::size_t, std::size_t> live_tones() const { return live_tones_; }
  // The tones with a live cell on any bus: bit t of word t / 64 for tone t.
  const std::array<std::uint64_t, 2>& live_tone_mask() const { return live_tone_mask_; }

  // One value per bus: sum over tones of weight x tone value. A bus whose cells
  // all weigh exactly 0 contributes exactly 0 without being summed, and only the
  // span of tones that the bus's wiring can reach is visited; where few of its
  // cells weigh anything, only those are (the sum is the same to the bit).
  void sum(const ToneValues& tones, std::span<float> out) const;

 private:
  // The live spans of `bus` and of all buses, from the masks, after a cell of
  // `bus` came alive or died.
  void refresh_live_spans(std::size_t bus);

  std::size_t bus_count_ = 0;
  std::vector<BusbarCell> grid_;
  std::vector<BusbarMember> members_;
  std::vector<float> weights_;
  std::vector<int> live_cells_;      // cells of each bus with a non-zero weight
  std::vector<std::array<std::uint64_t, 2>> live_masks_;  // which ones, by tone
  // The lowest and highest live tone of each bus (where it has a live cell),
  // and of all buses together.
  std::vector<std::array<std::uint8_t, 2>> live_spans_;
  std::pair<std::size_t, std::size_t> live_tones_{1, 0};
  std::array<std::uint64_t, 2> live_tone_mask_{0, 0};
  std::vector<std::uint8_t> first_;  // first and one-past-last wired tone of each bus
  std::vector<std::uint8_t> last_;
};

}  // namespace fernhook::synthesis
