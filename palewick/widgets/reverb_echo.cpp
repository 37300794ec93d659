#include "palewick/widgets/reverb_echo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "fernhook/effects/reverb.h"
#include "palewick/canvas.h"
#include "palewick/painters.h"
#include "palewick/widgets/display_curve.h"
#include "palewick/widgets/display_text.h"

namespace palewick::widgets {
namespace {

namespace fx = fernhook::effects;

constexpr float kTailRate = 24000;        // the rate the display runs its reverb at
constexpr std::size_t kTailSamples = 48000;  // two seconds
constexpr std::size_t kBinSamples = kTailSamples / REVERB_TAIL_BINS;
constexpr std::size_t kAbandonCheck = 512;   // samples between looks at the abandon flag
constexpr float kSpanS = 2;                  // the time axis
constexpr float kRangeDb = 54;
constexpr float kBarAlpha = 0.85f;
// The bars stop this far from the plot's top and bottom edges, where the
// channel letters and the time labels sit, so no bar ever hides them. (Part
// 6.105 has 6: at the panel's size the loudest tails, Room or Plate at full
// Size and no Damp, would then run over the "0.5 s" label.)
constexpr float kTextBand = 16;
// While a tail is on its way the display looks for it at about every frame.
constexpr auto kTailPoll = std::chrono::milliseconds(20);

// round(steps x clamp(v, 0, 1)), NaN as 0.
std::uint32_t quantised(float v, float steps) {
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return std::uint32_t(std::lround(c * steps));
}

float bar_scale(toolkit::Rectangle plot) { return std::max(plot.height / 2 - kTextBand, 0.0f); }

}  // namespace

ReverbTailKey reverb_tail_key(float size, float damping, float stereo_width, float predelay_s,
                              std::uint8_t reverb_type) {
  // The pre-delay is held to what the reverb takes, 0 .. 0.25 s.
  return {quantised(size, 200), quantised(damping, 200), quantised(stereo_width, 200),
          quantised(predelay_s / 0.25f, 250), reverb_type == 1 || reverb_type == 2 ? reverb_type : std::uint8_t(0)};
}

ReverbTail reverb_tail(const ReverbTailKey& key, float predelay_s, const std::atomic<bool>* abandon) {
  ReverbTail tail;
  tail.key = key;
  fx::ReverbFx reverb(kTailRate);
  reverb.set_predelay(predelay_s);
  const float size = float(key.size_q) / 200.0f;
  const float damp = float(key.damp_q) / 200.0f;
  const float width = float(key.width_q) / 200.0f;
  for (std::size_t n = 0; n < kTailSamples; ++n) {
    if (abandon && n % kAbandonCheck == 0 && abandon->load(std::memory_order_relaxed)) break;
    const float x = n == 0 ? 1.0f : 0.0f;
    const fx::Stereo out = fx::reverb_width_stage(reverb.process_wet({x, x}, size, damp, key.type), width);
    StereoPeak& p = tail.peaks[n / kBinSamples];
    p.left = std::fmax(p.left, std::fabs(out.left));  // a NaN leaves the peak as it was
    p.right = std::fmax(p.right, std::fabs(out.right));
  }
  return tail;
}

// ---- The worker -----------------------------------------------------------

ReverbTailWorker::~ReverbTailWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void ReverbTailWorker::request(const ReverbTailKey& key, float predelay_s) {
  std::lock_guard lock(mutex_);
  if (working_ == key || (waiting_ && waiting_->key == key)) return;
  waiting_ = Request{key, predelay_s};
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread to be had: work it out here, once, rather than draw nothing.
      finished_ = reverb_tail(key, predelay_s);
      waiting_.reset();
      return;
    }
  }
  wake_.notify_one();
}

std::optional<ReverbTail> ReverbTailWorker::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(finished_, std::nullopt);
}

bool ReverbTailWorker::busy() const {
  std::lock_guard lock(mutex_);
  return waiting_ || working_ || finished_;
}

void ReverbTailWorker::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return !waiting_ && !working_; });
}

void ReverbTailWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || waiting_; });
    if (stopping_) break;
    const Request next = *std::exchange(waiting_, std::nullopt);
    working_ = next.key;
    lock.unlock();
    ReverbTail tail = reverb_tail(next.key, next.predelay_s, &stopping_);
    lock.lock();
    working_.reset();
    if (stopping_) break;
    finished_ = std::move(tail);
    if (!waiting_) idle_.notify_all();
  }
  waiting_.reset();
  idle_.notify_all();
}

// ---- Geometry -------------------------------------------------------------

float reverb_bar_level(float peak, float loudest) {
  if (!(loudest > 0) || !(peak > 0)) return 0;
  return std::clamp(20.0f * std::log10(peak / loudest) / kRangeDb + 1.0f, 0.0f, 1.0f);
}

float reverb_loudest(const ReverbTail& tail) {
  float m = 0;
  for (const StereoPeak& p : tail.peaks) m = std::fmax(m, std::fmax(p.left, p.right));
  return m;
}

std::size_t reverb_column_bin(std::size_t k, std::size_t columns) {
  return columns == 0 ? 0 : std::min(k * REVERB_TAIL_BINS / columns, REVERB_TAIL_BINS - 1);
}

