#pragma once
// A phrase to render: notes with start times and lengths in seconds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::render {

struct PhraseNote {
  int key = 60;
  double start = 0.0;   // seconds
  double length = 0.5;  // seconds
  double velocity = 0.8;
};

// A short built-in phrase: a few chords and a run.
std::vector<PhraseNote> demo_phrase();

// Parses "60:0.5,64:0.5,67:1" (key:seconds, played one after another) or
// "60+64+67:2" (a chord held for two seconds). Nothing on a syntax error.
std::optional<std::vector<PhraseNote>> parse_notes(std::string_view text);

}  // namespace tools::render
