#include "src/engine/manual.h"

#include <algorithm>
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
  if (!contact.listed && active_count_ < active_.size()) {
    contact.listed = true;
    active_[active_count_++] = static_cast<std::uint16_t>(c);
  }
}

namespace {

// The one-pole coefficient of a contact level for a closing time.
float contact_coefficient(float dt, float closing_time) {
  return -std::expm1(-dt / std::max(closing_time, 0.000045f));
}

}  // namespace

float Manual::shared_cell_weight(std::size_t at) const {
  const KeyContact* contacts = contacts_.data();
  const std::size_t count = contacts_.size();
  return busbars_.cell_sum(at, [contacts, count](std::uint16_t m) {
    return m < count ? contacts[m].level * contacts[m].contact_gain : 0.0f;
  });
}

void Manual::step_moving_contacts(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  KeyContact* const contacts = contacts_.data();
  const std::size_t count = contacts_.size();
  std::uint16_t* const active = active_.data();
  const ContactCells* const cells = cells_.data();
  const fernhook::synthesis::Busbars::WeightWriter weights(busbars_);
  // The step cache in locals for the pass; once one contact has worked out
  // its coefficient the cached time step is this one's.
  bool same_dt = dt == cache_dt_;
  float cache_closing = cache_closing_;
  float coef = cache_coef_;
  std::size_t listed = active_count_;
  std::size_t i = 0;
  while (i < listed) {
    const std::uint16_t c = active[i];
    if (c >= count) {
      active[i] = active[--listed];
      continue;
    }
    KeyContact& contact = contacts[c];
    if (!same_dt || contact.closing_time != cache_closing) {
      same_dt = true;
      cache_closing = contact.closing_time;
      coef = contact_coefficient(dt, contact.closing_time);
      cache_dt_ = dt;
    }
    const float before = contact.level;
    if (contact.step(dt, coef)) {
      contact.listed = false;
      active[i] = active[--listed];
    } else {
      ++i;
    }
    // A cell's weight follows the levels of its contacts, so only a contact
    // whose level moved needs its cells worked out again (a key still
    // travelling keeps its level). A cell of this contact alone weighs its
    // conductance times the member's gain, the same to the bit as the sum
    // over its one member; the others are summed over all their members.
    if (contact.level != before) {
      const ContactCells& own = cells[c];
      const float conductance = contact.level * contact.contact_gain;
      for (std::uint8_t n = 0; n < own.sole; ++n) weights.set(own.at[n], conductance * own.gain[n]);
      for (std::uint8_t n = own.sole; n < own.count; ++n) weights.set(own.at[n], shared_cell_weight(own.at[n]));
    }
  }
  active_count_ = listed;
  cache_closing_ = cache_closing;
  cache_coef_ = coef;
}

void Manual::sum_buses(ToneGenerator& tones, std::span<float> out) const {
  busbars_.sum(tones.values(busbars_.live_tone_mask()), out);
}

void Manual::silence() {
  for (KeyContact& c : contacts_) c.rest_open();
  active_count_ = 0;
  std::fill(key_flags_.begin(), key_flags_.end(), 0);
  keys_down_ = 0;
  busbars_.clear();
}

}  // namespace tolvanel::engine
