#pragma once
// The scenes tolvanel-render-check plays: each a rate, the parameters it starts
// from and a timeline of notes, controllers, parameter changes and preset loads.
// Together they take every model, voicing path, effect type and switch fade of
// the instrument through the paths that cost time.

#include <string>
#include <vector>

namespace tools::render_check {

struct Action {
  enum class Kind { NoteOn, NoteOff, Controller, Param, Preset };
  Kind kind = Kind::NoteOn;
  double time = 0.0;  // seconds
  int number = 60;    // note, controller number or preset number
  float value = 0.8f; // velocity, controller value (0..1) or the parameter's plain value
  std::string id;     // parameter id for Param
};

struct Scene {
  std::string name;
  double rate = 48000.0;
  double length = 10.0;  // seconds rendered
  std::vector<Action> actions;
};

// Every scene, in a fixed order; names are unique and fit a file name.
std::vector<Scene> all_scenes();

}  // namespace tools::render_check
