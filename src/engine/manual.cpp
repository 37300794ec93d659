#include "src/engine/manual.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "fernhook/random.h"

namespace tolvanel::engine {

using fernhook::synthesis::BusbarLink;
using fernhook::synthesis::kToneCount;
using fernhook::synthesis::kToneGeneratorConfig;
using fernhook::synthesis::ToneGenerator;
using fernhook::unit_fraction;
using fernhook::xorshift32;

float random_make_factor(std::uint64_t contact, std::uint64_t tag) {
  const std::uint64_t x = ((contact + 1) * 0x9e3779b9ull) ^ tag;
  const std::uint64_t z = fernhook::splitmix64(x);
  const double fraction = static_cast<double>(z >> 11) * 0x1.0p-53;
  return std::min(static_cast<float>(fraction), 1.0f);
}

Manual::Manual(const ManualShape& shape)
    : contacts_per_key_(shape.contacts_per_key), random_state_(shape.seed) {
  const std::size_t count = static_cast<std::size_t>(shape.keys) * shape.contacts_per_key;
  contacts_.resize(count);
  taps_.resize(count);
  active_.assign(count, 0);
  kernels_ = &contact_kernels(fernhook::best_simd_level());
  const std::size_t groups = (count + kWidth - 1) / kWidth;
  moving_.resize(groups);
  for (std::size_t slot = 0; slot < groups * kWidth; ++slot) clear_slot(slot);
  slot_of_.assign(count, 0);
  changed_.assign(groups, 0);
  settled_.assign(groups, 0);
  key_flags_.assign(shape.keys, 0);

  std::vector<BusbarLink> links;
  links.reserve(count * 4);
  for (unsigned key = 0; key < shape.keys; ++key) {
    for (unsigned j = 0; j < shape.contacts_per_key; ++j) {
      const std::size_t c = static_cast<std::size_t>(key) * shape.contacts_per_key + j;
      contacts_[c].random_make = random_make_factor(c, shape.tag);
      if (!shape.wiring) continue;
      const ContactWiring wiring = shape.wiring(key, j);
      ContactTaps& taps = taps_[c];
      for (std::uint8_t n = 0; n < wiring.count && n < wiring.taps.size(); ++n) {
        const auto tone = ToneGenerator::note_index(kToneGeneratorConfig, wiring.taps[n].note);
        const std::uint8_t bus = wiring.taps[n].bus;
        if (!tone || *tone >= kToneCount || bus >= shape.buses || taps.count >= 4) continue;
        taps.taps[taps.count++] = {1.0f, *tone, bus};
        links.push_back({bus, *tone, 1.0f, static_cast<std::uint16_t>(c)});
      }
    }
  }
  busbars_ = fernhook::synthesis::Busbars(shape.buses, std::move(links));

  // Each contact's cells, those it alone feeds first.
  cells_.resize(count);
  for (std::size_t c = 0; c < count; ++c) {
    const ContactTaps& taps = taps_[c];
    ContactCells& cells = cells_[c];
    for (int shared = 0; shared < 2; ++shared) {
      for (std::uint8_t n = 0; n < taps.count; ++n) {
        const ContactTap& tap = taps.taps[n];
        const std::size_t at = fernhook::synthesis::Busbars::position(tap.bus, tap.tone);
        const bool sole = busbars_.sole_member(at, static_cast<std::uint16_t>(c));
        if (sole == (shared != 0)) continue;
        cells.at[cells.count] = static_cast<std::uint16_t>(at);
        if (sole) {
          cells.gain[cells.count] = busbars_.members()[busbars_.cell(tap.bus, tap.tone).start].gain;
          ++cells.sole;
        }
        ++cells.count;
      }
    }
  }
}

void Manual::key_down(unsigned key, const ClickParams& click, float velocity) {
  if (key >= key_flags_.size() || key_flags_[key]) return;
  key_flags_[key] = 1;
  ++keys_down_;
  for (unsigned j = 0; j < contacts_per_key_; ++j) strike(key, j, true, click, velocity);
}

void Manual::key_up(unsigned key, const ClickParams& click) {
  if (key >= key_flags_.size() || !key_flags_[key]) return;
  key_flags_[key] = 0;
  if (keys_down_ > 0) --keys_down_;
  for (unsigned j = 0; j < contacts_per_key_; ++j) strike(key, j, false, click, 0.5f);
}

void Manual::all_keys_off(const ClickParams& click) {
  for (unsigned key = 0; key < key_flags_.size(); ++key) key_up(key, click);
}

void Manual::strike(unsigned key, unsigned j, bool down, const ClickParams& click,
                    float velocity) {
  // A click amount or velocity that is not a number must not reach the contact's
  // timing: it would leave the level NaN or the contact moving for ever.
  const float amount = std::isnan(click.amount) ? 0.0f : click.amount;
  const float k = std::clamp(amount, 0.0f, 1.0f);
  const float vel = std::isnan(velocity) ? 0.5f : std::clamp(velocity, 0.0f, 1.0f);

  const std::uint32_t x1 = xorshift32(random_state_);
  std::uint8_t bounces = 0;
  std::array<float, 3> starts{}, ends{};
  if (amount > 0.01f) {
    const std::uint32_t x2 = xorshift32(random_state_);
    const auto n = static_cast<std::uint8_t>(unit_fraction(x2) * 3.999f);
    bounces = std::min<std::uint8_t>(n, 3);
    for (std::uint8_t w = 0; w < bounces; ++w) {
      const std::uint32_t xa = xorshift32(random_state_);
      const std::uint32_t xb = xorshift32(random_state_);
      starts[w] = unit_fraction(xa) * 0.0011f;
      ends[w] = starts[w] + unit_fraction(xb) * 0.00037f + 0.00003f;
    }
  }
  const std::uint32_t xd = xorshift32(random_state_);

  const std::size_t c = static_cast<std::size_t>(key) * contacts_per_key_ + j;
  if (c >= contacts_.size()) return;

  float travel = click.slowest_travel + vel * (click.fastest_travel - click.slowest_travel);
  if (!down) travel *= 0.5f;
  if (!(travel > 0.0f) || !std::isfinite(travel)) travel = 0.0f;
  const float jitter = static_cast<float>(static_cast<std::int32_t>(x1)) * 4.656612873077393e-10f;

  KeyContact& contact = contacts_[c];
  contact.down = down;
  contact.elapsed = 0.0f;
  contact.started = false;
  contact.make_delay = (1.0f + 0.1f * jitter) * travel * contact.random_make;
  contact.bounce_depth = (0.5f + 0.5f * unit_fraction(xd)) * k * (down ? 1.0f : 0.5f);
  contact.closing_time = 0.003f - 0.002955f * k;
  contact.bounce_start = starts;
  contact.bounce_end = ends;
  contact.bounce_count = bounces;
  if (contact.listed) {
    // It goes on from the level its lane reached.
    const std::size_t slot = slot_of_[c];
    ContactLanes& lanes = moving_[slot / kWidth].motion;
    contact.level = lanes.level[slot % kWidth];
    lanes.load(slot % kWidth, contact);
  } else if (active_count_ < active_.size()) {
    contact.listed = true;
    const std::size_t slot = active_count_++;
    active_[slot] = static_cast<std::uint16_t>(c);
    slot_of_[c] = static_cast<std::uint16_t>(slot);
    load_slot(slot, static_cast<std::uint16_t>(c));
  }
}

namespace {

// How many cells the lanes of a group feed alone, at most.
std::uint8_t columns_of(unsigned cells) {
  std::uint8_t n = 0;
  while (n < 4 && cells >> (ContactLanes::kWidth * n) != 0) ++n;
  return n;
}

}  // namespace

void Manual::load_slot(std::size_t slot, std::uint16_t c) {
  MovingGroup& g = moving_[slot / kWidth];
  const unsigned l = slot % kWidth;
  const KeyContact& contact = contacts_[c];
  const ContactCells& own = cells_[c];
  g.motion.load(l, contact);
  g.contact_gain[l] = contact.contact_gain;
  unsigned cells = g.cells & ~(kLaneCells << l);
  unsigned zero = g.zero & ~(kLaneCells << l);
  for (unsigned n = 0; n < 4; ++n) {
    g.cell_at[n][l] = n < own.sole ? own.at[n] : 0;
    g.cell_gain[n][l] = n < own.sole ? own.gain[n] : 0.0f;
    if (n >= own.sole) continue;
    cells |= 1u << (kWidth * n + l);
    const float w = busbars_.weight(own.at[n] / kToneCount, own.at[n] % kToneCount);
    if ((std::bit_cast<std::uint32_t>(w) << 1) == 0) zero |= 1u << (kWidth * n + l);
  }
  g.cells = cells;
  g.zero = zero;
  g.columns = columns_of(cells);
  const unsigned bit = 1u << l;
  g.sharing = static_cast<std::uint8_t>(own.count != own.sole ? g.sharing | bit : g.sharing & ~bit);
}

void Manual::move_slot(std::size_t to, std::size_t from) {
  MovingGroup& g = moving_[to / kWidth];
  const MovingGroup& f = moving_[from / kWidth];
  const unsigned l = to % kWidth, k = from % kWidth;
  g.motion.copy_lane(l, f.motion, k);
  g.contact_gain[l] = f.contact_gain[k];
  for (unsigned n = 0; n < 4; ++n) {
    g.cell_gain[n][l] = f.cell_gain[n][k];
    g.cell_at[n][l] = f.cell_at[n][k];
  }
  const auto lane_bits = [l, k](unsigned to_bits, unsigned from_bits) {
    return (to_bits & ~(kLaneCells << l)) | ((from_bits >> k & kLaneCells) << l);
  };
  // (Read f's bits before g's are written: they may be one group.)
  const unsigned cells = lane_bits(g.cells, f.cells);
  const unsigned zero = lane_bits(g.zero, f.zero);
  const unsigned sharing = (g.sharing & ~(1u << l)) | ((f.sharing >> k & 1u) << l);
  g.cells = cells;
  g.zero = zero;
  g.columns = columns_of(cells);
  g.sharing = static_cast<std::uint8_t>(sharing);
  active_[to] = active_[from];
  slot_of_[active_[to]] = static_cast<std::uint16_t>(to);
  clear_slot(from);
}

void Manual::clear_slot(std::size_t slot) {
  MovingGroup& g = moving_[slot / kWidth];
  const unsigned l = slot % kWidth;
  g.motion.park(l);
  g.contact_gain[l] = 0.0f;
  for (unsigned n = 0; n < 4; ++n) {
    g.cell_gain[n][l] = 0.0f;
    g.cell_at[n][l] = 0;
  }
  g.cells &= ~(kLaneCells << l);
  g.zero &= ~(kLaneCells << l);
  g.columns = columns_of(g.cells);
  g.sharing = static_cast<std::uint8_t>(g.sharing & ~(1u << l));
}

float Manual::shared_cell_weight(std::size_t at) const {
  const KeyContact* contacts = contacts_.data();
  const std::size_t count = contacts_.size();
  return busbars_.cell_sum(at, [contacts, count](std::uint16_t m) {
    return m < count ? contacts[m].level * contacts[m].contact_gain : 0.0f;
  });
}

void Manual::step_moving_contacts(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  const fernhook::synthesis::Busbars::WeightWriter weights(busbars_);
  const std::size_t listed = active_count_;
  const StepOutcome outcome =
      kernels_->step(moving_.data(), listed, dt, step_cache_, weights, changed_.data(), settled_.data());
  records_behind_ = true;
  // The cells that several contacts feed, once every contact has stepped,
  // from all their members' levels.
  if (outcome.sharing != 0) {
    write_back();
    for (std::size_t g = 0, first = 0; first < listed; ++g, first += kWidth) {
      for (unsigned bits = changed_[g] & moving_[g].sharing; bits != 0; bits &= bits - 1) {
        const ContactCells& own = cells_[active_[first + static_cast<unsigned>(std::countr_zero(bits))]];
        for (std::uint8_t n = own.sole; n < own.count; ++n) weights.set(own.at[n], shared_cell_weight(own.at[n]));
      }
    }
  }
  // The cache ends as one pass over the list would leave it: with the
  // closing time of the contact stepped last. Without a settled contact
  // that is the last entry's, which the lanes took last.
  if (outcome.settled) {
    const float last = retire_settled();
    if (!(last == step_cache_.closing)) step_cache_ = {dt, last, contact_coefficient(dt, last)};
  }
}

float Manual::retire_settled() {
  const auto settled = [this](std::size_t s) { return (settled_[s / kWidth] >> (s % kWidth) & 1u) != 0; };
  std::size_t listed = active_count_;
  std::size_t i = 0;
  while (!settled(i)) ++i;
  float last = 0.0f;
  while (i < listed) {
    const ContactLanes& lanes = moving_[i / kWidth].motion;
    last = lanes.closing[i % kWidth];
    if (!settled(i)) {
      ++i;
      continue;
    }
    KeyContact& contact = contacts_[active_[i]];
    lanes.store(i % kWidth, contact);
    contact.listed = false;
    const std::size_t end = --listed;
    if (i != end) {
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << (i % kWidth));
      std::uint8_t& bits = settled_[i / kWidth];
      bits = static_cast<std::uint8_t>(settled(end) ? bits | bit : bits & ~bit);
      move_slot(i, end);
    } else {
      clear_slot(end);
    }
  }
  active_count_ = listed;
  return last;
}

void Manual::write_back() const {
  for (std::size_t s = 0; s < active_count_; ++s) moving_[s / kWidth].motion.store(s % kWidth, contacts_[active_[s]]);
  records_behind_ = false;
}

void Manual::sum_buses(ToneGenerator& tones, std::span<float> out) const {
  busbars_.sum(tones.values(busbars_.live_tone_mask()), out);
}

void Manual::set_simd_level(fernhook::SimdLevel level) {
  if (fernhook::simd_level_available(level)) kernels_ = &contact_kernels(level);
}

void Manual::silence() {
  if (records_behind_) write_back();
  for (KeyContact& c : contacts_) c.rest_open();
  for (std::size_t s = 0; s < active_count_; ++s) clear_slot(s);
  active_count_ = 0;
  std::fill(key_flags_.begin(), key_flags_.end(), 0);
  keys_down_ = 0;
  busbars_.clear();
}

}  // namespace tolvanel::engine
