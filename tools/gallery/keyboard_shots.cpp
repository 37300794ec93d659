// The on-screen keyboard at rest, hovered, played, with held keys and the
// manual-bass zone, in both colour sets, and too small for its labels.

#include "palewick/widgets/keyboard.h"
#include "tools/gallery/gallery.h"

namespace tolvanel::gallery {

std::vector<Shot> keyboard_shots() {
  using palewick::widgets::Keyboard;
  using palewick::widgets::KeyMessage;
  using test::move;
  using test::press;
  // 56 high to match the height each keyboard is given.
  const toolkit::Size size{540, 56};
  // A fresh keyboard for each shot, so the lit, zone and range settings of one shot never reach
  // the next.
  const auto keys = [] { return Keyboard().height(toolkit::px(56)); };
  // Indexed by MIDI note number; the four true entries form the held chord shown in several shots.
  std::array<bool, 128> held{};
  held[48] = held[52] = held[55] = held[58] = true;
  // One accent-coloured zone covering notes 36 through 47.
  const std::vector<palewick::widgets::KeyZone> bass{{palewick::ACCENT, 36, 47, "Manual bass"}};
  std::vector<Shot> shots;
  shots.push_back(shoot<KeyMessage>("rest", keys(), size));
  shots.push_back(shoot<KeyMessage>("hover on E4 and on F#4", keys(), size, {move(292, 50)}));
  shots.push_back(shoot<KeyMessage>("pressed C5, held chord", keys().lit(held), size, {move(322, 50), press()}));
  shots.push_back(shoot<KeyMessage>("pressed black key", keys(), size, {move(127, 10), press()}));
  shots.push_back(shoot<KeyMessage>("reverse keys, bass zone, held chord", keys().reverse_keys().zones(bass).lit(held),
                                    size, {move(322, 50), press()}));
  shots.push_back(shoot<KeyMessage>("normal keys, bass zone", keys().zones(bass), size));
  // 120 px narrower than the other shots, too narrow for the key labels.
  shots.push_back(shoot<KeyMessage>("too narrow for labels", keys().lit(held), {420, 56}));
  // The low note is above the high note, so the range holds no keys.
  shots.push_back(shoot<KeyMessage>("empty range", keys().range(96, 36), {420, 56}));
  return shots;
}

}  // namespace tolvanel::gallery
