#pragma once
// The small oscilloscope of the window header: the latest triggered window of
// 1024 output samples, one vertical min/max bar per pixel column, drawn
// afresh from the shared ring at every frame (a live drawing). It keeps no state, emits
// nothing and ignores input, so it fits any message type:
//
//   Element<GuiMessage>(ScopeView<GuiMessage>(handles.scope).width(px(112)).height(px(32)))

#include <memory>
#include <span>
#include <vector>

#include "fernhook/osc_buffer.h"
#include "palewick/palette.h"
#include "toolkit/core/widget.h"

namespace palewick::widgets {

inline constexpr std::size_t kScopeSamples = fernhook::OscBuffer::kWindow;

// The plot area of a display: 8 px in from every side, at least 1 x 1.
toolkit::Rectangle scope_plot_area(toolkit::Rectangle bounds);

// The bars of a plot area: column i spans the samples i x 1024 / N up to
// (i + 1) x 1024 / N (N whole columns), each clamped to -1..1; full scale
// reaches 45 % of the height above and below the centre line. A bar reaches
// over to its left neighbour's ends, so neighbours join without gaps, and is
// at least 1.5 px high (a lower one grows about its middle). A column without samples (more columns than samples)
// draws at 0; a plot width that is not a number gives no columns.
std::vector<toolkit::Rectangle> scope_bars(toolkit::Rectangle plot, std::span<const float> samples);

// The screen, the centre line and the bars of the samples.
void draw_scope(toolkit::render::Renderer& r, toolkit::Rectangle bounds, std::span<const float> samples, Color trace);

template <class Message>
class ScopeView final : public toolkit::Widget<Message> {
 public:
  // A null buffer draws a silent trace.
  explicit ScopeView(std::shared_ptr<const fernhook::OscBuffer> buffer) : buffer_(std::move(buffer)) {}
  ScopeView& width(toolkit::Length w) {
    width_ = w;
    return *this;
  }
  ScopeView& height(toolkit::Length h) {
    height_ = h;
    return *this;
  }

  toolkit::Sizing size() const override { return {width_, height_}; }
  toolkit::Node layout(toolkit::Tree&, toolkit::TextMeasure&, const toolkit::Limits& limits) override {
    return toolkit::leaf::atomic(limits, size());
  }
  void draw(const toolkit::Tree&, toolkit::render::Renderer& r, const toolkit::DrawStyle&, const toolkit::Node& layout,
            toolkit::Cursor, const toolkit::Rectangle&) const override {
    std::array<float, kScopeSamples> samples{};
    if (buffer_ != nullptr) buffer_->snapshot(samples);
    draw_scope(r, layout.bounds(), samples, trace_);
    r.mark_live();  // the ring moves with the audio, frame after frame
  }

 private:
  std::shared_ptr<const fernhook::OscBuffer> buffer_;
  Color trace_ = ACCENT;
  toolkit::Length width_ = toolkit::Length::fill();
  toolkit::Length height_ = toolkit::Length::fill();
};

}  // namespace palewick::widgets
