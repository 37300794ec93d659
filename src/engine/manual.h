#pragma once
// One keyboard section: its keys, the contacts that every key closes, the taps
// that connect each contact to tones and buses, and the busbars that sum them.
// Only moving contacts are stepped (the active list), side by side in vector
// lanes, and only the busbar cells that a moving contact touches are
// recomputed.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fernhook/simd.h"
#include "fernhook/synthesis/busbar.h"
#include "fernhook/synthesis/tone_generator.h"
#include "src/engine/click_params.h"
#include "src/engine/contact_kernels.h"
#include "src/engine/key_contact.h"

namespace tolvanel::engine {

// The (note, bus) pairs that one contact connects, at most four.
struct ContactWiring {
  struct NoteBus {
    std::int32_t note = 0;
    std::uint8_t bus = 0;
  };
  std::array<NoteBus, 4> taps{};
  std::uint8_t count = 0;
};

struct ManualShape {
  unsigned keys = 0;
  unsigned contacts_per_key = 0;
  unsigned buses = 0;
  std::uint64_t tag = 0;    // mixed into every contact's random make factor
  std::uint32_t seed = 1;   // xorshift32 state of the strike draws
  ContactWiring (*wiring)(unsigned key, unsigned j) = nullptr;
};

// The fixed make factor in [0, 1] of contact c of a manual with the given tag.
float random_make_factor(std::uint64_t contact, std::uint64_t tag);

class Manual {
 public:
  Manual() = default;
  explicit Manual(const ManualShape& shape);

  unsigned key_count() const { return static_cast<unsigned>(key_flags_.size()); }
  unsigned contacts_per_key() const { return contacts_per_key_; }
  std::size_t bus_count() const { return busbars_.bus_count(); }
  std::uint32_t keys_down() const { return keys_down_; }
  bool key_held(unsigned key) const { return key < key_flags_.size() && key_flags_[key] != 0; }

  // Whole keys: flags, the keys-down count and a strike of every contact.
  // A press of a held key and a release of a free key do nothing.
  void key_down(unsigned key, const ClickParams& click, float velocity);
  void key_up(unsigned key, const ClickParams& click);
  void all_keys_off(const ClickParams& click);

  // Starts contact j of a key on a make (down) or break; leaves the key flags.
  void strike(unsigned key, unsigned j, bool down, const ClickParams& click, float velocity);

  // Advances the moving contacts by dt seconds and updates the cells they
  // touch. Inline up to the work: a manual at rest costs a test.
  void step_contacts(float dt) {
    if (active_count_ != 0) step_moving_contacts(dt);
  }

  // True while a key is down or a contact moves: only then can a bus carry sound.
  bool sounding() const { return active_count_ != 0 || keys_down_ != 0; }

  // One value per bus into `out`; all 0, with no sums, while nothing sounds.
  void bus_values(fernhook::synthesis::ToneGenerator& tones, std::span<float> out) const {
    if (sounding()) {
      sum_buses(tones, out);
    } else {
      for (float& v : out) v = 0.0f;
    }
  }

  // The tones the bus values are made of: those with a live cell on any bus,
  // none while nothing sounds.
  fernhook::synthesis::ToneMask live_tone_mask() const {
    return sounding() ? busbars_.live_tone_mask() : fernhook::synthesis::ToneMask{0, 0};
  }

  // Every contact open at rest, no key down, every weight 0.
  void silence();

  // Every contact as it stands (a moving contact's lane is written back
  // into its record first).
  const std::vector<KeyContact>& contacts() const {
    if (records_behind_) write_back();
    return contacts_;
  }
  const std::vector<ContactTaps>& taps() const { return taps_; }
  const fernhook::synthesis::Busbars& busbars() const { return busbars_; }
  std::size_t active_count() const { return active_count_; }
  std::uint32_t random_state() const { return random_state_; }
  const StepCache& step_cache() const { return step_cache_; }

  // The instruction set the contact step runs on: the best the processor
  // has, unless set to another it can run (tests compare the two).
  void set_simd_level(fernhook::SimdLevel level);

 private:
  // The grid positions of the cells a contact's taps feed: first those it is
  // the only member of, with that member's gain, so that their weights are
  // the contact's conductance times the gain without a walk over members;
  // then those it shares.
  struct ContactCells {
    std::array<std::uint16_t, 4> at{};
    std::array<float, 4> gain{};
    std::uint8_t sole = 0;
    std::uint8_t count = 0;
  };

  static constexpr unsigned kWidth = MovingGroup::kWidth;

  // Entry `slot` of the active list takes contact c, as it stands.
  void load_slot(std::size_t slot, std::uint16_t c);
  // Entry `to` takes what entry `from` holds; `from` is then left empty.
  void move_slot(std::size_t to, std::size_t from);
  void clear_slot(std::size_t slot);

  void step_moving_contacts(float dt);
  // Takes the contacts that settled in the last step out of the active list,
  // as one pass over it would have, moving the last entry into each gap;
  // answers the closing time of the contact that pass would have stepped last.
  float retire_settled();
  void write_back() const;
  void sum_buses(fernhook::synthesis::ToneGenerator& tones, std::span<float> out) const;
  // The weight of a cell that is not one contact's alone, from all its members.
  float shared_cell_weight(std::size_t at) const;

  // The records. A moving contact's level, elapsed time and started flag
  // advance in its lane and are written back when it settles, when asked
  // for, and before a shared cell sums its members.
  mutable std::vector<KeyContact> contacts_;
  std::vector<ContactTaps> taps_;
  std::vector<ContactCells> cells_;  // one per contact, from its taps
  std::vector<std::uint16_t> active_;  // sized for every contact, never grown
  std::size_t active_count_ = 0;
  // The active list's contacts side by side: entry s is lane s % 8 of
  // group s / 8; lanes past the end hold no contact.
  std::vector<MovingGroup> moving_;
  std::vector<std::uint16_t> slot_of_;  // a listed contact's entry in the active list
  // Lane bits of the last step, group by group: levels that changed, and
  // contacts that settled.
  std::vector<std::uint8_t> changed_;
  std::vector<std::uint8_t> settled_;
  mutable bool records_behind_ = false;
  fernhook::synthesis::Busbars busbars_;
  unsigned contacts_per_key_ = 0;
  std::uint32_t keys_down_ = 0;
  std::uint32_t random_state_ = 1;
  StepCache step_cache_;
  const ContactKernels* kernels_ = &contact_kernels(fernhook::SimdLevel::Sse2);
  std::vector<std::uint8_t> key_flags_;
};

}  // namespace tolvanel::engine
