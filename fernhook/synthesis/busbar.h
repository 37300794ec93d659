#pragma once
// Busbars: each bus collects tones of the tone bank through the contacts that
// connect them. The grid holds, for every (bus, tone) cell, one contiguous run of
// the member list (the contacts that connect that tone to that bus), so a moving
// contact only recomputes the cells it touches, and the weight of each cell is the
// summed conductance of its members. A bus value is the dot product of the bus's
// cell weights with the tone values.

#include <algorithm>
#include <array>
#include <bit>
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

// A set of tones, bit t of word t / 64 for tone t.
using ToneMask = std::array<std::uint64_t, 2>;

// The tone values of consecutive samples, one row per sample, as a run of
// samples collects them for its bus sums; the bus values of such a run, bus
// by bus, sample k of bus b at b x kToneRunLength + k.
inline constexpr std::size_t kToneRunLength = 16;
struct alignas(16) ToneRun {
  std::array<ToneValues, kToneRunLength> rows{};
};

class Busbars {
 public:
  Busbars() = default;
  // Sorts the links (stably, by bus, then tone) and lays out the grid.
  Busbars(std::size_t bus_count, std::vector<BusbarLink> links);

  std::size_t bus_count() const { return bus_count_; }
  // Cells and weights are stored bus by bus; a cell's grid position.
  static constexpr std::size_t position(std::size_t bus, std::size_t tone) { return bus * kToneCount + tone; }
  const BusbarCell& cell(std::size_t bus, std::size_t tone) const { return grid_[position(bus, tone)]; }
  float weight(std::size_t bus, std::size_t tone) const { return weights_[position(bus, tone)]; }
  // A position past the grid that takes weights no sum reads, for a caller
  // that writes whole rows of cells and has fewer.
  std::size_t scratch_position() const { return bus_count_ * kToneCount; }
  const std::vector<BusbarMember>& members() const { return members_; }

  // Whether `contact` is the one member of the cell at grid position `at`;
  // then the cell's weight is that contact's conductance times the member's gain.
  bool sole_member(std::size_t at, std::uint16_t contact) const {
    if (at >= grid_.size()) return false;
    const BusbarCell c = grid_[at];
    return c.count == 1 && c.start < members_.size() && members_[c.start].contact == contact;
  }

  // A cell's weight worked out from all its members; `conductance(contact)`
  // gives the member contact's level times its contact gain (0 for an unknown
  // contact). 0 for an empty cell and for one whose run leaves the member list.
  template <class Conductance>
  float cell_sum(std::size_t at, Conductance&& conductance) const {
    const BusbarCell c = grid_[at];
    float w = 0.0f;
    if (static_cast<std::size_t>(c.start) + c.count <= members_.size()) {
      const BusbarMember* member = members_.data() + c.start;
      for (std::uint32_t m = 0; m < c.count; ++m) w += conductance(member[m].contact) * member[m].gain;
    }
    return w;
  }

  // Sets the weight of the cell at grid position `at`. Only a weight that
  // comes alive or dies touches the live-cell masks, and the live spans are
  // worked out from them again when next asked for.
  void set_weight(std::size_t at, float w) { WeightWriter(*this).set(at, w); }

  // set_weight for a loop of many cells: it holds the weights' address, which
  // the loop then keeps at hand. Valid while the busbars are neither moved
  // nor assigned.
  class WeightWriter {
   public:
    explicit WeightWriter(Busbars& bars)
        : weights_(bars.weights_.data()), size_(bars.weights_.size()), bars_(&bars) {}
    void set(std::size_t at, float w) const {
      if (at >= size_) return;
      float& weight = weights_[at];
      // Whether each weight is non-zero (a NaN counts as non-zero, as with
      // x != 0), from its bits without the sign: mostly both are.
      const std::uint32_t was = std::bit_cast<std::uint32_t>(weight) << 1;
      const std::uint32_t is = std::bit_cast<std::uint32_t>(w) << 1;
      if ((was == 0 || is == 0) && (was == 0) != (is == 0)) bars_->cell_crossed(at);
      weight = w;
    }
    // The same in two parts, for a caller that knows the weight a cell had:
    // assign stores the new one (at a grid position), and crossed must follow
    // when the cell came alive or died with it.
    void assign(std::size_t at, float w) const { weights_[at] = w; }
    void crossed(std::size_t at) const { bars_->cell_crossed(at); }
    // The weights, grid position by grid position, for a caller that stores
    // many and tells the crossings itself.
    float* data() const { return weights_; }

   private:
    float* weights_;
    std::size_t size_;
    Busbars* bars_;
  };

  // All weights to 0: only the live cells are written, every other cell
  // weighs 0 already.
  void clear();

  // The lowest and highest tone with a live cell on any bus; lowest > highest
  // when none is live.
  std::pair<std::size_t, std::size_t> live_tones() const {
    if (stale_buses_ != 0) refresh_spans();
    return live_tones_;
  }

