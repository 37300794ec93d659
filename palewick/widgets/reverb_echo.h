#pragma once
// The Reverb effect's live display: the echo tail the reverb makes of one
// click, two seconds of it, the left output upwards and the right one
// downwards from a centre line, each column the loudest moment of its 1/480
// of the time on a 54 dB scale. A vertical line marks the pre-delay; given the
// pre-delay parameter, the line carries a handle that drags it, and a double
// click resets it.
//
// The Reverb panel builds it on every view:
//
//   ReverbEchoView view(&fx.reverb.pre);            // ACCENT left, CYAN right
//   view.size = shown(size);  view.damping = shown(damp);  view.stereo_width = width;
//   view.predelay_s = predelay;  view.reverb_type = type;
//   Element<ParamEdit>(std::move(view)).map(to_gui)
//
// The tail is the program's own reverb (a private ReverbFx at 24000 Hz, never
// the audio thread's) run on an impulse. Running it takes a few milliseconds,
// so it never runs on the window thread: the display hands the settings to a
// worker thread of its own and draws the last tail it finished until the new
// one is ready, asking for timed frames while one is on the way, so the tail
// shows without audio or pointer to bring a frame. Settings that round to the
// same steps (1/200 of Size, Damp and Width, whole milliseconds of pre-delay)
// share one tail.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "palewick/palette.h"
#include "palewick/widgets/display.h"
#include "palewick/widgets/handle_drag.h"

namespace palewick::widgets {

// The settings a tail is made from, quantised: the key of its cache.
struct ReverbTailKey {
  std::uint32_t size_q = 0, damp_q = 0, width_q = 0;  // 1/200 steps of 0..1
  std::uint32_t predelay_q = 0;                        // whole milliseconds
  std::uint8_t type = 0;                               // ReverbType: 0 Room, 1 Hall, 2 Plate
  friend bool operator==(const ReverbTailKey&, const ReverbTailKey&) = default;
};

// The key of a set of values: each rounded to its step (halves up), with
// NaN and values below the range as 0 and values above it as its top; a type
// other than 1 and 2 as 0.
ReverbTailKey reverb_tail_key(float size, float damping, float stereo_width, float predelay_s,
                              std::uint8_t reverb_type);

// The loudest moment of each left and right output in one bin of 100 samples
// at 24000 Hz (1/240 s).
struct StereoPeak {
  float left = 0, right = 0;
  friend bool operator==(const StereoPeak&, const StereoPeak&) = default;
};
inline constexpr std::size_t REVERB_TAIL_BINS = 480;
struct ReverbTail {
  ReverbTailKey key;
  std::array<StereoPeak, REVERB_TAIL_BINS> peaks{};
};

// The tail for `key`, away from the window thread (the worker calls it):
// 48000 samples of a fresh ReverbFx at 24000 Hz fed an impulse on both
// inputs, its wet outputs through the width stage. Size, Damp and Width are
// the key's quantised values; the pre-delay is `predelay_s` as given (the
// effect takes it in seconds), its whole milliseconds the key's. Gives up
// early, with what it has, once `abandon` reads true.
ReverbTail reverb_tail(const ReverbTailKey& key, float predelay_s, const std::atomic<bool>* abandon = nullptr);

// Works tails out on a thread of its own, one at a time, the newest request
// next: a request made while a tail is worked out waits, replacing any
// request that waited before it. The thread starts with the first request and
// ends with the worker.
class ReverbTailWorker {
 public:
  ReverbTailWorker() = default;
  ~ReverbTailWorker();  // abandons a tail in progress within a few hundred samples
  ReverbTailWorker(const ReverbTailWorker&) = delete;
  ReverbTailWorker& operator=(const ReverbTailWorker&) = delete;

  // Asks for the tail of `key` at a pre-delay of `predelay_s`, unless the key
  // is the one in progress or waiting.
  void request(const ReverbTailKey& key, float predelay_s);
  // The newest tail finished since the last take, handed over.
  std::optional<ReverbTail> take();
  // Whether a tail is waiting, in progress, or finished and not taken.
  bool busy() const;
  // Blocks until no tail is waiting or in progress (the tests, the gallery
  // and the benchmarks draw what a user sees a moment later).
  void wait_idle();

 private:
  struct Request {
    ReverbTailKey key;
    float predelay_s = 0;
  };
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<Request> waiting_;
  std::optional<ReverbTailKey> working_;
  std::optional<ReverbTail> finished_;
  std::atomic<bool> stopping_{false};  // read by the tail in progress
  std::thread thread_;
};

// Where the bars of a tail were recorded: the tail, the plot and the colours.
struct ReverbBarsKey {
  ReverbTailKey tail;
  toolkit::Size plot;
  Color left, right;
  friend bool operator==(const ReverbBarsKey&, const ReverbBarsKey&) = default;
};

struct ReverbEchoState {
  HandleDragState drag;
  // Draw keeps these (it sees the state as const); nothing else touches them.
  mutable std::optional<ReverbTail> shown;  // the tail drawn
  mutable ReverbTailWorker worker;
  mutable RecordedDrawing<ReverbBarsKey> bars;
};

class ReverbEchoView final : public Display<ReverbEchoView, ReverbEchoState> {
 public:
  // `predelay_param` null: the line is drawn without a handle and the view takes no input.
  explicit ReverbEchoView(const framework::Param* predelay_param, Color left_colour = ACCENT,
                          Color right_colour = CYAN)
      : left_colour(left_colour), right_colour(right_colour), predelay_param_(predelay_param) {}

  // What to draw.
  float size = 0.5f;          // 0..1
  float damping = 0.5f;       // 0..1
  float stereo_width = 1;     // 0..1
  float predelay_s = 0;       // 0..0.25
  std::uint8_t reverb_type = 0;
  Color left_colour, right_colour;

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;

  ReverbTailKey tail_key() const { return reverb_tail_key(size, damping, stereo_width, predelay_s, reverb_type); }

 private:
  const framework::Param* predelay_param_;
};

// ---- Geometry: numbers in, points out ---------------------------------------

// The height of a peak as a share of the bar scale: 1 at the loudest peak of
// the tail, 0 at 54 dB below it and lower; 0 for a peak of 0 or a tail
// whose loudest peak is 0.
float reverb_bar_level(float peak, float loudest);

// The loudest peak of a tail, left and right alike.
float reverb_loudest(const ReverbTail& tail);

// The bin column k of `columns` shows: k x 480 / columns, at most 479.
std::size_t reverb_column_bin(std::size_t k, std::size_t columns);

// The pre-delay's line, and its handle on the centre line: two seconds
// across the plot, so 0.25 s sits an eighth of the way. Held to the plot.
toolkit::Point reverb_predelay_point(toolkit::Rectangle plot, float predelay_s);

// The pre-delay a drag to x asks for: 2 s across the plot from its left
// edge, 0 s left of it.
float reverb_predelay_at(toolkit::Rectangle plot, float x);

// The outline of a channel's bars as one shape: for each whole column of the
// plot, its bar from the centre line up (left) or down (right) by level x
// (half the plot height - 16: the bands along the top and the bottom edge
// hold the channel letters and the time labels). Columns under half a pixel
// are left flat.
std::vector<toolkit::Point> reverb_bar_outline(toolkit::Rectangle plot, const ReverbTail& tail, bool right);

}  // namespace palewick::widgets
