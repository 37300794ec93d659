/*
 * Lists the gallery's sections, each caption paired with the function that builds its shots, and
 * replays parameter edits into a recording context made for the call.
 */
#include "tools/gallery/gallery.h"

#include "support/recording_context.h"

namespace tolvanel::gallery {

const std::vector<Entry>& entries() {
  // Built once on the first call and handed back by reference; entries come back in exactly this
  // order.
  static const std::vector<Entry> table{
      {"Surfaces", surface_shots},
      {"Tone curves", tone_curve_shots},
      {"Keyboard", keyboard_shots},
      {"Oscilloscope", scope_shots},
      {"Knob", knob_shots},
      {"Knob, modulation ring", knob_ring_shots},
      {"Ring knobs", ring_knob_shots},
      {"Segmented control", segmented_shots},
      {"Voice tabs", toggle_shots},
      {"LED toggles", led_toggle_shots},
      {"Sliders", slider_shots},
      {"Amount sliders", amount_slider_shots},
      {"Filter display", filter_view_shots},
      {"Chorus display", chorus_view_shots},
      {"Flanger display", flanger_view_shots},
      {"Reverb display", reverb_echo_shots},
      {"Rotary display", rotary_view_shots},
      {"EQ display", eq_curve_shots},
      {"Drive display", drive_view_shots},
      {"Delay display", delay_taps_shots},
      {"XY pad", xy_pad_shots},
      {"Rack rows", rack_row_shots},
  };
  return table;
}

void apply_edits(const std::vector<palewick::ParamEdit>& edits) {
  // Local to the call, so whatever the dispatched edits record is dropped when it returns.
  test::RecordingContext context;
  for (const palewick::ParamEdit& e : edits) palewick::dispatch_param_edit(context, e);
}

}  // namespace tolvanel::gallery
