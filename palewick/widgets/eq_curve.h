#pragma once
// The EQ effect's live display: the summed response of its five sections on
// a +-24 dB scale over the 20 Hz - 20 kHz log axis, with a handle for each
// cut and band. The EQ panel builds it on every view:
//
//   Element<ParamEdit>(EqCurveView(fx.eq, accent)).map(to_gui)
//
// The curve is the EQ's own response (fernhook's EqResponse) at 48000 Hz,
// from the parameters' modulated values. Handles, in this order (which also
// decides ties): low cut, low band, mid band, high band, high cut. A cut
// handle drags its frequency and sits on the 0 dB line; a band handle drags
// frequency (across) and gain (up and down, +24 dB at the top of the plot to
// -24 dB at its bottom, limited further by the gain's own range). A double
// click resets a handle's parameters. A handle is lit (the accent) while its
// section sounds, by the EQ's own rule: a band whose gain is beyond +-0.01
// dB, a cut above 20 Hz (the low) or below 20 kHz (the high).

#include <array>
#include <cstddef>
#include <vector>

#include "fernhook/effects/biquad.h"
#include "fernhook/params/fx.h"
#include "palewick/palette.h"
#include "palewick/widgets/display.h"
#include "palewick/widgets/handle_drag.h"

namespace palewick::widgets {

inline constexpr std::size_t EQ_HANDLE_COUNT = 5;

struct EqCurveKey {
  fernhook::effects::EqValues values;
  toolkit::Size plot;
  friend bool operator==(const EqCurveKey&, const EqCurveKey&) = default;
};

struct EqCurveState {
  HandleDragState drag;
  mutable RecordedDrawing<EqCurveKey> curve;
};

class EqCurveView final : public Display<EqCurveView, EqCurveState> {
 public:
  EqCurveView(const fernhook::params::EqParams& eq, Color accent) : eq_(&eq), accent_(accent) {}

  void draw(const toolkit::Tree& tree, toolkit::render::Renderer& r, const toolkit::DrawStyle& style,
            const toolkit::Node& layout, toolkit::Cursor cursor, const toolkit::Rectangle& viewport) const override;
  void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Node& layout, toolkit::Cursor cursor,
              toolkit::Shell<ParamEdit>& shell, const toolkit::Rectangle& viewport) override;

 private:
  const fernhook::params::EqParams* eq_;
  Color accent_;
};

// ---- Geometry: numbers in, points out ---------------------------------------

// The nine values the EQ runs with, from the parameters' modulated plain values.
fernhook::effects::EqValues eq_shown_values(const fernhook::params::EqParams& eq);

// The height of a level on the EQ's axis, as a fraction of the plot from its
// top: 0 at +24 dB, 0.5 at 0 dB, 1 at -24 dB, clamped (NaN gives 0.5).
float eq_level(float db);

// The five handles in their order; the cuts on the 0 dB line.
std::array<toolkit::Point, EQ_HANDLE_COUNT> eq_handles(toolkit::Rectangle plot,
                                                       const fernhook::effects::EqValues& values);

// The parameters handle k moves: its frequency, then a band's gain. None past the last handle.
GestureParams eq_handle_params(const fernhook::params::EqParams& eq, std::size_t k);

// Whether handle k is lit: its section is on in the EQ (fernhook's
// eq_bands) with the shown values.
bool eq_handle_lit(const fernhook::params::EqParams& eq, std::size_t k);

// One point per whole pixel column of the plot: column i at 20 x 1000^(i /
// width) Hz, its level clamped into the plot. None for a width that is not a number.
std::vector<toolkit::Point> eq_curve(toolkit::Rectangle plot, const fernhook::effects::EqValues& values);

// The gain a band's drag asks for at y: +24 dB at the top and above it,
// -24 dB at the bottom and below it (the frequency is freq_at of x).
float eq_gain_at(toolkit::Rectangle plot, float y);

}  // namespace palewick::widgets
