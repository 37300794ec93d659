#pragma once
// One host block's parameter points and note events, merged into the order in
// which the process driver must see them: by sample offset; at one offset the
// parameter points first (a note then plays with the values set for its
// sample), then the MIDI controllers, then the notes (a pedal pressed with a
// note-off holds it); otherwise in arrival order. The storage is reserved on
// the main thread; filling and sorting it allocates nothing.

#include <cstdint>
#include <span>
#include <vector>

#include "framework/core/process.h"

namespace framework::vst3 {

class BlockEvents {
 public:
  enum class Rank : std::uint32_t { Param = 0, Controller = 1, Note = 2 };

  struct Item {
    std::uint32_t offset = 0;
    std::uint32_t order = 0;  // the rank in the top two bits, then the arrival
    std::uint32_t index = 0;  // parameter table index, or index into notes()
    float value = 0.0f;       // normalized parameter value

    bool is_note() const { return (order >> kRankShift) != std::uint32_t(Rank::Param); }
  };

  // Main thread. Room for `capacity` items in all.
  void reserve(std::size_t capacity);
  std::size_t capacity() const { return items_.capacity(); }

  void clear();
  // Each answers false, and stores nothing, when the storage is full.
  bool add_param(std::uint32_t offset, std::uint32_t table_index, float value);
  // A note, or (Rank::Controller) an event that a MIDI controller stands for.
  bool add_note(const NoteEvent& event, Rank rank = Rank::Note);
  void sort();

  std::span<const Item> items() const { return items_; }
  const NoteEvent& note(const Item& item) const { return notes_[item.index]; }

 private:
  static constexpr std::uint32_t kRankShift = 30;
  static constexpr std::uint32_t kArrivalMask = (1u << kRankShift) - 1;

  std::vector<Item> items_;
  std::vector<NoteEvent> notes_;
  std::uint32_t next_order_ = 0;
};

}  // namespace framework::vst3
