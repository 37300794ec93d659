/*
 * Holds one record per contact and moves only the struck contacts through vector lanes. key_down
 * and key_up set the key flag and strike each of the key's contacts; write_strike draws the
 * contact's timing, and set_moving either puts the contact on the active list or reloads its lane.
 * step_moving_contacts runs the kernel over the listed lanes and lets contacts that just made
 * write the cells they feed alone. It then rewrites the shared cells from every member's level and
 * returns settled contacts to their records. active_, slot_of_, levels_, the lanes and the
 * moving-cell entries must always agree, and move_slot and stop_cells keep them in step when an
 * entry is swapped out.
 */
#include "src/engine/manual.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "fernhook/random.h"

namespace tolvanel::engine {

using fernhook::synthesis::BusbarLink;
using fernhook::synthesis::Busbars;
using fernhook::synthesis::kToneCount;
using fernhook::synthesis::kToneGeneratorConfig;
using fernhook::synthesis::ToneGenerator;
using fernhook::unit_fraction;
using fernhook::xorshift32;

namespace {

// A group of lanes that holds no contact.
const ContactLanes kParkedLanes;

}  // namespace

// The contact index is offset by one before the multiply, so contact 0 does not reduce to the bare
// tag. The top 53 bits of the splitmix64 output, scaled by 2^-53, give a fraction in [0, 1).
float random_make_factor(std::uint64_t contact, std::uint64_t tag) {
  const std::uint64_t x = ((contact + 1) * 0x9e3779b9ull) ^ tag;
  const std::uint64_t z = fernhook::splitmix64(x);
  const double fraction = static_cast<double>(z >> 11) * 0x1.0p-53;
  return std::min(static_cast<float>(fraction), 1.0f);
}

// Every per-contact array has keys × contacts_per_key entries. For example, 61 keys with 9
// contacts each give 549 contacts and 9 words of 64 closed bits. With 16 lanes per group that is
// 35 lane groups and 560 levels.
Manual::Manual(const ManualShape& shape)
    : contacts_per_key_(shape.contacts_per_key), random_state_(shape.seed) {
  const std::size_t count = static_cast<std::size_t>(shape.keys) * shape.contacts_per_key;
  contacts_.resize(count);
  taps_.resize(count);
  tap_cells_.resize(count);
  active_.assign(count, 0);
  // There is at least one group, so lanes_, levels_, settled_ and made_ are never empty, even for
  // a manual with no contacts.
  const std::size_t groups = std::max<std::size_t>(1, (count + kWidth - 1) / kWidth);
  lanes_.resize(groups);
  levels_.assign(groups * kWidth, 0.0f);
  settled_.assign(groups, 0);
  made_.assign(groups, 0);
  slot_of_.assign(count, 0);
  sharing_.assign(count, 0);
  closed_.assign((count + 63) / 64, 0);
  unheard_.assign(count, 0);
  key_flags_.assign(shape.keys, 0);

  std::vector<BusbarLink> links;
  // A contact keeps at most four taps, so four links per contact is enough room.
  links.reserve(count * 4);
  for (unsigned key = 0; key < shape.keys; ++key) {
    for (unsigned j = 0; j < shape.contacts_per_key; ++j) {
      const std::size_t c = static_cast<std::size_t>(key) * shape.contacts_per_key + j;
      // The make factor is set even for unwired contacts, so it depends only on the contact index
      // and the tag.
      contacts_[c].random_make = random_make_factor(c, shape.tag);
      if (!shape.wiring) continue;
      const ContactWiring wiring = shape.wiring(key, j);
      ContactTaps& taps = taps_[c];
      // A tap is kept only if its note maps to a tone below kToneCount and its bus is below
      // shape.buses, and at most four are kept. A rejected tap takes no slot, so later taps move
      // down. Each kept tap gets gain 1 and a link that names the contact as the cell's member.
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

  // Each tap's cell, and whether the contact is its only member; room for a
  // moving cell entry for each such tap.
  std::size_t sole = 0;
  for (std::size_t c = 0; c < count; ++c) {
    TapCells& cells = tap_cells_[c];
    cells.count = taps_[c].count;
    for (std::uint8_t n = 0; n < cells.count; ++n) {
      const ContactTap& tap = taps_[c].taps[n];
      const std::size_t at = Busbars::position(tap.bus, tap.tone);
      cells.at[n] = static_cast<std::uint16_t>(at);
      // A cell whose only member is this contact can be written straight from the contact's lane.
      // sole_gain keeps that member's gain from the busbar member list, and bit n of sole marks
      // tap n.
      if (busbars_.sole_member(at, static_cast<std::uint16_t>(c))) {
        cells.sole_gain[n] = busbars_.members()[busbars_.cell(tap.bus, tap.tone).start].gain;
        cells.sole = static_cast<std::uint8_t>(cells.sole | 1u << n);
        ++sole;
      }
    }
  }
  // Entries are rounded up to whole chunks, with at least one chunk. With a chunk of 16, 37 sole
  // taps give 48 entries and 3 zero words.
  const std::size_t entries =
      std::max<std::size_t>(1, (sole + MovingCells::kChunk - 1) / MovingCells::kChunk) * MovingCells::kChunk;
  cells_.slot.resize(entries);
  cells_.at.resize(entries);
  cells_.contact_gain.resize(entries);
  cells_.member_gain.resize(entries);
  cells_.owner.assign(entries, 0);
  cells_.zero.resize(entries / MovingCells::kChunk);
  for (std::size_t e = 0; e < entries; ++e) clear_cell_entry(e);
  crossed_.assign(entries / MovingCells::kChunk, 0);
}

// Used for every entry at construction, for the vacated last entry in stop_cells, and for the live
// entries in silence.
void Manual::clear_cell_entry(std::size_t e) {
  cells_.slot[e] = 0;
  cells_.at[e] = static_cast<std::int32_t>(busbars_.scratch_position());
  cells_.contact_gain[e] = 0.0f;
  cells_.member_gain[e] = 0.0f;
  set_zero_bit(e, true);
}

void Manual::key_down(unsigned key, const ClickParams& click, float velocity) {
  // An out-of-range key or one already held changes nothing. keys_down_ therefore always equals
  // the number of set flags.
  if (key >= key_flags_.size() || key_flags_[key]) return;
  key_flags_[key] = 1;
  ++keys_down_;
  for (unsigned j = 0; j < contacts_per_key_; ++j) strike(key, j, true, click, velocity);
}

void Manual::key_up(unsigned key, const ClickParams& click) {
  if (key >= key_flags_.size() || !key_flags_[key]) return;
  key_flags_[key] = 0;
  if (keys_down_ > 0) --keys_down_;
  // A release always strikes at velocity 0.5.
  for (unsigned j = 0; j < contacts_per_key_; ++j) strike(key, j, false, click, 0.5f);
}

void Manual::all_keys_off(const ClickParams& click) {
  // (The keys-down count is the number of flags set.)
  for (unsigned key = 0; key < key_flags_.size() && keys_down_ != 0; ++key) key_up(key, click);
}

void Manual::all_keys_off_unheard(const ClickParams& click) {
  // The draws happen in the same key and contact order as all_keys_off. Pending unheard releases
  // are not taken up first, so random_state_ ends as all_keys_off would leave it.
  for (unsigned key = 0; key < key_flags_.size() && keys_down_ != 0; ++key) {
    if (!key_flags_[key]) continue;
    key_flags_[key] = 0;
    --keys_down_;
    for (unsigned j = 0; j < contacts_per_key_; ++j) {
      const std::size_t c = write_strike(key, j, false, click, 0.5f);
      if (c == kNoContact) continue;
      // A moving contact takes its new timing in its lane at once, which
      // leaves the order of the active list as it would be; the others join
      // it later in their order, if at all.
      if (contacts_[c].listed) {
        set_moving(c);
      } else if (unheard_count_ < unheard_.size()) {
        unheard_[unheard_count_++] = static_cast<std::uint16_t>(c);
      }
    }
  }
}

void Manual::strike(unsigned key, unsigned j, bool down, const ClickParams& click, float velocity) {
  // Pending unheard releases join the active list before this contact does, in the order a run of
  // ordinary releases would have put them.
  if (unheard_count_ != 0) take_up_unheard();
  const std::size_t c = write_strike(key, j, down, click, velocity);
  if (c != kNoContact) set_moving(c);
}

std::size_t Manual::write_strike(unsigned key, unsigned j, bool down, const ClickParams& click, float velocity) {
  // A click amount or velocity that is not a number must not reach the contact's
  // timing: it would leave the level NaN or the contact moving for ever.
  const float amount = std::isnan(click.amount) ? 0.0f : click.amount;
  const float k = std::clamp(amount, 0.0f, 1.0f);
  const float vel = std::isnan(velocity) ? 0.5f : std::clamp(velocity, 0.0f, 1.0f);

  // x1 and xd are always drawn, and x2 plus two draws per bounce only when the raw amount exceeds
  // 0.01. This happens before the range check, so the state advances the same way for contacts
  // outside the manual.
  const std::uint32_t x1 = xorshift32(random_state_);
  std::uint8_t bounces = 0;
  std::array<float, 3> starts{}, ends{};
  if (amount > 0.01f) {
    const std::uint32_t x2 = xorshift32(random_state_);
    // unit_fraction × 3.999 truncates to 0 to 3 bounces. Each bounce starts within the first 1.1
    // ms and lasts from 0.03 to 0.40 ms.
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
  if (c >= contacts_.size()) return kNoContact;

  // Travel goes from the slowest value at velocity 0 to the fastest at velocity 1, and is halved
  // for a release. For example, slowest 0.008, fastest 0.002 and velocity 0.5 give 0.005 s, or
  // 0.0025 s on release.
  float travel = click.slowest_travel + vel * (click.fastest_travel - click.slowest_travel);
  if (!down) travel *= 0.5f;
  if (!(travel > 0.0f) || !std::isfinite(travel)) travel = 0.0f;
  // x1 read as a signed 32-bit value and scaled by 2^-31 gives jitter in [-1, 1), which moves the
  // make delay by up to ±10%.
  const float jitter = static_cast<float>(static_cast<std::int32_t>(x1)) * 4.656612873077393e-10f;

  KeyContact& contact = contacts_[c];
  contact.down = down;
  // Only the timing is reset; the level is left as it was, so a contact struck again moves on from
  // where it stands.
  contact.elapsed = 0.0f;
  contact.started = false;
  contact.make_delay = (1.0f + 0.1f * jitter) * travel * contact.random_make;
  contact.bounce_depth = (0.5f + 0.5f * unit_fraction(xd)) * k * (down ? 1.0f : 0.5f);
  // Closing time falls linearly from 3 ms at click amount 0 to 0.045 ms at amount 1. For example,
  // amount 0.5 gives 1.5225 ms.
  contact.closing_time = 0.003f - 0.002955f * k;
  contact.bounce_start = starts;
  contact.bounce_end = ends;
  contact.bounce_count = bounces;
  return c;
}

void Manual::set_moving(std::size_t c) {
  KeyContact& contact = contacts_[c];
  // A listed contact's record level is stale, so its level is taken from levels_ before the lane
  // is reloaded with the new timing.
  if (contact.listed) {
    // It goes on from the level its lane reached.
    const std::size_t slot = slot_of_[c];
    contact.level = levels_[slot];
    lanes_[slot / kWidth].load(slot % kWidth, contact);
    return;
  }
  if (active_count_ >= active_.size()) return;
  contact.listed = true;
  // A listed contact is no longer counted as standing closed. retire_settled sets this bit again
  // if the contact stops at a nonzero level.
  closed_[c / 64] &= ~(std::uint64_t(1) << (c % 64));
  const std::size_t slot = active_count_++;
  active_[slot] = static_cast<std::uint16_t>(c);
  slot_of_[c] = static_cast<std::uint16_t>(slot);
  lanes_[slot / kWidth].load(slot % kWidth, contact);
  levels_[slot] = contact.level;
}

void Manual::take_up_unheard() {
  const std::size_t count = unheard_count_;
  // The count is cleared before the loop. The entries stay in unheard_, but they are no longer
  // pending.
  unheard_count_ = 0;
  for (std::size_t i = 0; i < count; ++i) set_moving(unheard_[i]);
}

void Manual::start_cells() {
  const float* weights = Busbars::WeightWriter(busbars_).data();
  for (std::size_t g = 0, first = 0; first < active_count_; ++g, first += kWidth) {
    // Walks the made bits of each group that the active list covers, lowest lane first.
    for (unsigned bits = made_[g]; bits != 0; bits &= bits - 1) {
      const std::size_t slot = first + static_cast<unsigned>(std::countr_zero(bits));
      const std::size_t c = active_[slot];
      TapCells& cells = tap_cells_[c];
      // (A contact struck again while it moves feeds its cells already.)
      if (cells.feeding) continue;
      cells.feeding = 1;
      bool shares = false;
      for (std::uint8_t n = 0; n < cells.count; ++n) {
        if ((cells.sole >> n & 1u) == 0) {
          shares = true;
          continue;
        }
        const std::size_t e = cells_.count++;
        const std::size_t at = cells.at[n];
        cells_.slot[e] = static_cast<std::int32_t>(slot);
        cells_.at[e] = static_cast<std::int32_t>(at);
        cells_.contact_gain[e] = contacts_[c].contact_gain;
        cells_.member_gain[e] = cells.sole_gain[n];
        // owner packs the contact and tap as 4 × c + n. This lets stop_cells find the
        // back-reference in cells.entry after it swaps an entry.
        cells_.owner[e] = static_cast<std::uint32_t>(4 * c + n);
        // Shifting the weight's bits left by one drops the sign bit, so both +0 and -0 count as
        // zero.
        set_zero_bit(e, (std::bit_cast<std::uint32_t>(weights[at]) << 1) == 0);
        cells.entry[n] = static_cast<std::uint16_t>(e);
      }
      // A contact is added once per start, so update_shared_cells recomputes its shared cells on
      // every step while it feeds.
      if (shares) sharing_[sharing_count_++] = static_cast<std::uint16_t>(c);
    }
  }
}

void Manual::set_zero_bit(std::size_t e, bool zero) {
  std::uint16_t& bits = cells_.zero[e / MovingCells::kChunk];
  const unsigned bit = 1u << (e % MovingCells::kChunk);
  bits = static_cast<std::uint16_t>(zero ? bits | bit : bits & ~bit);
}

void Manual::stop_cells(std::size_t c) {
  TapCells& cells = tap_cells_[c];
  if (!cells.feeding) return;
  cells.feeding = 0;
  bool shares = false;
  for (std::uint8_t n = 0; n < cells.count; ++n) {
    if ((cells.sole >> n & 1u) == 0) {
      shares = true;
      continue;
    }
    // The last entry moves into its place.
    const std::size_t e = cells.entry[n];
    // The removal swaps in the last entry. For example, with entries 0 to 4, removing entry 1
    // moves entry 4 into slot 1, points its owner's entry at 1, clears entry 4 and leaves a count
    // of 4.
    const std::size_t last = --cells_.count;
    if (e != last) {
      cells_.slot[e] = cells_.slot[last];
      cells_.at[e] = cells_.at[last];
      cells_.contact_gain[e] = cells_.contact_gain[last];
      cells_.member_gain[e] = cells_.member_gain[last];
      const std::uint32_t owner = cells_.owner[e] = cells_.owner[last];
      tap_cells_[owner / 4].entry[owner % 4] = static_cast<std::uint16_t>(e);
      set_zero_bit(e, (cells_.zero[last / MovingCells::kChunk] >> (last % MovingCells::kChunk) & 1u) != 0);
    }
    clear_cell_entry(last);
  }
  if (shares) {
    for (std::size_t i = 0; i < sharing_count_; ++i) {
      if (sharing_[i] != c) continue;
      // This is also a swap with the last entry, so the order of sharing_ is not kept.
      sharing_[i] = sharing_[--sharing_count_];
      break;
    }
  }
}

float Manual::shared_cell_weight(std::size_t at) const {
  const KeyContact* contacts = contacts_.data();
  const std::size_t count = contacts_.size();
  const float* levels = levels_.data();
  const std::uint16_t* slot_of = slot_of_.data();
  // Each member adds its level times its contact gain. A listed member's level is read from its
  // lane slot, because its record is stale, and a member index past the contacts adds 0.
  return busbars_.cell_sum(at, [contacts, count, levels, slot_of](std::uint16_t m) {
    if (m >= count) return 0.0f;
    const float level = contacts[m].listed ? levels[slot_of[m]] : contacts[m].level;
    return level * contacts[m].contact_gain;
  });
}

void Manual::update_shared_cells() {
  for (std::size_t i = 0; i < sharing_count_; ++i) {
    const TapCells& cells = tap_cells_[sharing_[i]];
    for (std::uint8_t n = 0; n < cells.count; ++n) {
      // A cell shared by two moving contacts is recomputed once for each of them, with the same
      // result.
      if ((cells.sole >> n & 1u) == 0) busbars_.set_weight(cells.at[n], shared_cell_weight(cells.at[n]));
    }
  }
}

void Manual::move_slot(std::size_t to, std::size_t from) {
  lanes_[to / kWidth].copy_lane(to % kWidth, lanes_[from / kWidth], from % kWidth);
  levels_[to] = levels_[from];
  const std::uint16_t c = active_[from];
  active_[to] = c;
  slot_of_[c] = static_cast<std::uint16_t>(to);
  const TapCells& cells = tap_cells_[c];
  if (cells.feeding) {
    for (std::uint8_t n = 0; n < cells.count; ++n) {
      // The moving-cell entries this contact owns follow it to its new slot, so the kernel reads
      // their levels from the right lane.
      if ((cells.sole >> n & 1u) != 0) cells_.slot[cells.entry[n]] = static_cast<std::int32_t>(to);
    }
  }
  lanes_[from / kWidth].park(from % kWidth);
  levels_[from] = 0.0f;
}

void Manual::step_moving_contacts(float dt) {
  // Pending releases are taken up even when dt is rejected, so they always join before the next
  // step.
  if (unheard_count_ != 0) take_up_unheard();
  if (!(dt > 0.0f) || !std::isfinite(dt) || active_count_ == 0) return;
  const StepOutcome outcome =
      kernels_->step(lanes_.data(), levels_.data(), active_count_, dt, step_cache_, settled_.data(), made_.data());
  // The lanes now hold newer levels and times than the records, so contacts() must write them back
  // first.
  records_behind_ = true;
  // Contacts that made in this step get their entries before write_cells, so their cells are
  // written in the same step.
  if (outcome.made) start_cells();
  // The cells of the contacts past their travel, then the shared ones from
  // all their members, once every contact has stepped.
  if (cells_.count != 0) {
    const Busbars::WeightWriter weights(busbars_);
    if (kernels_->write_cells(cells_, levels_.data(), weights.data(), crossed_.data())) {
      // Only the chunks below cells_.count are scanned. Each set bit reports the position of the
      // cell that came alive or died.
      for (std::size_t k = 0; k * MovingCells::kChunk < cells_.count; ++k) {
        for (unsigned bits = crossed_[k]; bits != 0; bits &= bits - 1) {
          const std::size_t e = k * MovingCells::kChunk + static_cast<unsigned>(std::countr_zero(bits));
          weights.crossed(static_cast<std::size_t>(cells_.at[e]));
        }
      }
    }
  }
  if (sharing_count_ != 0) update_shared_cells();
  // The cache ends as one pass over the list would leave it: with the
  // closing time of the contact stepped last. Without a settled contact
  // that is the last entry's, which the lanes took last.
  if (outcome.settled) {
    const float last = retire_settled();
    // The coefficient is recomputed only when the closing time changes; a NaN stored closing time
    // also forces it.
    if (!(last == step_cache_.closing)) step_cache_ = {dt, last, contact_coefficient(dt, last)};
  }
}

float Manual::retire_settled() {
  // The first loop has no bound: it relies on outcome.settled meaning that at least one listed
  // entry has its bit set.
  const auto settled = [this](std::size_t s) { return (settled_[s / kWidth] >> (s % kWidth) & 1u) != 0; };
  std::size_t listed = active_count_;
  std::size_t i = 0;
  while (!settled(i)) ++i;
  float last = 0.0f;
  while (i < listed) {
    const ContactLanes& lanes = lanes_[i / kWidth];
    // last is read for every entry visited, including one just moved into a gap. For example, with
    // [A settled, B, C settled], C replaces A and then B replaces C, so last ends as B's closing
    // time and one entry remains.
    last = lanes.closing[i % kWidth];
    if (!settled(i)) {
      ++i;
      continue;
    }
    // It stands still: back into its record; its cells keep the weights of
    // this step.
    const std::size_t c = active_[i];
    KeyContact& contact = contacts_[c];
    lanes.store(i % kWidth, contact);
    contact.level = levels_[i];
    contact.listed = false;
    // Only a nonzero level marks the contact closed, which lets silence find every such contact
    // without scanning all records.
    if (contact.level != 0.0f) closed_[c / 64] |= std::uint64_t(1) << (c % 64);
    stop_cells(c);
    const std::size_t end = --listed;
    if (i != end) {
      const std::uint16_t bit = static_cast<std::uint16_t>(1u << (i % kWidth));
      std::uint16_t& bits = settled_[i / kWidth];
      // The moved entry's settled bit comes with it, and i is not advanced, so that entry is
      // tested at i next.
      bits = static_cast<std::uint16_t>(settled(end) ? bits | bit : bits & ~bit);
      move_slot(i, end);
    } else {
      lanes_[end / kWidth].park(end % kWidth);
      levels_[end] = 0.0f;
    }
  }
  active_count_ = listed;
  return last;
}

void Manual::write_back() const {
  for (std::size_t s = 0; s < active_count_; ++s) {
    KeyContact& contact = contacts_[active_[s]];
    lanes_[s / kWidth].store(s % kWidth, contact);
    // The records are mutable, which lets contacts() bring them up to date from a const call.
    contact.level = levels_[s];
  }
  records_behind_ = false;
}

void Manual::sum_buses(ToneGenerator& tones, std::span<float> out) const {
  // Tone values are requested only for the tones that have a live cell.
  busbars_.sum(tones.values(busbars_.live_tone_mask()), out);
}

void Manual::set_simd_level(fernhook::SimdLevel level) {
  // The kernels and the busbars switch together, so a step and the sums that follow it always use
  // the same level.
  kernels_ = &contact_kernels().at(level);
  busbars_.set_simd_level(level);
}

void Manual::silence() {
  // Only the contacts that move, stand closed or wait as unheard releases
  // differ from an open contact at rest.
  for (std::size_t s = 0; s < active_count_; ++s) {
    tap_cells_[active_[s]].feeding = 0;
    contacts_[active_[s]].rest_open();
  }
  // Only the groups the active list reached are reset; the lanes past its end already hold no
  // contact.
  for (std::size_t g = 0; g * kWidth < active_count_; ++g) lanes_[g] = kParkedLanes;
  std::fill(levels_.begin(), levels_.begin() + static_cast<std::ptrdiff_t>(active_count_), 0.0f);
  for (std::size_t w = 0; w < closed_.size(); ++w) {
    for (std::uint64_t bits = closed_[w]; bits != 0; bits &= bits - 1) {
      contacts_[64 * w + static_cast<std::size_t>(std::countr_zero(bits))].rest_open();
    }
    closed_[w] = 0;
  }
  for (std::size_t i = 0; i < unheard_count_; ++i) contacts_[unheard_[i]].rest_open();
  unheard_count_ = 0;
  active_count_ = 0;
  records_behind_ = false;
  // Cleared entries point back at the scratch position, so no stale entry writes a cell that a sum
  // reads.
  for (std::size_t e = 0; e < cells_.count; ++e) clear_cell_entry(e);
  cells_.count = 0;
  sharing_count_ = 0;
  std::fill(key_flags_.begin(), key_flags_.end(), 0);
  keys_down_ = 0;
  busbars_.clear();
}

}  // namespace tolvanel::engine
