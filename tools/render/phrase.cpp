/*
 * Builds the note lists the renderer plays: a fixed demo phrase of chords and a falling run, and a
 * parser that turns "key:seconds" text into notes laid end to end. Every note from either path
 * gets velocity 0.8, and start times are in seconds from zero.
 */
#include "tools/render/phrase.h"

#include <charconv>

namespace tools::render {

std::vector<PhraseNote> demo_phrase() {
  std::vector<PhraseNote> notes;
  const auto chord = [&](std::initializer_list<int> keys, double start, double length) {
    for (const int key : keys) notes.push_back({key, start, length, 0.8});
  };
  chord({48, 55, 60, 64}, 0.0, 1.4);
  chord({53, 57, 60, 65}, 1.5, 1.4);
  chord({55, 59, 62, 67}, 3.0, 1.4);
  const int run[] = {72, 71, 69, 67, 65, 64, 62, 60};
  // Eight notes 0.16 s long every 0.18 s from 4.5 s; the last ends at 5.92 s, before the final
  // chord at 6.0.
  for (int i = 0; i < 8; ++i) notes.push_back({run[i], 4.5 + 0.18 * i, 0.16, 0.8});
  chord({48, 52, 55, 60, 64}, 6.0, 2.0);
  return notes;
}

namespace {

// Succeeds only when the whole text is one number; "60x" and an empty text both fail.
bool parse_number(std::string_view text, double& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<std::vector<PhraseNote>> parse_notes(std::string_view text) {
  std::vector<PhraseNote> notes;
  double time = 0.0;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view step = text.substr(0, comma);
    // Splits off the next comma-separated step; a trailing comma leaves empty text and the loop
    // ends, but an empty step between commas has no colon and fails.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const std::size_t colon = step.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    double length = 0.0;
    // Length must be above 0 and at most 600 seconds; the negated test also rejects NaN.
    if (!parse_number(step.substr(colon + 1), length) || !(length > 0.0) || length > 600.0) return std::nullopt;
    std::string_view keys = step.substr(0, colon);
    while (!keys.empty()) {
      const std::size_t plus = keys.find('+');
      double key = 0.0;
      // Keys are read as numbers in 0..127 and truncated, so "60.7" plays key 60; an empty key
      // such as in "+60" fails.
      if (!parse_number(keys.substr(0, plus), key) || key < 0 || key > 127) return std::nullopt;
      notes.push_back({int(key), time, length, 0.8});
      keys = plus == std::string_view::npos ? std::string_view{} : keys.substr(plus + 1);
    }
    // All keys of a step start together and the next step starts when this one ends:
    // "60+64:2,67:1" plays 60 and 64 from 0 s and 67 from 2 s.
    time += length;
  }
  if (notes.empty()) return std::nullopt;
  return notes;
}

}  // namespace tools::render