  // The tones with a live cell on any bus.
  ToneMask live_tone_mask() const {
    if (stale_buses_ != 0) refresh_spans();
    return live_tone_mask_;
  }

  // One value per bus: sum over tones of weight x tone value. A bus whose cells
  // all weigh exactly 0 contributes exactly 0 without being summed, and only the
  // span of tones that the bus's wiring can reach is visited; where few of its
  // cells weigh anything, only those are (the sum is the same to the bit).
  // Reads only tones that share a group of four with a live cell.
  void sum(const ToneValues& tones, std::span<float> out) const;

  // sum() for each of the first `n` rows of a run (n at most
  // kToneRunLength), with the weights as they stand: bus b of row k into
  // out[b x kToneRunLength + k], for every bus. Each value has the bits sum()
  // gives for its row. The rows need the tones sum() reads, and a finite
  // value wherever else the sums look; out may be written up to the next
  // multiple of eight samples.
  void sum_run(const ToneRun& run, std::size_t n, float* out) const;

  // The instruction set sum_run() works with (see fernhook/simd.h); every
  // level gives the same results to the bit.
  void set_simd_level(SimdLevel level) { kernels_ = simd_kernels().at(level); }

 private:
  // What the sum of one bus visits: the groups of four tones from `from` up
  // to `groups_to`, then one by one the tones `tail_from` .. `tail_to` - 1.
  // Nothing while the bus has no live cell.
  struct SumSpan {
    std::uint8_t from = 0;
    std::uint8_t groups_to = 0;
    std::uint8_t tail_from = 0;
    std::uint8_t tail_to = 0;

    bool visits(std::size_t tone) const {
      return (from <= tone && tone < groups_to) || (tail_from <= tone && tone < tail_to);
    }
  };

  // The cell at `at` came alive or died. One that comes alive on a bus whose
  // span is up to date takes the live tones in at once, and widens the span
  // only where the bus's sum does not already look (a cell inside it leaves
  // it as a refresh would work it out); one that dies leaves its bus's span
  // to be worked out again.
  void cell_crossed(std::size_t at) {
    const std::size_t bus = at / kToneCount;
    const std::size_t tone = at % kToneCount;
    const std::uint64_t bit = std::uint64_t(1) << (tone & 63);
    std::uint64_t& word = live_masks_[bus][tone >> 6];
    word ^= bit;
    if ((word & bit) == 0 || (stale_buses_ & stale_bit(bus)) != 0) {
      stale_buses_ |= stale_bit(bus);
      return;
    }
    if (!spans_[bus].visits(tone)) widen_span(bus);
    live_tone_mask_[tone >> 6] |= bit;
    live_tones_ = live_tones_.first > live_tones_.second
                      ? std::pair{tone, tone}
                      : std::pair{std::min(live_tones_.first, tone), std::max(live_tones_.second, tone)};
  }
  // The sum span of one bus from its mask, and a bus's span worked out again
  // from it.
  SumSpan span_of_bus(std::size_t bus) const;
  void widen_span(std::size_t bus);
  // sum_run() over the tones lo .. hi - 1, W samples a pass, and its entries
  // for four and eight lanes.
  template <int W>
  void sum_run_lanes(const ToneRun& run, std::size_t n, float* out, std::size_t lo, std::size_t hi) const;
  struct Kernels {
    void (*sum_run)(const Busbars&, const ToneRun&, std::size_t, float*, std::size_t, std::size_t);
  };
  static void sum_run_sse2(const Busbars& bars, const ToneRun& run, std::size_t n, float* out, std::size_t lo,
                           std::size_t hi);
  static void sum_run_avx2(const Busbars& bars, const ToneRun& run, std::size_t n, float* out, std::size_t lo,
                           std::size_t hi);
  static const SimdKernels<Kernels>& simd_kernels();
  // The bit of `bus` among the stale buses; the last one stands for it and
  // every bus after it.
  static std::uint64_t stale_bit(std::size_t bus) { return std::uint64_t(1) << (bus < 63 ? bus : 63); }

  // The sum spans of the stale buses and the live tones of all, from the masks.
  void refresh_spans() const;

  std::size_t bus_count_ = 0;
  std::vector<BusbarCell> grid_;
  std::vector<BusbarMember> members_;
  std::vector<float> weights_;
  std::vector<ToneMask> live_masks_;  // cells of each bus with a non-zero weight
  // First and one-past-last wired tone of each bus.
  std::vector<std::uint8_t> first_;
  std::vector<std::uint8_t> last_;
  // Worked out from the masks when a cell came alive or died since.
  mutable std::vector<SumSpan> spans_;
  mutable std::pair<std::size_t, std::size_t> live_tones_{1, 0};
  mutable ToneMask live_tone_mask_{0, 0};
  mutable std::uint64_t stale_buses_ = 0;  // whose spans are out of date
  Kernels kernels_ = simd_kernels().chosen();
};

}  // namespace fernhook::synthesis