toolkit::Point reverb_predelay_point(toolkit::Rectangle plot, float predelay_s) {
  const float u = predelay_s / kSpanS;
  return {plot.x + plot.width * (u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f), plot.center().y};
}

float reverb_predelay_at(toolkit::Rectangle plot, float x) {
  const float s = kSpanS * (x - plot.x) / plot.width;
  return s > 0.0f ? s : 0.0f;  // NaN as 0
}

std::vector<toolkit::Point> reverb_bar_outline(toolkit::Rectangle plot, const ReverbTail& tail, bool right) {
  std::vector<toolkit::Point> points;
  if (!std::isfinite(plot.width)) return points;
  const std::size_t columns = std::size_t(std::max(std::floor(plot.width), 0.0f));
  const float loudest = reverb_loudest(tail);
  const float scale = bar_scale(plot);
  const float centre = plot.center().y;
  points.reserve(2 * columns);
  for (std::size_t k = 0; k < columns; ++k) {
    const StereoPeak& p = tail.peaks[reverb_column_bin(k, columns)];
    float h = reverb_bar_level(right ? p.right : p.left, loudest) * scale;
    if (!(h > 0.5f)) h = 0;
    const float y = right ? centre + h : centre - h;
    points.push_back({plot.x + float(k), y});
    points.push_back({plot.x + float(k + 1), y});
  }
  return points;
}

// ---- The widget -----------------------------------------------------------

void ReverbEchoView::draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle&,
                          const toolkit::Node& layout, toolkit::Cursor, const toolkit::Rectangle& viewport) const {
  const ReverbEchoState& s = tree.state_as<ReverbEchoState>();
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle plot = display_plot_area(bounds);
  paint_screen(r, bounds);
  r.start_layer(bounds);  // nothing the display draws leaves it

  const toolkit::Rectangle clip = display_text_clip(bounds, viewport);
  for (const float t : {0.5f, 1.0f, 1.5f}) {
    const float x = plot.x + plot.width * t / kSpanS;
    fill_vline(r, SURFACE, x, plot.y, plot.height);
    draw_display_text(r, fmt::format("{:.1f} s", t), toolkit::HAlign::Center, MID, x, plot.bottom() - 8, clip);
  }
  fill_hline(r, LINE, plot.x, plot.center().y, plot.width);

  // The tail: the one drawn until now if a new one is on its way.
  const ReverbTailKey key = tail_key();
  const auto showing = [&] { return s.shown && s.shown->key == key; };
  if (std::optional<ReverbTail> finished = s.worker.take()) {
    if (!showing()) s.shown = std::move(finished);  // else the settings came back before it was done
  }
  if (!showing()) s.worker.request(key, predelay_s);
  // The frame that shows a tail once it is ready: nothing else may come (no
  // audio, no pointer) to bring one.
  if (s.worker.busy()) r.request_redraw_at(std::chrono::steady_clock::now() + kTailPoll);
  if (s.shown) {
    const ReverbBarsKey bars{s.shown->key, plot.size(), left_colour, right_colour};
    s.bars.draw(r, {plot.x, plot.y}, bars, [&](toolkit::render::Renderer& local) {
      const toolkit::Rectangle p{0, 0, plot.width, plot.height};
      // The colours at 0.85 over the screen, mixed opaque: the pieces of a
      // channel then overlap by a column without a seam.
      fill_under_curve(local, reverb_bar_outline(p, *s.shown, false), p.center().y,
                       lerp_color(WELL, left_colour, kBarAlpha), 2);
      fill_under_curve(local, reverb_bar_outline(p, *s.shown, true), p.center().y,
                       lerp_color(WELL, right_colour, kBarAlpha), 2);
    });
  }

  draw_display_text(r, "L", toolkit::HAlign::Right, left_colour, plot.right() - 4, plot.y + 8, clip);
  draw_display_text(r, "R", toolkit::HAlign::Right, right_colour, plot.right() - 4, plot.bottom() - 22, clip);

  const toolkit::Point handle = reverb_predelay_point(plot, predelay_s);
  fill_vline(r, TEXT_DIM.with_alpha(0.5f), handle.x, plot.y, plot.height);
  if (predelay_param_) draw_handle(r, handle, left_colour, handle_active(s.drag, 0));
  r.end_layer();
}

void ReverbEchoView::update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout,
                            toolkit::Cursor cursor, toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle&) {
  ReverbEchoState& s = tree.state_as<ReverbEchoState>();
  if (!predelay_param_) return;
  const toolkit::Rectangle bounds = layout.bounds();
  const toolkit::Rectangle plot = display_plot_area(bounds);
  const toolkit::Point handle = reverb_predelay_point(plot, predelay_s);
  const framework::Param& param = *predelay_param_;
  update_handles(
      s.drag, event, cursor, bounds, {&handle, 1}, shell, [&](std::size_t) { return GestureParams{&param}; },
      [&](std::size_t, toolkit::Point p, std::vector<ParamEdit>& out) {
        set_param_normalized(out, param, param.preview_normalized(reverb_predelay_at(plot, p.x)));
      });
}

}  // namespace palewick::widgets
