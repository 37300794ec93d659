#pragma once
// One keyboard section: its keys, the contacts that every key closes, the taps
// that connect each contact to tones and buses, and the busbars that sum them.
// Only moving contacts are stepped (the active list), side by side in vector
// lanes, and only the busbar cells that a moving contact feeds are written.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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

  // Whole keys: flags, the keys-down count and a strike of every contact.
  // A press of a held key and a release of a free key do nothing.
  void key_down(unsigned key, const ClickParams& click, float velocity);
  void key_up(unsigned key, const ClickParams& click);
  void all_keys_off(const ClickParams& click);
  // all_keys_off for a manual that is silenced before it is heard again (the
  // model that a model change leaves): the releases draw and are written into
  // the contacts as all_keys_off's would be, but the contacts join the moving
  // ones only if anything else than silence() comes first.
  void all_keys_off_unheard(const ClickParams& click);

  // Starts contact j of a key on a make (down) or break; leaves the key flags.
  void strike(unsigned key, unsigned j, bool down, const ClickParams& click, float velocity);

  // Advances the moving contacts by dt seconds. Inline up to the work: a
  // manual at rest costs a test.
  void step_contacts(float dt) {
    if ((active_count_ | unheard_count_) != 0) step_moving_contacts(dt);
  }

  // True while a key is down or a contact moves: only then can a bus carry sound.
  bool sounding() const { return (active_count_ | unheard_count_ | keys_down_) != 0; }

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
  std::size_t active_count() const { return active_count_ + unheard_count_; }
  std::uint32_t random_state() const { return random_state_; }
  const StepCache& step_cache() const { return step_cache_; }

  // The instruction set the contact step and the run sums of the busbars
  // work with (see fernhook/simd.h); every level gives the same results to
  // the bit.
  void set_simd_level(fernhook::SimdLevel level);

 private:
  static constexpr unsigned kWidth = ContactLanes::kWidth;
  static constexpr std::size_t kNoContact = ~std::size_t(0);

  // The draws of a strike and the contact's record; answers the contact, or
  // kNoContact for one beyond the manual (whose draws are spent all the same).
  std::size_t write_strike(unsigned key, unsigned j, bool down, const ClickParams& click, float velocity);
  // A contact just struck moves: a listed one goes on from its lane's level
  // with the new timing, any other joins the active list.
  void set_moving(std::size_t c);
  // The releases all_keys_off_unheard() held back, set moving in their order.
  void take_up_unheard();

  void step_moving_contacts(float dt);
  // The contacts whose travel ended in the last step feed their cells from
  // their lanes from now on (those that do not already).
  void start_cells();
  void stop_cells(std::size_t c);
  void set_zero_bit(std::size_t entry, bool zero);
  // The entry writes 0 where no sum reads.
  void clear_cell_entry(std::size_t entry);
  // The cells that several contacts feed, from all their members' levels.
  void update_shared_cells();
  float shared_cell_weight(std::size_t at) const;
  // Takes the contacts that settled in the last step out of the active list,
  // as one pass over it would have, moving the last entry into each gap;
  // answers the closing time of the contact that pass would have stepped last.
  float retire_settled();
  // Entry `to` of the active list takes what entry `from` holds; `from` is
  // then left empty.
  void move_slot(std::size_t to, std::size_t from);
  void write_back() const;
  void sum_buses(fernhook::synthesis::ToneGenerator& tones, std::span<float> out) const;

  // The records. A moving contact's level, elapsed time and started flag
  // advance in its lane and are written back when it settles and when asked
  // for.
  mutable std::vector<KeyContact> contacts_;
  std::vector<ContactTaps> taps_;
  // Per contact, in one record so that a contact that starts or stops
  // feeding its cells reads and writes a line or two, not one of each of
  // six rows: the grid position of each tap's cell, the taps whose cell it
  // is the only member of (bit n for tap n) with the member's gain there,
  // and once its travel has ended the entry of each of those in the moving
  // cells.
  struct TapCells {
    std::array<std::uint16_t, 4> at{};
    std::array<std::uint16_t, 4> entry{};
    std::array<float, 4> sole_gain{};
    std::uint8_t count = 0;  // the contact's taps
    std::uint8_t sole = 0;
    std::uint8_t feeding = 0;  // its cells are written from its lane
  };
  std::vector<TapCells> tap_cells_;
  std::vector<std::uint16_t> active_;  // sized for every contact, never grown
  std::size_t active_count_ = 0;
  std::vector<std::uint16_t> slot_of_;  // a listed contact's entry in the active list
  // The active list's contacts side by side: entry s is lane s % 16 of
  // group s / 16 and has its level at levels_[s]; lanes past the end hold no
  // contact and level 0.
  std::vector<ContactLanes> lanes_;
  std::vector<float> levels_;
  // Lane bits of the last step, group by group.
  std::vector<std::uint16_t> settled_;
  std::vector<std::uint16_t> made_;
  // The cells fed alone by contacts past their travel, and the chunk bits
  // of those that came alive or died in the last write.
  MovingCells cells_;
  std::vector<std::uint16_t> crossed_;
  // Contacts past their travel that also feed shared cells.
  std::vector<std::uint16_t> sharing_;
  std::size_t sharing_count_ = 0;
  // Contacts that stand still closed (not listed, level not 0).
  std::vector<std::uint64_t> closed_;
  // Releases struck by all_keys_off_unheard() that have not joined the
  // moving contacts.
  std::vector<std::uint16_t> unheard_;
  std::size_t unheard_count_ = 0;
  mutable bool records_behind_ = false;
  fernhook::synthesis::Busbars busbars_;
  unsigned contacts_per_key_ = 0;
  std::uint32_t keys_down_ = 0;
  std::uint32_t random_state_ = 1;
  StepCache step_cache_;
  const ContactKernels* kernels_ = &contact_kernels().chosen();
  std::vector<std::uint8_t> key_flags_;
};

}  // namespace tolvanel::engine
